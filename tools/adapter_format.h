// How netpanelctl shows adapters, their status and their scan lists: JSON objects with the field
// names scripts rely on, and aligned text for people in the program's own words (the words come
// from core/presentation_text.h, the values from adapter snapshots).
#pragma once

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/adapter_snapshot.h"
#include "core/presentation_text.h"
#include "platform/win_types.h"

class CNIC;
class CNICBSSDescription;

// The name of an adapter event in watch output ("dynamic"); "other" for codes outside the table.
std::string EventName(DWORD code);
// "0x676E6169".
std::string EventCode(DWORD code);

// The adapters command's object, and the status command's.
nlohmann::json AdapterJson(CNIC& nic, int index, bool current);
nlohmann::json StatusJson(CNIC& nic, int index);
// One scan-list entry (the adapter's WPA capability decides nothing here; the site survey's
// security column is in the text form only).
nlohmann::json ScanEntryJson(CNICBSSDescription& bss);

// Key/value lines with the values aligned after the longest key.
using Rows = std::vector<std::pair<std::string, std::string>>;
void PrintRows(std::ostream& out, const Rows& rows, const std::string& indent = "  ");
// A table with a header row; each column as wide as its widest cell.
void PrintTable(std::ostream& out, const std::vector<std::string>& header,
                const std::vector<std::vector<std::string>>& rows);

void PrintStatusText(std::ostream& out, CNIC& nic, int index);
void PrintScanText(std::ostream& out, CNIC& nic);

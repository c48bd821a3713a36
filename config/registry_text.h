// Registry-editor text: export of a key's tree as version 5.00 text, and import of version 4
// ("REGEDIT4") and 5.00 files, plain or UTF-16LE with a byte-order mark.
//
// Registry strings here are single-byte ("ANSI") text. In version 5.00 files the data of hex(1),
// hex(2) and hex(7) values is UTF-16LE, as the registry editor writes it: each byte is widened to
// one 16-bit unit on export and narrowed back on import (units above 0xFF read as '?'), so an
// export imports back to the same bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/win_types.h"

// "HKEY_LOCAL_MACHINE" / "HKEY_CURRENT_USER"; empty for other keys.
std::string RegistryRootName(HKEY root);

// The key path below root (empty: the whole hive) and its subtree as registry-editor text with
// CRLF line ends. FALSE with a reason when the key is missing or a name cannot be written as text.
bool ExportRegistryText(HKEY root, const std::string& path, std::string* text, std::string* error);

struct RegistryImportResult {
    bool ok = false;
    int line = 0;  // the line of the error (1-based), 0 when it is not tied to a line
    std::string error;
    std::size_t keys = 0;     // key headers applied
    std::size_t values = 0;   // values written
    std::size_t deleted = 0;  // keys and values deleted
};

// Parses the whole text first and then applies it in one hive transaction: a malformed file or a
// failed change imports nothing.
RegistryImportResult ImportRegistryText(std::string_view data);

// The seven texts of one Site Survey row for a scanned network: ESSID, BSSID, channel, network
// type, security, signal and rates.
#pragma once

#include <array>

#include <QString>

#include "platform/win_types.h"

class CNICBSSDescription;

inline constexpr int kBSSColumns = 7;

// The channel the page shows and joins on: from the frequency, or, where a model replaced the
// frequency by its own band and channel word, the channel the scan list derived when it merged the
// entry.
int SurveyChannel(const CNICBSSDescription& bss);

std::array<QString, kBSSColumns> BSSRowTexts(const CNICBSSDescription& bss, bool wpaCapable);

// The seven texts of one Site Survey row for a scanned network: ESSID, BSSID, channel, network
// type, security, signal and rates.
#pragma once

#include <array>

#include <QString>

#include "platform/win_types.h"

class CNICBSSDescription;

inline constexpr int kBSSColumns = 7;

std::array<QString, kBSSColumns> BSSRowTexts(const CNICBSSDescription& bss, bool wpaCapable);

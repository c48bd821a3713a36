// The seven texts of one Site Survey row for a scanned network: ESSID, BSSID, channel, network
// type, security, signal and rates.
#pragma once

#include <algorithm>
#include <array>

#include <QString>

#include "platform/win_types.h"

class CNICBSSDescription;

inline constexpr int kBSSColumns = 7;

// The channel the page shows for a frequency in kHz (0 outside the listed bands).
constexpr int SurveyChannelFromKHz(DWORD kHz) {
    const DWORD mhz = kHz / 1000;
    if (mhz >= 2412 && mhz <= 2484)
        return static_cast<int>(std::min<DWORD>((mhz - 2412) / 5 + 1, 14));
    if (mhz >= 5000 && mhz <= 6000)
        return static_cast<int>(std::min<DWORD>((mhz - 5000) / 5, 199));
    if (mhz >= 4910 && mhz <= 4995)
        return static_cast<int>(std::min<DWORD>((mhz - 4910) / 5 + 238, 255));
    return 0;
}

// The channel the page shows and joins on: from the frequency, or, where a model replaced the
// frequency by its own band and channel word, the channel the scan list derived when it merged the
// entry.
int SurveyChannel(const CNICBSSDescription& bss);

std::array<QString, kBSSColumns> BSSRowTexts(const CNICBSSDescription& bss, bool wpaCapable);

static_assert(SurveyChannelFromKHz(2412000) == 1 && SurveyChannelFromKHz(2484000) == 14);
static_assert(SurveyChannelFromKHz(5180000) == 36 && SurveyChannelFromKHz(4920000) == 240);
static_assert(SurveyChannelFromKHz(2400000) == 0 && SurveyChannelFromKHz(65547) == 0);

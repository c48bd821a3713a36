// The radio conversions every part of the core shares: a frequency to its channel number and an
// RSSI to the signal percentage. The scan list, the model classes, the status cycle, the site
// survey and netpanelctl all call these, so a channel or a signal reads the same everywhere. The
// other direction, channel to frequency, differs by driver family and lives with the models
// (models/channel_frequency.h and each model's tables).
#pragma once

#include <limits>

#include "platform/win_types.h"

// A frequency band of the channel numbering, in MHz: channel = (f - origin) / 5 + firstChannel
// while that step count is below stepLimit, else overflowChannel.
struct ChannelBand {
    DWORD lowMHz;   // inclusive
    DWORD highMHz;  // inclusive
    DWORD originMHz;
    DWORD firstChannel;
    DWORD stepLimit;
    BYTE overflowChannel;
    bool fiveGHz;
};

// 2412-2484 MHz in the 2.4 GHz numbering (2484 is 14); above 4910 up to 4995 MHz as channels
// 238-255; 5000-6000 MHz as channels 0-199. 4910 MHz itself lies outside every band.
inline constexpr ChannelBand kChannelBands[] = {
    {2412, 2484, 2412, 1, 14, 14, false},
    {4911, 4995, 4910, 238, 18, 255, true},
    {5000, 6000, 5000, 0, 200, 199, true},
};

// The band of a frequency in kHz, or nullptr outside them.
constexpr const ChannelBand* FindChannelBand(DWORD kHz) {
    const DWORD mhz = kHz / 1000;
    for (const ChannelBand& band : kChannelBands) {
        if (mhz >= band.lowMHz && mhz <= band.highMHz)
            return &band;
    }
    return nullptr;
}

// The channel number of a frequency in kHz; 0 outside the bands.
constexpr BYTE ChannelFromFrequency(DWORD kHz) {
    const ChannelBand* band = FindChannelBand(kHz);
    if (band == nullptr)
        return 0;
    const DWORD steps = (kHz / 1000 - band->originMHz) / 5;
    return steps < band->stepLimit ? static_cast<BYTE>(steps + band->firstChannel)
                                   : band->overflowChannel;
}

// TRUE for a frequency in the 4.9 or 5 GHz bands.
constexpr BOOL Is5GHzFrequency(DWORD kHz) {
    const ChannelBand* band = FindChannelBand(kHz);
    return band != nullptr && band->fiveGHz ? TRUE : FALSE;
}

inline constexpr LONG kMinRSSI = -200;
inline constexpr LONG kMaxRSSI = -10;

// An RSSI in dBm clamped into -200..-10 (-9 and above become -10).
constexpr LONG ClampRSSI(LONG dbm) {
    return dbm > kMaxRSSI ? kMaxRSSI : dbm < kMinRSSI ? kMinRSSI : dbm;
}

// The signal percentage of an RSSI in dBm: (RSSI + 200) * 100 / 190 in integer arithmetic, 100 at
// -10 dBm and above, 0 at -200 dBm and below. The status and the site survey show this value.
constexpr BYTE SignalFromRSSI(LONG dbm) {
    return static_cast<BYTE>((ClampRSSI(dbm) - kMinRSSI) * 100 / (kMaxRSSI - kMinRSSI));
}

static_assert(ChannelFromFrequency(2412000) == 1 && ChannelFromFrequency(2484000) == 14);
static_assert(ChannelFromFrequency(4920000) == 240 && ChannelFromFrequency(5180000) == 36);
static_assert(SignalFromRSSI(-95) == 55 && SignalFromRSSI(std::numeric_limits<LONG>::min()) == 0 &&
              SignalFromRSSI(std::numeric_limits<LONG>::max()) == 100);

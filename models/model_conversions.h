// Value conversions every model class shares: frequencies to channel numbers, and the RSSI to
// signal percentage rule.
#pragma once

#include "platform/win_types.h"

// The channel of a frequency in kHz: 2412-2484 MHz in the 2.4 GHz numbering (2484 is 14),
// 4910-4995 MHz as channels 238-255 and 5000-6000 MHz as channels 0-199; 0 for anything else.
constexpr BYTE FrequencyToChannel(DWORD kHz) {
    const DWORD mhz = kHz / 1000;
    if (mhz >= 2412 && mhz <= 2484) {
        const DWORD channel = (mhz - 2412) / 5 + 1;
        return static_cast<BYTE>(channel > 14 ? 14 : channel);
    }
    if (mhz >= 4910 && mhz <= 4995) {
        const DWORD step = (mhz - 4910) / 5;
        return static_cast<BYTE>(step < 18 ? step + 238 : 255);
    }
    if (mhz >= 5000 && mhz <= 6000) {
        const DWORD step = (mhz - 5000) / 5;
        return static_cast<BYTE>(step < 200 ? step : 199);
    }
    return 0;
}

inline constexpr LONG kModelMinRSSI = -200;
inline constexpr LONG kModelMaxRSSI = -10;

// An RSSI in dBm clamped into -200..-10.
constexpr LONG ClampRSSI(LONG dbm) {
    if (dbm > kModelMaxRSSI)
        return kModelMaxRSSI;
    if (dbm < kModelMinRSSI)
        return kModelMinRSSI;
    return dbm;
}

// The signal percentage of a clamped RSSI: (RSSI + 200) * 100 / 190.
constexpr BYTE SignalPercent(LONG dbm) {
    return static_cast<BYTE>((ClampRSSI(dbm) - kModelMinRSSI) * 100 / 190);
}

// The channel-to-frequency rule of the TI-family drivers, which the RM models share: 2.4 GHz
// channels 1-14, the 4.9 GHz channels above 237, and the 5 GHz numbering for everything else.
#pragma once

#include "platform/win_types.h"

// The centre frequency in kHz of a channel; 0 for channels 200-237, which no band uses.
constexpr DWORD ChannelToFrequencyKHz(DWORD channel) {
    if (channel >= 1 && channel <= 13)
        return 2407000 + 5000 * channel;
    if (channel == 14)
        return 2484000;
    if (channel >= 200 && channel <= 237)
        return 0;
    if (channel > 237)
        return 3720000 + 5000 * channel;
    return 5000000 + 5000 * channel;
}

static_assert(ChannelToFrequencyKHz(1) == 2412000);
static_assert(ChannelToFrequencyKHz(14) == 2484000);
static_assert(ChannelToFrequencyKHz(36) == 5180000);

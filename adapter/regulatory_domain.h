// Regulatory domains: the channels each allows and their names. Codes are matched on their low
// 8 bits; bit n of a channel mask allows channel n + 1.
#pragma once

#include <string>
#include <vector>

#include "platform/win_types.h"

inline constexpr WORD kAllChannelsMask = 0x3FFF;  // channels 1-14

// The domain's channel mask; 0x3FFF for a code that is not known (traced).
WORD GetChannelMask(WORD code);
// The short name ("FCC") or the description ("USA"); FALSE and out empty for an unknown code.
BOOL GetDomainName(WORD code, std::string& out);
BOOL GetDomainDescription(WORD code, std::string& out);
// The channel numbers a mask allows, in increasing order.
std::vector<BYTE> ChannelsOfMask(WORD mask);

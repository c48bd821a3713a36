/*
 * Builds the channel list for a regulatory domain code. It steps each range of the code's channel
 * set by 5 MHz and converts each frequency to a channel number.
 */
#include "ui/pages/adhoc_channel_domains.h"

#include <algorithm>

namespace {

constexpr int kChannelStepMHz = 5;

// Every code is listed once, so the lookup cannot depend on the order of the rows.
constexpr bool CodesAreUnique() {
    for (size_t a = 0; a < kAdHocDomains.size(); ++a)
        for (size_t b = a + 1; b < kAdHocDomains.size(); ++b)
            if (kAdHocDomains[a].code == kAdHocDomains[b].code)
                return false;
    return true;
}
// A duplicate code fails the build instead of letting the first matching row win.
static_assert(CodesAreUnique());

}  // namespace

std::vector<BYTE> AdHocChannels(WORD domain) {
    std::vector<BYTE> channels;
    const AdHocChannelSet* set = FindAdHocChannelSet(domain);
    if (set == nullptr)
        return channels;
    for (const FrequencyRange& range : set->ranges) {
        // An unused second range (highMHz 0) adds nothing, and the none set adds no channel at
        // all.
        if (range.highMHz == 0)
            continue;
        // For the all set, 2412 to 2472 gives channels 1 to 13, and 2484 gives channel 14.
        for (int mhz = range.lowMHz; mhz <= range.highMHz; mhz += kChannelStepMHz)
            channels.push_back(ChannelOfFrequency(mhz));
    }
    // Sorting and removing duplicates keeps the result in increasing order even when ranges
    // overlap.
    std::sort(channels.begin(), channels.end());
    channels.erase(std::unique(channels.begin(), channels.end()), channels.end());
    return channels;
}

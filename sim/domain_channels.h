// The channel range each regulatory domain allows, as the RM drivers keep it: one row per domain
// code, first and last channel. Each driver has its own table; the lookup is shared.
#pragma once

#include <span>

#include "platform/win_types.h"

struct DomainChannels {
    BYTE domain;
    int first;
    int last;
};

// Whether the domain's row allows the channel; a domain without a row allows channels 1-11.
constexpr bool DomainAllowsChannel(std::span<const DomainChannels> table, BYTE domain,
                                   int channel) {
    for (const DomainChannels& row : table) {
        if (row.domain == domain)
            return channel >= row.first && channel <= row.last;
    }
    return channel >= 1 && channel <= 11;
}

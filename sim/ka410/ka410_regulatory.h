// The channels a KA-410 radio may use under a regulatory domain code: the domain selects a
// 2.4 GHz and a 5 GHz band table; each table is a list of frequency ranges.
#pragma once

#include <vector>

#include "platform/win_types.h"

struct Ka410Channels {
    std::vector<int> mhz24;  // 2.4 GHz centre frequencies (802.11b and g)
    std::vector<int> mhz5;   // 5 GHz (802.11a)
    std::vector<int> turbo;  // 5 GHz turbo
};

// Ascending frequencies of each band; all empty for a code the driver does not know.
Ka410Channels Ka410ChannelsOfDomain(DWORD domain);

// The driver's supported-band bits (0x01 a, 0x02 a turbo, 0x04 b, 0x08 g) under a domain.
DWORD Ka410SupportedBands(DWORD domain);

// The channels an ad hoc network may be started on, by the adapter's regulatory domain code: 35
// codes, each naming a 2.4 GHz channel set made of frequency ranges stepped by 5 MHz. Codes the
// table does not know, and the codes of domains without a 2.4 GHz set, offer no channel.
#pragma once

#include <array>
#include <vector>

#include "platform/win_types.h"

struct FrequencyRange {
    WORD lowMHz;
    WORD highMHz;
};

// A named channel set: up to two frequency ranges (the second is empty when highMHz is 0).
struct AdHocChannelSet {
    const char* name;
    std::array<FrequencyRange, 2> ranges;
};

inline constexpr AdHocChannelSet kAdHocSetNone{"none", {{{0, 0}, {0, 0}}}};
inline constexpr AdHocChannelSet kAdHocSetAll{"all", {{{2412, 2472}, {2484, 2484}}}};
inline constexpr AdHocChannelSet kAdHocSetWorld{"world", {{{2412, 2472}, {0, 0}}}};
inline constexpr AdHocChannelSet kAdHocSetETSIA{"ETSI-A", {{{2457, 2472}, {0, 0}}}};
inline constexpr AdHocChannelSet kAdHocSetETSIB{"ETSI-B", {{{2432, 2442}, {0, 0}}}};
inline constexpr AdHocChannelSet kAdHocSetETSIC{"ETSI-C", {{{2412, 2472}, {0, 0}}}};
inline constexpr AdHocChannelSet kAdHocSetFCCA{"FCC-A", {{{2412, 2462}, {0, 0}}}};
inline constexpr AdHocChannelSet kAdHocSetAPLD{"APL-D", {{{2412, 2472}, {0, 0}}}};
inline constexpr AdHocChannelSet kAdHocSetMKKA{"MKK-A", {{{2412, 2472}, {2484, 2484}}}};

struct AdHocDomain {
    BYTE code;
    const AdHocChannelSet* set;
};

inline constexpr std::array<AdHocDomain, 35> kAdHocDomains{{
    {0x00, &kAdHocSetAll},   {0x03, &kAdHocSetWorld}, {0x21, &kAdHocSetWorld},
    {0x37, &kAdHocSetWorld}, {0x35, &kAdHocSetWorld}, {0x36, &kAdHocSetWorld},
    {0x30, &kAdHocSetWorld}, {0x39, &kAdHocSetWorld}, {0x34, &kAdHocSetWorld},
    {0x11, &kAdHocSetWorld}, {0x52, &kAdHocSetWorld}, {0x45, &kAdHocSetWorld},
    {0x47, &kAdHocSetWorld}, {0x42, &kAdHocSetWorld}, {0x07, &kAdHocSetETSIB},
    {0x08, &kAdHocSetETSIC}, {0x22, &kAdHocSetETSIC}, {0x55, &kAdHocSetETSIC},
    {0x56, &kAdHocSetETSIC}, {0x20, &kAdHocSetFCCA},  {0x10, &kAdHocSetFCCA},
    {0x48, &kAdHocSetFCCA},  {0x32, &kAdHocSetETSIA}, {0x49, &kAdHocSetAPLD},
    {0x40, &kAdHocSetMKKA},  {0x41, &kAdHocSetMKKA},  {0x43, &kAdHocSetMKKA},
    {0x60, &kAdHocSetNone},  {0x61, &kAdHocSetNone},  {0x62, &kAdHocSetNone},
    {0x63, &kAdHocSetNone},  {0x64, &kAdHocSetNone},  {0x65, &kAdHocSetNone},
    {0x66, &kAdHocSetNone},  {0x67, &kAdHocSetNone},
}};

// The channel of a 2.4 GHz frequency: 2484 MHz is channel 14, else (f - 2412) / 5 + 1.
constexpr BYTE ChannelOfFrequency(int mhz) {
    return mhz == 2484 ? BYTE{14} : static_cast<BYTE>((mhz - 2412) / 5 + 1);
}

// The set of a domain code (matched on its low 8 bits, as the adapter reports it); null when the
// table does not list the code.
constexpr const AdHocChannelSet* FindAdHocChannelSet(WORD domain) {
    for (const AdHocDomain& entry : kAdHocDomains)
        if (entry.code == (domain & 0xFF))
            return entry.set;
    return nullptr;
}

// The ad hoc channels of a domain code in increasing order; empty for a code without a set.
std::vector<BYTE> AdHocChannels(WORD domain);

// The KA-410 driver's tables: how its NetBand bits, the profile's desired network types and the
// driver's channel flags relate; the regulatory tables that give the adapter's channels; and the
// value mappings between profile fields and driver values.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "platform/win_types.h"

// Network type bits of a profile's NetworkTypesDesired (and of the wireless-mode mask).
inline constexpr DWORD kNetType11b = 0x02;
inline constexpr DWORD kNetType11g = 0x04;
inline constexpr DWORD kNetType11a = 0x08;
inline constexpr DWORD kNetType11aTurbo = 0x10;
inline constexpr DWORD kNetType11gTurbo = 0x40;

struct KA410BandBits {
    DWORD netBand;  // the driver's NetBand bit
    DWORD desired;  // the profile's network type bit
    WORD flagMask;  // the channel flags that mean this band
};

inline constexpr KA410BandBits kKA410BandBits[] = {
    {0x01, kNetType11a, 0x1400},      {0x04, kNetType11b, 0x0A00},      {0x08, kNetType11g, 0x0C00},
    {0x02, kNetType11aTurbo, 0x1500}, {0x10, kNetType11gTurbo, 0x0C00},
};

// Each NetBand bit set contributes its network type bit. The driver's supported-band bits use the
// same coding.
constexpr DWORD NetBandToDesired(DWORD netBand) {
    DWORD desired = 0;
    for (const auto& row : kKA410BandBits) {
        if (netBand & row.netBand)
            desired |= row.desired;
    }
    return desired;
}

constexpr DWORD DesiredToNetBand(DWORD desired) {
    DWORD netBand = 0;
    for (const auto& row : kKA410BandBits) {
        if ((desired & row.desired) == row.desired)
            netBand |= row.netBand;
    }
    return netBand;
}

// The network types in use that channel flags (version 3 coding) describe.
constexpr DWORD ChannelFlagsToNetworkType(WORD flags) {
    const WORD band = flags & 0x1F00;
    DWORD types = 0;
    for (const auto& row : kKA410BandBits) {
        if ((band & row.flagMask) == row.flagMask)
            types |= row.desired;
    }
    return types;
}

struct KA410FlagTranslation {
    WORD v4;
    WORD v3;
};

inline constexpr KA410FlagTranslation kKA410FlagTranslation[] = {
    {0x1200, 0x0A00}, {0x1400, 0x0C00}, {0x2400, 0x1400}, {0x2500, 0x1500}, {0x3700, 0x1F00},
};

// Channel flags of a version 4 driver in the version 3 coding; 0 for flags it does not list.
constexpr WORD TranslateV4ChannelFlags(WORD flags) {
    for (const auto& row : kKA410FlagTranslation) {
        if (row.v4 == flags)
            return row.v3;
    }
    return 0;
}

// The network types in use of a status block's channel word for a configuration version.
constexpr DWORD NetworkTypeOfChannelWord(DWORD channelWord, DWORD configVersion) {
    WORD flags = static_cast<WORD>(channelWord >> 16);
    if (configVersion == 4)
        flags = TranslateV4ChannelFlags(flags);
    return ChannelFlagsToNetworkType(flags);
}

// Band code of an ad hoc network type in the configuration record's channel word: 0x02 -> 0,
// 0x04 -> 3, 0x08 -> 1, 0x10 -> 2; 0 for anything else.
constexpr DWORD AdHocBandCode(int type) {
    switch (type) {
        case kNetType11g:
            return 3;
        case kNetType11a:
            return 1;
        case kNetType11aTurbo:
            return 2;
        default:
            return 0;
    }
}

// The network type of the driver's "AdHocBand" value (0 -> 0x02, 1 -> 0x08, 2 -> 0x10,
// 3 -> 0x04); 0 for any other value.
constexpr int AdHocTypeOfBand(DWORD band) {
    constexpr int kTypes[] = {kNetType11b, kNetType11a, kNetType11aTurbo, kNetType11g};
    return band < 4 ? kTypes[band] : 0;
}

// A channel's frequency in kHz for an ad hoc network type: 802.11b/g channel 14 is 2484 MHz, other
// b/g channels 2407 + 5 x channel MHz, 802.11a channels 5000 + 5 x channel MHz; 0 for other types.
constexpr DWORD KA410ChannelToKHz(BYTE channel, int type) {
    if (type == static_cast<int>(kNetType11b) || type == static_cast<int>(kNetType11g))
        return channel == 14 ? 2484000 : 2407000 + 5000 * static_cast<DWORD>(channel);
    if (type == static_cast<int>(kNetType11a))
        return 5000000 + 5000 * static_cast<DWORD>(channel);
    return 0;
}

// The driver's cipher code (configuration record and "EncryptionAlg") of a WPA part's NDIS
// encryption status: AES (6) 3, TKIP (4) 5, WEP (0) 1; 0 for any other value.
constexpr DWORD KA410CipherCode(int encryption) {
    switch (encryption) {
        case 6:
            return 3;
        case 4:
            return 5;
        case 0:
            return 1;
        default:
            return 0;
    }
}

// Transmit power level of the driver (also "tpc") from a profile's TXPower percentage.
constexpr DWORD TxPowerLevel(int txPower) {
    if (txPower >= 71)
        return 0;
    if (txPower >= 36)
        return 1;
    if (txPower >= 18)
        return 2;
    if (txPower >= 9)
        return 3;
    return 4;
}

// TXPower of a "tpc" level; -1 for a level outside 0..4.
constexpr int TxPowerOfLevel(DWORD level) {
    constexpr int kPower[] = {100, 50, 25, 12, 6};
    return level < 5 ? kPower[level] : -1;
}

// "sleepMode" from a profile's PowerMode and back: 1 and 2 as they are, anything else 0.
constexpr DWORD SleepModeOfPowerMode(int powerMode) {
    return powerMode == 1 || powerMode == 2 ? static_cast<DWORD>(powerMode) : 0;
}
constexpr int PowerModeOfSleepMode(DWORD sleepMode) {
    return sleepMode == 1 || sleepMode == 2 ? static_cast<int>(sleepMode) : 0;
}

// A status block rate (Mb/s, 5 meaning 5.5) in 500 kb/s units.
constexpr BYTE RateOfMbps(DWORD mbps) {
    return mbps == 5 ? 11 : static_cast<BYTE>(mbps * 2);
}

// Regulatory tables: a domain code selects a 5 GHz table and a 2.4 GHz table by their ids.
struct KA410RegulatoryPair {
    WORD code;
    WORD table5;
    WORD table24;
};

inline constexpr KA410RegulatoryPair kKA410RegulatoryPairs[] = {
    {0x00, 0x1FF, 0x1FF}, {0x03, 0x198, 0x199}, {0x07, 0x198, 0xB30}, {0x08, 0x198, 0xC30},
    {0x20, 0x120, 0xA10}, {0x21, 0x120, 0x199}, {0x22, 0x120, 0xC30}, {0x37, 0x130, 0x199},
    {0x35, 0x230, 0x199}, {0x36, 0x330, 0x199}, {0x30, 0x430, 0x199}, {0x39, 0x530, 0x199},
    {0x34, 0x630, 0x199}, {0x32, 0x330, 0xA30}, {0x11, 0x110, 0x199}, {0x10, 0x110, 0xA10},
    {0x52, 0x150, 0x199}, {0x45, 0x250, 0x199}, {0x47, 0x350, 0x199}, {0x42, 0x450, 0x199},
    {0x55, 0x150, 0xC30}, {0x56, 0x250, 0xC30}, {0x49, 0x250, 0xD50}, {0x40, 0x140, 0xA40},
    {0x41, 0x140, 0xA40}, {0x43, 0x240, 0xA40}, {0x48, 0x140, 0xA10}, {0x60, 0x60, 0x60},
    {0x61, 0x61, 0x61},   {0x62, 0x62, 0x62},   {0x63, 0x63, 0x63},   {0x64, 0x64, 0x64},
    {0x65, 0x65, 0x65},   {0x66, 0x66, 0x66},   {0x67, 0x67, 0x67},
};
static_assert(std::size(kKA410RegulatoryPairs) == 35);

// The first pair of a domain code, or nullptr when the code has none.
constexpr const KA410RegulatoryPair* FindKA410RegulatoryPair(WORD code) {
    for (const auto& pair : kKA410RegulatoryPairs) {
        if (pair.code == code)
            return &pair;
    }
    return nullptr;
}

struct KA410FrequencyRange {
    WORD first;  // MHz, inclusive
    WORD last;
};

struct KA410BandTable {
    WORD id;
    std::array<KA410FrequencyRange, 3> ranges;
    std::size_t count;
};

inline constexpr KA410BandTable kKA410Tables24[] = {
    {0x1FF, {{{2412, 2472}, {2484, 2484}}}, 2},
    {0xD50, {{{2412, 2472}, {2312, 2372}}}, 2},
    {0xA30, {{{2457, 2472}}}, 1},
    {0xB30, {{{2432, 2442}}}, 1},
    {0xC30, {{{2412, 2472}}}, 1},
    {0xA10, {{{2412, 2462}}}, 1},
    {0xA40, {{{2412, 2472}, {2484, 2484}}}, 2},
    {0x199, {{{2412, 2472}}}, 1},
};

inline constexpr KA410BandTable kKA410Tables5[] = {
    {0x1FF, {{{5120, 5700}, {5745, 5825}}}, 2},
    {0x150, {{{5745, 5825}}}, 1},
    {0x250, {{{5745, 5805}}}, 1},
    {0x350, {{{5280, 5320}, {5745, 5805}}}, 2},
    {0x450, {{{5180, 5240}, {5745, 5825}}}, 2},
    {0x130, {{{5180, 5320}, {5500, 5700}}}, 2},
    {0x230, {{{5180, 5240}}}, 1},
    {0x330, {{{5180, 5320}}}, 1},
    {0x430, {{{5180, 5320}}}, 1},
    {0x530, {{{5180, 5240}}}, 1},
    {0x630, {{{5180, 5280}, {5500, 5700}}}, 2},
    {0x110, {{{5260, 5320}, {5180, 5240}, {5745, 5825}}}, 3},
    {0x120, {{{5180, 5320}, {5745, 5825}}}, 2},
    {0x140, {{{5170, 5230}}}, 1},
    {0x240, {{{5170, 5230}, {5040, 5080}, {4920, 4980}}}, 3},
};

inline constexpr KA410BandTable kKA410TablesTurbo[] = {
    {0x1FF, {{{5130, 5670}, {5150, 5650}}}, 2},
    {0x110, {{{5250, 5290}, {5210, 5210}, {5760, 5800}}}, 3},
};

// The band table with this id, or nullptr.
template <std::size_t N>
constexpr const KA410BandTable* FindKA410BandTable(const KA410BandTable (&tables)[N], WORD id) {
    for (const auto& table : tables) {
        if (table.id == id)
            return &table;
    }
    return nullptr;
}

// The channels of one band of a domain code, ascending, each once: 2.4 GHz every 5 MHz, 5 GHz and
// turbo every 20 MHz from each range's start.
std::vector<BYTE> KA410Channels24(WORD domain);
std::vector<BYTE> KA410Channels5(WORD domain);
std::vector<BYTE> KA410ChannelsTurbo(WORD domain);

// The adapter's channel list for a domain code: 802.11b, 802.11g (both the 2.4 GHz channels),
// 802.11a and turbo, band after band; empty for a code without regulatory tables.
std::vector<BYTE> KA410ChannelList(WORD domain);

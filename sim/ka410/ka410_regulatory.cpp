/*
 * Turns a regulatory domain code into channel lists. The code selects a DomainPair, whose table
 * ids are looked up in the 2.4 GHz, 5 GHz and turbo table arrays. Each table's ranges are then
 * expanded into centre frequencies by band-specific steps and limits. The turbo list is found with
 * the 5 GHz table id, and an unknown code or id gives empty lists.
 */
#include "sim/ka410/ka410_regulatory.h"

#include <algorithm>
#include <iterator>

namespace {

// table5 selects both the kTables5 entry and the kTablesTurbo entry; table24 selects the kTables24
// entry.
struct DomainPair {
    DWORD code;
    DWORD table5;
    DWORD table24;
};

constexpr DomainPair kDomains[] = {
    {0x00, 0x1FF, 0x1FF}, {0x03, 0x198, 0x199}, {0x07, 0x198, 0xB30}, {0x08, 0x198, 0xC30},
    {0x20, 0x120, 0xA10}, {0x21, 0x120, 0x199}, {0x22, 0x120, 0xC30}, {0x37, 0x130, 0x199},
    {0x35, 0x230, 0x199}, {0x36, 0x330, 0x199}, {0x30, 0x430, 0x199}, {0x39, 0x530, 0x199},
    {0x34, 0x630, 0x199}, {0x32, 0x330, 0xA30}, {0x11, 0x110, 0x199}, {0x10, 0x110, 0xA10},
    {0x52, 0x150, 0x199}, {0x45, 0x250, 0x199}, {0x47, 0x350, 0x199}, {0x42, 0x450, 0x199},
    {0x55, 0x150, 0xC30}, {0x56, 0x250, 0xC30}, {0x49, 0x250, 0xD50}, {0x40, 0x140, 0xA40},
    {0x41, 0x140, 0xA40}, {0x43, 0x240, 0xA40}, {0x48, 0x140, 0xA10},
};
// Codes 0x60..0x67 name their own tables (which hold no ranges).

struct Range {
    int first;
    int last;
};

// Only the first count ranges are read; the remaining slots are ignored.
struct BandTable {
    DWORD id;
    Range ranges[3];
    int count;
};

constexpr BandTable kTables24[] = {
    {0x1FF, {{2412, 2472}, {2484, 2484}}, 2},
    {0xD50, {{2412, 2472}, {2312, 2372}}, 2},
    {0xA30, {{2457, 2472}}, 1},
    {0xB30, {{2432, 2442}}, 1},
    {0xC30, {{2412, 2472}}, 1},
    {0xA10, {{2412, 2462}}, 1},
    {0xA40, {{2412, 2472}, {2484, 2484}}, 2},
    {0x199, {{2412, 2472}}, 1},
};

constexpr BandTable kTables5[] = {
    {0x1FF, {{5120, 5700}, {5745, 5825}}, 2},
    {0x150, {{5745, 5825}}, 1},
    {0x250, {{5745, 5805}}, 1},
    {0x350, {{5280, 5320}, {5745, 5805}}, 2},
    {0x450, {{5180, 5240}, {5745, 5825}}, 2},
    {0x130, {{5180, 5320}, {5500, 5700}}, 2},
    {0x230, {{5180, 5240}}, 1},
    {0x330, {{5180, 5320}}, 1},
    {0x430, {{5180, 5320}}, 1},
    {0x530, {{5180, 5240}}, 1},
    {0x630, {{5180, 5280}, {5500, 5700}}, 2},
    {0x110, {{5260, 5320}, {5180, 5240}, {5745, 5825}}, 3},
    {0x120, {{5180, 5320}, {5745, 5825}}, 2},
    {0x140, {{5170, 5230}}, 1},
    {0x240, {{5170, 5230}, {5040, 5080}, {4920, 4980}}, 3},
};

constexpr BandTable kTablesTurbo[] = {
    {0x1FF, {{5130, 5670}, {5150, 5650}}, 2},
    {0x110, {{5250, 5290}, {5210, 5210}, {5760, 5800}}, 3},
};

// Linear search; a missing id returns nullptr, which the Frequencies functions turn into an empty
// list.
template <std::size_t N>
const BandTable* FindTable(const BandTable (&tables)[N], DWORD id) {
    for (const BandTable& table : tables) {
        if (table.id == id)
            return &table;
    }
    return nullptr;
}

// 2.4 GHz: every 5 MHz; a range reaching outside 2412..2484 MHz ends the list.
std::vector<int> Frequencies24(const BandTable* table) {
    std::vector<int> result;
    if (table == nullptr)
        return result;
    // Table 0xD50's second range, 2312..2372, starts below 2412 and stops the loop, so only
    // 2412..2472 is kept. That gives 13 frequencies at 5 MHz steps.
    for (int r = 0; r < table->count; ++r) {
        const Range range = table->ranges[r];
        if (range.first < 2412 || range.last > 2484)
            break;
        for (int mhz = range.first; mhz <= range.last; mhz += 5) {
            if (mhz == 2484 || (mhz - 2412) % 5 == 0)
                result.push_back(mhz);
        }
    }
    std::sort(result.begin(), result.end());
    return result;
}

// 5 GHz: every 20 MHz; a range not inside 5000..5999 MHz is skipped.
std::vector<int> Frequencies5(const BandTable* table) {
    std::vector<int> result;
    if (table == nullptr)
        return result;
    // For table 0x240, 4920..4980 is skipped, while 5170..5230 and 5040..5080 give 5040, 5060,
    // 5080, 5170, 5190, 5210 and 5230 after sorting.
    for (int r = 0; r < table->count; ++r) {
        const Range range = table->ranges[r];
        if (range.first < 5000 || range.first > 5999 || range.last < 5000 || range.last > 5999)
            continue;
        for (int mhz = range.first; mhz <= range.last; mhz += 20)
            result.push_back(mhz);
    }
    // Sorting is needed because tables list ranges out of order; 0x110 lists 5260..5320 before
    // 5180..5240.
    std::sort(result.begin(), result.end());
    return result;
}

// Turbo: every 20 MHz; a range starting or ending below 5000 MHz ends the list.
std::vector<int> FrequenciesTurbo(const BandTable* table) {
    std::vector<int> result;
    if (table == nullptr)
        return result;
    for (int r = 0; r < table->count; ++r) {
        const Range range = table->ranges[r];
        // Unlike the 5 GHz rule, the first low range ends the list, so any later ranges are not
        // read.
        if (range.first < 5000 || range.last < 5000)
            break;
        for (int mhz = range.first; mhz <= range.last; mhz += 20)
            result.push_back(mhz);
    }
    std::sort(result.begin(), result.end());
    return result;
}

}  // namespace

Ka410Channels Ka410ChannelsOfDomain(DWORD domain) {
    Ka410Channels channels;
    const auto pair = std::find_if(std::begin(kDomains), std::end(kDomains),
                                   [&](const DomainPair& p) { return p.code == domain; });
    if (pair == std::end(kDomains))
        return channels;
    channels.mhz24 = Frequencies24(FindTable(kTables24, pair->table24));
    channels.mhz5 = Frequencies5(FindTable(kTables5, pair->table5));
    channels.turbo = FrequenciesTurbo(FindTable(kTablesTurbo, pair->table5));
    return channels;
}

// Derived from which lists are non-empty, so a code missing from kDomains yields 0.
DWORD Ka410SupportedBands(DWORD domain) {
    const Ka410Channels channels = Ka410ChannelsOfDomain(domain);
    DWORD bands = 0;
    if (!channels.mhz5.empty())
        bands |= 0x01;
    if (!channels.turbo.empty())
        bands |= 0x02;
    if (!channels.mhz24.empty())
        bands |= 0x04 | 0x08;
    return bands;
}

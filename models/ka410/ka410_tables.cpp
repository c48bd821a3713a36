/*
 * Builds the KA-410's channel numbers for a regulatory domain from tables of MHz ranges. The
 * domain selects a pair of table ids. The 2.4 GHz, 5 GHz and turbo builders each expand their
 * table's ranges into sorted channel numbers with duplicates removed. KA410ChannelList then joins
 * those lists. An unknown domain or table id gives an empty list.
 */
#include "models/ka410/ka410_tables.h"

#include <algorithm>

namespace {

void SortUnique(std::vector<BYTE>& channels) {
    std::sort(channels.begin(), channels.end());
    channels.erase(std::unique(channels.begin(), channels.end()), channels.end());
}

bool In5GHzBand(WORD mhz) {
    return mhz >= 5000 && mhz <= 5999;
}

}  // namespace

std::vector<BYTE> KA410Channels24(WORD domain) {
    std::vector<BYTE> channels;
    const auto* pair = FindKA410RegulatoryPair(domain);
    const auto* table = pair ? FindKA410BandTable(kKA410Tables24, pair->table24) : nullptr;
    if (table == nullptr)
        return channels;
    for (std::size_t r = 0; r < table->count; ++r) {
        const auto range = table->ranges[r];
        // A range reaching outside the 2.4 GHz channels ends the list.
        if (range.first < 2412 || range.first > 2484 || range.last < 2412 || range.last > 2484)
            break;
        bool end = false;
        for (DWORD mhz = range.first; mhz <= range.last; mhz += 5) {
            // 2412 MHz is channel 1 and each 5 MHz step adds one, so 2437 gives 6 and 2472 gives
            // 13. 2484 is channel 14 on its own.
            const DWORD channel = mhz == 2484 ? 14 : (mhz - 2412) / 5 + 1;
            // A step such as 2482 MHz would give 15; this stops both the current range and every
            // later one.
            if (channel > 14) {
                end = true;
                break;
            }
            channels.push_back(static_cast<BYTE>(channel));
        }
        if (end)
            break;
    }
    SortUnique(channels);
    return channels;
}

std::vector<BYTE> KA410Channels5(WORD domain) {
    std::vector<BYTE> channels;
    const auto* pair = FindKA410RegulatoryPair(domain);
    const auto* table = pair ? FindKA410BandTable(kKA410Tables5, pair->table5) : nullptr;
    if (table == nullptr)
        return channels;
    for (std::size_t r = 0; r < table->count; ++r) {
        const auto range = table->ranges[r];
        // Unlike the 2.4 GHz builder, a range outside 5000-5999 MHz is skipped here, and later
        // ranges are still used.
        if (!In5GHzBand(range.first) || !In5GHzBand(range.last))
            continue;
        for (DWORD mhz = range.first; mhz <= range.last; mhz += 20)
            channels.push_back(static_cast<BYTE>((mhz - 5000) / 5));
    }
    SortUnique(channels);
    return channels;
}

std::vector<BYTE> KA410ChannelsTurbo(WORD domain) {
    std::vector<BYTE> channels;
    const auto* pair = FindKA410RegulatoryPair(domain);
    // The turbo tables are looked up with the pair's 5 GHz table id.
    const auto* table = pair ? FindKA410BandTable(kKA410TablesTurbo, pair->table5) : nullptr;
    if (table == nullptr)
        return channels;
    for (std::size_t r = 0; r < table->count; ++r) {
        const auto range = table->ranges[r];
        // A range below the 5 GHz band, or one whose numbers would not fit a channel byte, ends
        // the list.
        if (range.first < 5000 || range.last < 5000 || range.last > 5000 + 5 * 255)
            break;
        for (DWORD mhz = range.first; mhz <= range.last; mhz += 20)
            channels.push_back(static_cast<BYTE>((mhz - 5000) / 5));
    }
    SortUnique(channels);
    return channels;
}

std::vector<BYTE> KA410ChannelList(WORD domain) {
    const auto b = KA410Channels24(domain);
    const auto a = KA410Channels5(domain);
    const auto turbo = KA410ChannelsTurbo(domain);
    std::vector<BYTE> list;
    // The parts are joined without merging, so a channel can appear in more than one part. The
    // reserve counts the 2.4 GHz list twice because it is inserted twice.
    list.reserve(2 * b.size() + a.size() + turbo.size());
    list.insert(list.end(), b.begin(), b.end());  // 802.11b
    list.insert(list.end(), b.begin(), b.end());  // 802.11g
    list.insert(list.end(), a.begin(), a.end());
    list.insert(list.end(), turbo.begin(), turbo.end());
    return list;
}

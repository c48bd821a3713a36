/*
 * Keeps the scan list up to date from raw driver lists. Merge decodes each variable-length item,
 * filters it through IsAcceptable, and finds its entry through a BSSID-keyed index rebuilt from
 * the current vector, so a known network is updated in place and a new one is appended with its
 * first-seen tick. After the walk, AgeEntries drops entries that stopped appearing, and only then
 * does FoldAdHocCells merge ad hoc cells of one network, so folding sees only entries that
 * survived ageing. Indexes handed out by the accessors hold only until the next merge or clear.
 */
#include "adapter/nic_available_bss.h"

#include <algorithm>
#include <string>

#include "adapter/mac_address.h"
#include "platform/clock.h"
#include "platform/le_bytes.h"
#include "platform/trace.h"

namespace {

// Packs the six address bytes, first byte highest, into the low 48 bits, so two BSSIDs share a key
// only when all six bytes agree.
std::uint64_t BSSIDKey(const BYTE* bssid) {
    std::uint64_t key = 0;
    for (int i = 0; i < 6; ++i)
        key = (key << 8) | bssid[i];
    return key;
}

// a happened before b on the wrapping tick counter.
bool Earlier(DWORD a, DWORD b) {
    // The signed difference keeps the order across the counter's wrap: a = 0xFFFFFFF0 and b = 0x10
    // give a - b = 0xFFFFFFE0, which is -32 as a LONG, so a counts as earlier.
    return static_cast<LONG>(a - b) < 0;
}

std::size_t SSIDBytes(const NDIS_802_11_SSID& ssid) {
    // A driver may report a length above the SSID buffer; the count never goes past kMaxSSIDLength
    // bytes.
    return std::min<std::size_t>(ssid.SsidLength, kMaxSSIDLength);
}

// Ad hoc cells report the same network when frequency and SSID agree byte for byte.
std::string AdHocKey(const CNICBSSDescription& entry) {
    // The key is the four frequency bytes, the reported length byte, then the SSID bytes, so cells
    // on different frequencies never fold together.
    const auto frequency = U32Bytes(entry.Configuration.DSConfig);
    std::string key(frequency.begin(), frequency.end());
    key.push_back(static_cast<char>(entry.Ssid.SsidLength));
    key.append(reinterpret_cast<const char*>(entry.Ssid.Ssid), SSIDBytes(entry.Ssid));
    return key;
}

}  // namespace

CNICAvailableBSS::CNICAvailableBSS() : m_dwLastScanTick(GetTickCount()) {}

// Models override this; the base answers FALSE for every channel, so with it IsAcceptable turns
// away every item.
BOOL CNICAvailableBSS::IsValidChannel(BYTE /*channel*/) {
    Trace("error: Inherited IsValidChannel must overwrite this member, and do not call me.");
    return FALSE;
}

void CNICAvailableBSS::UpdateBSSList(ULONG count, std::span<const BYTE> items) {
    Merge(count, items, false);
}

void CNICAvailableBSS::UpdateBSSListEx(ULONG count, std::span<const BYTE> items) {
    Merge(count, items, true);
}

int CNICAvailableBSS::GetBSSCount() const {
    return static_cast<int>(m_aBSS.size());
}

int CNICAvailableBSS::FindNextBSS(int /*start*/, DWORD /*arg1*/, DWORD /*arg2*/) {
    return -1;
}

int CNICAvailableBSS::FindBSS(const BYTE* bssid) const {
    for (std::size_t i = 0; i < m_aBSS.size(); ++i) {
        if (std::equal(bssid, bssid + 6, m_aBSS[i].MacAddress))
            return static_cast<int>(i);
    }
    return -1;
}

CNICBSSDescription& CNICAvailableBSS::GetBSS(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= m_aBSS.size()) {
        Trace("error: Index is out of BSSDescriptions' range!\n");
        // The placeholder is default-constructed with every field zero and stays in the list, so
        // GetBSSCount reports 1 afterwards.
        if (m_aBSS.empty())
            m_aBSS.emplace_back();
        index = 0;
    }
    return m_aBSS[static_cast<std::size_t>(index)];
}

void CNICAvailableBSS::ClearBSSList() {
    m_aBSS.clear();
}

bool CNICAvailableBSS::IsAcceptable(const NDIS_WLAN_BSSID_EX& item) {
    const BYTE channel = ChannelFromFrequency(item.Configuration.DSConfig);
    if (!IsValidChannel(channel)) {
        Trace("Channel(%d) of BSS description is invalid!\n", channel);
        return false;
    }
    if (GetMACClass(item.MacAddress) != kMACUnicast) {
        Trace("BSSID of BSS description must be unicast MAC Address\n");
        return false;
    }
    if (item.Ssid.SsidLength == 0 || item.Ssid.SsidLength > kMaxSSIDLength) {
        Trace("SSID of BSS description is invalid\n");
        return false;
    }
    const UCHAR* ssid = item.Ssid.Ssid;
    // A zero byte anywhere within the reported length refuses the item, which drops networks that
    // report a blanked SSID.
    if (std::find(ssid, ssid + item.Ssid.SsidLength, 0) != ssid + item.Ssid.SsidLength) {
        std::string text;
        SSIDToString(item.Ssid, text);
        Trace("Invalid SSID or Hidden AP Filtered \"%s\"\n", text.c_str());
        return false;
    }
    return true;
}

void CNICAvailableBSS::Merge(ULONG count, std::span<const BYTE> items, bool extended) {
    const DWORD now = GetTickCount();
    // Every item must be at least this fixed part long, whatever its own length says.
    const std::size_t fixedSize = extended ? kWlanBssidExFixedSize : kWlanBssidSize;
    // The count comes from the driver: size the index by what the bytes can hold.
    const std::size_t itemsHeld = std::min<std::size_t>(count, items.size() / fixedSize);
    // The index maps each existing entry's BSSID to its position. The reservation uses count
    // capped by the bytes: a count of 10 over 300 bytes of 104-byte plain items reserves room for
    // only 2 new keys.
    m_index.clear();
    m_index.reserve(m_aBSS.size() + itemsHeld);
    for (std::size_t i = 0; i < m_aBSS.size(); ++i) {
        m_index.try_emplace(BSSIDKey(m_aBSS[i].MacAddress), i);
    }

    const LEReader list(items);
    std::size_t offset = 0;
    // The walk still runs up to count items and relies on the checks below to stop at the end of
    // the bytes.
    for (ULONG i = 0; i < count; ++i) {
        // Each item begins with its own length; the next one starts that many bytes later.
        ULONG length = 0;
        // Each step first needs a whole fixed part at offset, then reads the item's own length
        // from its first four bytes.
        if (!list.Has(offset, fixedSize) || !list.U32(offset, length)) {
            Trace("error: BSS list holds %u items, not %u\n", i, count);
            break;
        }
        // A length of 0, for instance, would leave offset where it is and decode the same bytes
        // again.
        if (length < fixedSize) {
            Trace("error: BSS list item %u has the invalid length %u\n", i, length);
            break;
        }
        if (!list.Has(offset, length)) {
            Trace("error: BSS list item %u runs past the end of the list\n", i);
            break;
        }
        const std::span<const BYTE> bytes = items.subspan(offset, length);
        // Advancing by the item's own length skips whatever follows the fixed part, plain items
        // included.
        offset += length;

        NDIS_WLAN_BSSID_EX item{};
        if (extended) {
            ReadWlanBssidEx(bytes, item);
            // IELength comes from the item and must fit in the bytes after the fixed part: a
            // length of fixed part + 40 allows at most 40.
            if (item.IELength > length - fixedSize) {
                Trace("error: information elements of BSS list item %u run past the item\n", i);
                break;
            }
        } else {
            ReadWlanBssid(bytes, item);
        }
        // A refused item is skipped, not fatal; later items are still merged.
        if (!IsAcceptable(item))
            continue;

        // A new BSSID gets the index its entry is about to occupy; a BSSID repeated within one
        // list updates the same entry again, so the later item's values win.
        auto [found, added] = m_index.try_emplace(BSSIDKey(item.MacAddress), m_aBSS.size());
        if (added) {
            // Only new entries get a first-seen tick; updates keep the original one, which
            // AgeEntries relies on.
            m_aBSS.emplace_back().m_dwFirstSeen = now;
        }
        CNICBSSDescription& entry = m_aBSS[found->second];
        if (extended) {
            entry.UpdateFromExtended(item, bytes.subspan(fixedSize, item.IELength), now);
        } else {
            entry.UpdateFromPlain(item, now);
        }
    }

    // Ageing runs even when the walk stopped early, so entries missing from a truncated list can
    // still be removed.
    AgeEntries(now);
    FoldAdHocCells();
}

void CNICAvailableBSS::AgeEntries(DWORD now) {
    // Unsigned differences stay right across the counter's wrap. An entry updated in this merge
    // has now - m_dwLastSeen = 0 and stays; one missing from this list but first seen 3000 ms ago
    // stays until it is at least 5001 ms old.
    std::erase_if(m_aBSS, [now](const CNICBSSDescription& entry) {
        return now - entry.m_dwLastSeen > kBSSLostAfterMs &&
               now - entry.m_dwFirstSeen >= kBSSMinAgeMs;
    });
}

void CNICAvailableBSS::FoldAdHocCells() {
    // Each ad hoc network keeps the position of its first cell; that entry takes the contents of a
    // later cell of the same network that was seen later, and the later cells go.
    std::unordered_map<std::string, std::size_t> survivors;
    // Cells are only marked here; removing them after the pass keeps every index held in survivors
    // valid.
    std::vector<bool> folded(m_aBSS.size(), false);
    bool any = false;
    for (std::size_t j = 0; j < m_aBSS.size(); ++j) {
        if (m_aBSS[j].InfrastructureMode != Ndis802_11IBSS)
            continue;
        // The first cell with a given key becomes the survivor and keeps its position in the list.
        auto [it, first] = survivors.try_emplace(AdHocKey(m_aBSS[j]), j);
        if (first)
            continue;
        CNICBSSDescription& survivor = m_aBSS[it->second];
        const CNICBSSDescription& cell = m_aBSS[j];
        // The survivor takes the whole later cell, BSSID and both ticks included, when that cell
        // was last seen or first seen later; either way the cell itself is dropped.
        if (Earlier(survivor.m_dwLastSeen, cell.m_dwLastSeen) ||
            Earlier(survivor.m_dwFirstSeen, cell.m_dwFirstSeen)) {
            survivor = cell;
        }
        folded[j] = true;
        any = true;
    }
    // Without folded cells the list is left untouched.
    if (!any)
        return;
    // Compacts in place, keeping the order of the remaining entries.
    std::size_t out = 0;
    for (std::size_t j = 0; j < m_aBSS.size(); ++j) {
        if (folded[j])
            continue;
        if (out != j)
            m_aBSS[out] = std::move(m_aBSS[j]);
        ++out;
    }
    m_aBSS.resize(out);
}

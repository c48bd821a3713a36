/*
 * Walks a driver BSSID list by each item's own length and collects the MAC addresses of
 * infrastructure items whose SSID is empty; it also builds the hidden-SSID record.
 */
#include "models/rm470/rm470_hidden_bss.h"

#include <algorithm>

#include "adapter/ndis_wlan.h"
#include "platform/le_bytes.h"

std::vector<BSSIDBytes> HiddenInfrastructureBSSIDs(std::span<const BYTE> list) {
    std::vector<BSSIDBytes> found;
    const LEReader reader(list);
    DWORD count = 0;
    if (!reader.U32(0, count))
        return found;
    // Items begin after the 32-bit count. A count larger than the items present ends the walk at
    // the first failed read.
    std::size_t at = 4;
    for (DWORD i = 0; i < count; ++i) {
        DWORD length = 0;
        if (!reader.U32(at, length) || length < sizeof(NDIS_WLAN_BSSID) || !reader.Has(at, length))
            break;
        DWORD ssidLength = 0;
        DWORD mode = 0;
        BSSIDBytes bssid{};
        reader.U32(at + offsetof(NDIS_WLAN_BSSID, Ssid), ssidLength);
        reader.U32(at + offsetof(NDIS_WLAN_BSSID, InfrastructureMode), mode);
        reader.Bytes(at + offsetof(NDIS_WLAN_BSSID, MacAddress), bssid.data(), bssid.size());
        if (ssidLength == 0 && mode == Ndis802_11Infrastructure)
            found.push_back(bssid);
        at += length;
    }
    return found;
}

std::vector<BYTE> RM470HiddenSSIDRecord(const std::string& ssid) {
    std::vector<BYTE> record(kRM470HiddenSSIDSize, 0);
    const std::size_t length = std::min<std::size_t>(ssid.size(), 32);
    // With the 39-byte size, this leaves exactly 32 zero-padded bytes after the length byte.
    record[6] = static_cast<BYTE>(length);
    std::copy_n(ssid.begin(), length, record.begin() + 7);
    return record;
}

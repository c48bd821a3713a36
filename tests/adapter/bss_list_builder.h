// Builds driver scan-list answers for tests: plain and extended items, information elements.
#pragma once

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "adapter/ndis_wlan.h"

namespace bsstest {

inline std::vector<BYTE> DefaultRates() {
    static constexpr BYTE kRates[] = {0x82, 0x84, 0x8B, 0x96};
    return std::vector<BYTE>(std::begin(kRates), std::end(kRates));
}

struct Item {
    std::array<BYTE, 6> bssid{0x00, 0x0F, 0x66, 0x00, 0x00, 0x01};
    std::string ssid = "Office";
    DWORD kHz = 2437000;
    DWORD mode = Ndis802_11Infrastructure;
    DWORD networkType = Ndis802_11DS;
    std::vector<BYTE> rates = DefaultRates();
    LONG rssi = -50;
    std::vector<BYTE> ies;     // information elements of an extended item (fixed fields included)
    ULONG lengthOverride = 0;  // non-zero: the item's Length field
    ULONG ieLengthOverride = 0;
    ULONG ssidLengthOverride = 0xFFFFFFFF;
};

inline std::array<BYTE, 6> Mac(BYTE last, BYTE first = 0x00) {
    return {first, 0x0F, 0x66, 0x00, 0x00, last};
}

inline NDIS_WLAN_BSSID_EX Fixed(const Item& item) {
    NDIS_WLAN_BSSID_EX e{};
    std::copy(item.bssid.begin(), item.bssid.end(), e.MacAddress);
    e.Ssid.SsidLength = item.ssidLengthOverride != 0xFFFFFFFF
                            ? item.ssidLengthOverride
                            : static_cast<ULONG>(item.ssid.size());
    std::copy_n(item.ssid.begin(), std::min<std::size_t>(item.ssid.size(), 32), e.Ssid.Ssid);
    e.Rssi = item.rssi;
    e.NetworkTypeInUse = item.networkType;
    e.Configuration.Length = sizeof(NDIS_802_11_CONFIGURATION);
    e.Configuration.DSConfig = item.kHz;
    e.InfrastructureMode = item.mode;
    std::copy_n(item.rates.begin(), std::min<std::size_t>(item.rates.size(), 16), e.SupportedRates);
    return e;
}

// The bytes after the count word of a plain list.
inline std::vector<BYTE> PlainList(const std::vector<Item>& items) {
    std::vector<BYTE> out;
    for (const Item& item : items) {
        NDIS_WLAN_BSSID_EX e = Fixed(item);
        NDIS_WLAN_BSSID plain{};
        std::memcpy(&plain, &e, sizeof(plain));
        plain.Length = item.lengthOverride != 0 ? item.lengthOverride : sizeof(NDIS_WLAN_BSSID);
        AppendWlanBssid(out, plain);
    }
    return out;
}

// The bytes after the count word of an extended list.
inline std::vector<BYTE> ExList(const std::vector<Item>& items) {
    std::vector<BYTE> out;
    for (const Item& item : items) {
        NDIS_WLAN_BSSID_EX e = Fixed(item);
        e.IELength = item.ieLengthOverride != 0 ? item.ieLengthOverride
                                                : static_cast<ULONG>(item.ies.size());
        e.Length = item.lengthOverride != 0
                       ? item.lengthOverride
                       : static_cast<ULONG>((kWlanBssidExFixedSize + item.ies.size() + 3) & ~3u);
        AppendWlanBssidEx(out, e, item.ies);
    }
    return out;
}

// A WPA element (id 221, OUI 00:50:F2 type 1, version 1) with the given suite types.
inline std::vector<BYTE> WPAElement(BYTE group, const std::vector<BYTE>& pairwise,
                                    const std::vector<BYTE>& keys) {
    std::vector<BYTE> body{0x00, 0x50, 0xF2, 0x01, 0x01, 0x00, 0x00, 0x50, 0xF2, group};
    body.push_back(static_cast<BYTE>(pairwise.size()));
    body.push_back(0);
    for (BYTE p : pairwise)
        body.insert(body.end(), {0x00, 0x50, 0xF2, p});
    body.push_back(static_cast<BYTE>(keys.size()));
    body.push_back(0);
    for (BYTE k : keys)
        body.insert(body.end(), {0x00, 0x50, 0xF2, k});
    std::vector<BYTE> element{221, static_cast<BYTE>(body.size())};
    element.insert(element.end(), body.begin(), body.end());
    return element;
}

// Information elements: the 12 fixed beacon bytes, an SSID element, then the given elements.
inline std::vector<BYTE> IEs(const std::vector<std::vector<BYTE>>& elements) {
    std::vector<BYTE> out(12, 0);
    out.insert(out.end(), {0, 4, 'T', 'e', 's', 't'});
    for (const auto& e : elements)
        out.insert(out.end(), e.begin(), e.end());
    return out;
}

}  // namespace bsstest

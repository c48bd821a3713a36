/*
 * Converts NDIS 802.11 BSSID list entries between raw little-endian bytes and NDIS_WLAN_BSSID_EX,
 * field by field at the struct offsets. Plain and extended entries share every field before the
 * rates, so ReadCommon and WriteCommon handle that part. Each public function then adds its own
 * rate count and, for extended entries, IELength and the information elements. Readers check the
 * byte count once before touching any field. Writers first grow the output with zeros and then
 * overwrite in place, so several entries can be appended one after another.
 */
#include "adapter/ndis_wlan.h"

#include <algorithm>

#include "platform/le_bytes.h"
#include "platform/trace.h"

namespace {

// Both layouts put the rates at byte 96, so one offset serves both. Only the rate count differs: 8
// bytes plain and 16 extended.
constexpr std::size_t kRatesOffset = offsetof(NDIS_WLAN_BSSID_EX, SupportedRates);
constexpr std::size_t kPlainRates = sizeof(NDIS_WLAN_BSSID::SupportedRates);
constexpr std::size_t kExRates = sizeof(NDIS_WLAN_BSSID_EX::SupportedRates);

// The fields both layouts share (everything before the rates). The caller checked the size.
void ReadCommon(const LEReader& in, NDIS_WLAN_BSSID_EX& out) {
    // Extended-struct offsets are used for plain entries too, because both structs declare the
    // same fields in the same order before SupportedRates.
    in.U32(offsetof(NDIS_WLAN_BSSID_EX, Length), out.Length);
    in.Bytes(offsetof(NDIS_WLAN_BSSID_EX, MacAddress), out.MacAddress, sizeof(out.MacAddress));
    in.Bytes(offsetof(NDIS_WLAN_BSSID_EX, Reserved), out.Reserved, sizeof(out.Reserved));
    const std::size_t ssid = offsetof(NDIS_WLAN_BSSID_EX, Ssid);
    in.U32(ssid, out.Ssid.SsidLength);
    in.Bytes(ssid + offsetof(NDIS_802_11_SSID, Ssid), out.Ssid.Ssid, sizeof(out.Ssid.Ssid));
    in.U32(offsetof(NDIS_WLAN_BSSID_EX, Privacy), out.Privacy);
    // Rssi is the only signed field and is decoded as signed.
    in.I32(offsetof(NDIS_WLAN_BSSID_EX, Rssi), out.Rssi);
    in.U32(offsetof(NDIS_WLAN_BSSID_EX, NetworkTypeInUse), out.NetworkTypeInUse);
    const std::size_t config = offsetof(NDIS_WLAN_BSSID_EX, Configuration);
    NDIS_802_11_CONFIGURATION& c = out.Configuration;
    // The configuration is eight consecutive ULONGs, matching its asserted 32-byte size, so the
    // fields sit at 4-byte steps from its start.
    in.U32(config + 0, c.Length);
    in.U32(config + 4, c.BeaconPeriod);
    in.U32(config + 8, c.ATIMWindow);
    in.U32(config + 12, c.DSConfig);
    in.U32(config + 16, c.FHConfig.Length);
    in.U32(config + 20, c.FHConfig.HopPattern);
    in.U32(config + 24, c.FHConfig.HopSet);
    in.U32(config + 28, c.FHConfig.DwellTime);
    in.U32(offsetof(NDIS_WLAN_BSSID_EX, InfrastructureMode), out.InfrastructureMode);
}

// Writes the shared fields at base within a vector the caller has already sized. Reserved is never
// written and keeps the zeros the caller filled in.
void WriteCommon(std::vector<BYTE>& out, std::size_t base, ULONG length, const UCHAR* mac,
                 const NDIS_802_11_SSID& ssid, ULONG privacy, LONG rssi, ULONG networkType,
                 const NDIS_802_11_CONFIGURATION& c, ULONG mode) {
    PutU32(out, base + offsetof(NDIS_WLAN_BSSID_EX, Length), length);
    PutBytes(out, base + offsetof(NDIS_WLAN_BSSID_EX, MacAddress), mac, 6);
    const std::size_t s = base + offsetof(NDIS_WLAN_BSSID_EX, Ssid);
    PutU32(out, s, ssid.SsidLength);
    PutBytes(out, s + 4, ssid.Ssid, sizeof(ssid.Ssid));
    PutU32(out, base + offsetof(NDIS_WLAN_BSSID_EX, Privacy), privacy);
    // The signed RSSI is stored as its 32-bit pattern.
    PutU32(out, base + offsetof(NDIS_WLAN_BSSID_EX, Rssi), static_cast<DWORD>(rssi));
    PutU32(out, base + offsetof(NDIS_WLAN_BSSID_EX, NetworkTypeInUse), networkType);
    const std::size_t config = base + offsetof(NDIS_WLAN_BSSID_EX, Configuration);
    // Same word order as ReadCommon's configuration reads, at offsets 0 to 28.
    const ULONG words[] = {c.Length,          c.BeaconPeriod,      c.ATIMWindow,
                           c.DSConfig,        c.FHConfig.Length,   c.FHConfig.HopPattern,
                           c.FHConfig.HopSet, c.FHConfig.DwellTime};
    for (std::size_t i = 0; i < std::size(words); ++i)
        PutU32(out, config + 4 * i, words[i]);
    PutU32(out, base + offsetof(NDIS_WLAN_BSSID_EX, InfrastructureMode), mode);
}

}  // namespace

BOOL ReadWlanBssid(std::span<const BYTE> bytes, NDIS_WLAN_BSSID_EX& out) {
    const LEReader in(bytes);
    // A buffer under 104 bytes returns FALSE before any field of out is changed.
    if (!in.Has(0, kWlanBssidSize))
        return FALSE;
    ReadCommon(in, out);
    in.Bytes(kRatesOffset, out.SupportedRates, kPlainRates);
    return TRUE;
}

BOOL ReadWlanBssidEx(std::span<const BYTE> bytes, NDIS_WLAN_BSSID_EX& out) {
    const LEReader in(bytes);
    // Needs 116 bytes. The IE bytes are not copied, since out.IEs holds only one byte.
    if (!in.Has(0, kWlanBssidExFixedSize))
        return FALSE;
    ReadCommon(in, out);
    in.Bytes(kRatesOffset, out.SupportedRates, kExRates);
    in.U32(offsetof(NDIS_WLAN_BSSID_EX, IELength), out.IELength);
    return TRUE;
}

void AppendWlanBssid(std::vector<BYTE>& out, const NDIS_WLAN_BSSID& e) {
    const std::size_t base = out.size();
    // Zero-filling first makes Reserved and any unwritten bytes zero. Starting at base leaves
    // entries appended earlier intact.
    out.resize(base + kWlanBssidSize, 0);
    WriteCommon(out, base, e.Length, e.MacAddress, e.Ssid, e.Privacy, e.Rssi, e.NetworkTypeInUse,
                e.Configuration, e.InfrastructureMode);
    PutBytes(out, base + kRatesOffset, e.SupportedRates, kPlainRates);
}

void AppendWlanBssidEx(std::vector<BYTE>& out, const NDIS_WLAN_BSSID_EX& e,
                       std::span<const BYTE> ies) {
    const std::size_t base = out.size();
    out.resize(base + kWlanBssidExFixedSize, 0);
    WriteCommon(out, base, e.Length, e.MacAddress, e.Ssid, e.Privacy, e.Rssi, e.NetworkTypeInUse,
                e.Configuration, e.InfrastructureMode);
    PutBytes(out, base + kRatesOffset, e.SupportedRates, kExRates);
    PutU32(out, base + offsetof(NDIS_WLAN_BSSID_EX, IELength), e.IELength);
    // The information elements follow the fixed part directly, at offset 116 of the entry.
    out.insert(out.end(), ies.begin(), ies.end());
    // Example: Length 140 with 10 IE bytes writes 116 + 10 = 126 bytes, then 14 zeros. A Length
    // smaller than what was written leaves the entry longer than its Length; nothing is cut.
    if (out.size() - base < e.Length)
        out.resize(base + e.Length, 0);
}

void SSIDToString(const NDIS_802_11_SSID& ssid, std::string& out) {
    std::size_t length = ssid.SsidLength;
    // A length above 32 would read past Ssid, so it is clamped to the array.
    if (length > kMaxSSIDLength) {
        Trace("wrong SsidLength\n");
        length = kMaxSSIDLength;
    }
    const UCHAR* begin = ssid.Ssid;
    // Text ends at the first zero byte within the length. For example, length 8 over "home"
    // followed by four zeros gives "home".
    const UCHAR* end = std::find(begin, begin + length, 0);
    out.assign(begin, end);
}

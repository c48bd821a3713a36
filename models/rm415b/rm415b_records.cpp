/*
 * Encodes and decodes the RM-415B driver's byte records: the accessors of the device configuration
 * record, the rate code tables, the regulatory domain channel ranges, the firmware version text,
 * and the conversion of signal percentages to dBm. ConvertRM415BScanResults rebuilds each
 * fixed-size vendor scan entry as a zero-filled NDIS_WLAN_BSSID record, so the adapter object's
 * BSS list can take them as one packed byte sequence with a count.
 */
#include "models/rm415b/rm415b_records.h"

#include <algorithm>
#include <cstdio>

#include "adapter/ndis_wlan.h"
#include "models/channel_frequency.h"
#include "platform/le_bytes.h"

namespace {

// Offsets of one scan entry.
constexpr std::size_t kEntryChannel = 0;
// The SSID takes 32 bytes from offset 1 with its length byte at 33; the BSSID's 6 bytes start at
// 34, and the 16-bit beacon period sits at 43.
constexpr std::size_t kEntrySSID = 1;
constexpr std::size_t kEntrySSIDLength = 33;
constexpr std::size_t kEntryBSSID = 34;
constexpr std::size_t kEntrySignal = 40;
constexpr std::size_t kEntryPrivacy = 41;
constexpr std::size_t kEntryBeacon = 43;
constexpr std::size_t kEntryBSSType = 45;
constexpr BYTE kEntryAdHoc = 1;

struct RateRow {
    BYTE rate;  // 500 kb/s units
    BYTE code;
};
// Rate 11 maps to code 2; rate 0 stands for automatic and maps to code 4.
constexpr RateRow kRateCodes[] = {{0, 4}, {2, 0}, {4, 1}, {11, 2}, {22, 3}};
// What each code reports as the current rate; automatic runs at the top rate.
constexpr BYTE kRateOfCode[] = {2, 4, 11, 22, 22};
// The "Rate" parameter reads back without the automatic code.
constexpr BYTE kRateOfParam[] = {2, 4, 11, 22};

struct DomainRow {
    BYTE domain;
    BYTE first;
    BYTE last;
};
// Inclusive channel ranges: 0x31 gives channels 10 and 11, and 0x50 gives the seven channels 3 to
// 9.
constexpr DomainRow kDomains[] = {
    {0x10, 1, 11},  {0x20, 1, 11},  {0x30, 1, 13}, {0x31, 10, 11},
    {0x32, 10, 13}, {0x40, 14, 14}, {0x41, 1, 14}, {0x50, 3, 9},
};

// Every converted entry receives these same eight rate bytes.
constexpr BYTE kScanRates[8] = {0x82, 0x84, 0x0B, 0x16, 0, 0, 0, 0};

}  // namespace

std::string RM415BConfigRecord::SSID() const {
    // A length byte above 32 is cut to 32, so the copy stays inside the SSID field.
    const std::size_t length = std::min<std::size_t>(bytes[rm415b_config::kSSIDLength], 32);
    return std::string(bytes.begin() + rm415b_config::kSSID,
                       bytes.begin() + rm415b_config::kSSID + length);
}

std::array<BYTE, 6> RM415BConfigRecord::BSSID() const {
    std::array<BYTE, 6> bssid{};
    std::copy_n(bytes.begin() + rm415b_config::kBSSID, 6, bssid.begin());
    return bssid;
}

void RM415BConfigRecord::SetSSID(const std::string& ssid) {
    const std::size_t length = std::min<std::size_t>(ssid.size(), 32);
    // All 32 bytes are zeroed first, so a shorter SSID leaves no bytes of the previous one.
    std::fill_n(bytes.begin() + rm415b_config::kSSID, 32, 0);
    std::copy_n(ssid.begin(), length, bytes.begin() + rm415b_config::kSSID);
    bytes[rm415b_config::kSSIDLength] = static_cast<BYTE>(length);
}

void RM415BConfigRecord::SetU16(std::size_t offset, WORD value) {
    StoreU16(bytes, offset, value);
}

BOOL DecodeRM415BConfig(std::span<const BYTE> answer, RM415BConfigRecord& out) {
    const LEReader reader(answer);
    // The decode fails unless the reader delivers the full record size from offset 0.
    return reader.Bytes(0, out.bytes.data(), out.bytes.size()) ? TRUE : FALSE;
}

BOOL RM415BRateCodeOfRate(BYTE rate, BYTE& code) {
    for (const RateRow& row : kRateCodes) {
        if (row.rate == rate) {
            code = row.code;
            return TRUE;
        }
    }
    return FALSE;
}

BYTE RM415BRateOfCode(BYTE code) {
    return code < std::size(kRateOfCode) ? kRateOfCode[code] : 0;
}

DWORD RM415BRateParamOfRate(BYTE rate) {
    // Starts as the automatic code, which stays when the rate is not in the table.
    BYTE code = kRM415BRateAuto;
    RM415BRateCodeOfRate(rate, code);
    return code;
}

BYTE RM415BRateOfParam(DWORD param) {
    return param < std::size(kRateOfParam) ? kRateOfParam[param] : 0;
}

BOOL RM415BDomainChannels(BYTE domain, std::vector<BYTE>& channels) {
    // Cleared first, so an unlisted domain returns FALSE with an empty list.
    channels.clear();
    for (const DomainRow& row : kDomains) {
        if (row.domain != domain)
            continue;
        for (int channel = row.first; channel <= row.last; ++channel)
            channels.push_back(static_cast<BYTE>(channel));
        return TRUE;
    }
    return FALSE;
}

BOOL DecodeRM415BVersion(std::span<const BYTE> answer, std::string& text) {
    const LEReader reader(answer);
    WORD parts[4] = {};
    for (int i = 0; i < 4; ++i) {
        // Four 16-bit little-endian parts at offsets 5, 7, 9 and 11; a failed read of any one
        // fails the decode and leaves text unchanged.
        if (!reader.U16(5 + 2 * static_cast<std::size_t>(i), parts[i]))
            return FALSE;
    }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%d.%d.%d.%d", parts[0], parts[1], parts[2], parts[3]);
    text = buffer;
    return TRUE;
}

LONG RM415BSignalToDBm(BYTE signal) {
    // The byte is read as signed, so 200 becomes -56 and clamps to 0.
    const int signedPercent = static_cast<signed char>(signal);
    const LONG percent = std::clamp(signedPercent, 0, 100);
    // Maps 0 to 100 percent onto -200 to -10 dBm: 50 gives 50 * 190 / 100 - 200 = -105.
    return percent * 190 / 100 - 200;
}

RM415BScanList ConvertRM415BScanResults(std::span<const BYTE> answer) {
    RM415BScanList list;
    // Integer division drops a trailing partial entry, and the count is capped at the buffer's
    // entry limit.
    const std::size_t entries = std::min(answer.size() / kRM415BScanEntrySize, kRM415BScanEntries);
    list.records.reserve(entries * sizeof(NDIS_WLAN_BSSID));
    for (std::size_t i = 0; i < entries; ++i) {
        const LEReader entry(answer.subspan(i * kRM415BScanEntrySize, kRM415BScanEntrySize));
        BYTE channel = 0, ssidLength = 0, signal = 0, privacy = 0, bssType = 0;
        WORD beacon = 0;
        BYTE bssid[6] = {};
        BYTE ssid[32] = {};
        entry.U8(kEntryChannel, channel);
        entry.U8(kEntrySSIDLength, ssidLength);
        entry.U8(kEntrySignal, signal);
        entry.U8(kEntryPrivacy, privacy);
        entry.U8(kEntryBSSType, bssType);
        entry.U16(kEntryBeacon, beacon);
        entry.Bytes(kEntryBSSID, bssid, sizeof bssid);
        entry.Bytes(kEntrySSID, ssid, sizeof ssid);
        // The SSID length is capped at 32 so the copy stays inside the 32 bytes read.
        ssidLength = std::min<BYTE>(ssidLength, 32);

        std::vector<BYTE>& out = list.records;
        const std::size_t at = out.size();
        // Each record is zero-filled, so fields not set below are 0.
        out.resize(at + sizeof(NDIS_WLAN_BSSID), 0);
        PutU32(out, at + offsetof(NDIS_WLAN_BSSID, Length), sizeof(NDIS_WLAN_BSSID));
        PutBytes(out, at + offsetof(NDIS_WLAN_BSSID, MacAddress), bssid, sizeof bssid);
        const std::size_t ssidAt = at + offsetof(NDIS_WLAN_BSSID, Ssid);
        PutU32(out, ssidAt, ssidLength);
        PutBytes(out, ssidAt + 4, ssid, ssidLength);
        PutU32(out, at + offsetof(NDIS_WLAN_BSSID, Privacy), privacy != 0 ? 1 : 0);
        PutU32(out, at + offsetof(NDIS_WLAN_BSSID, Rssi),
               static_cast<DWORD>(RM415BSignalToDBm(signal)));
        PutU32(out, at + offsetof(NDIS_WLAN_BSSID, NetworkTypeInUse), 1);  // DS
        const std::size_t config = at + offsetof(NDIS_WLAN_BSSID, Configuration);
        // The configuration's own length is 32; the beacon period goes at +4 and the channel's
        // frequency in kHz at +12.
        PutU32(out, config, 32);
        PutU32(out, config + 4, beacon);
        PutU32(out, config + 12, ChannelToFrequencyKHz(channel));
        PutU32(out, at + offsetof(NDIS_WLAN_BSSID, InfrastructureMode),
               bssType == kEntryAdHoc ? 0 : 1);
        PutBytes(out, at + offsetof(NDIS_WLAN_BSSID, SupportedRates), kScanRates,
                 sizeof kScanRates);
        ++list.count;
    }
    return list;
}

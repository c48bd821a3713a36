// The RM-415B records and codings: scan entries turned into plain BSSID records (signal clamp,
// channel frequency, ad hoc flag), the device record and version decoding, rate codes and the
// regulatory domains' channels.
#include <gtest/gtest.h>

#include <vector>

#include "adapter/ndis_wlan.h"
#include "models/rm415b/rm415b_records.h"
#include "platform/le_bytes.h"

namespace {

// Builds one raw scan entry. It holds the channel at 0, SSID bytes from 1 with their length at 33,
// and a BSSID at 34 whose last byte is the channel. It also holds the signal at 40, byte 41 set to
// 1, 0x64 at 43 and the BSS type at 45.
std::vector<BYTE> Entry(BYTE channel, const std::string& ssid, BYTE signal, BYTE bssType) {
    std::vector<BYTE> e(kRM415BScanEntrySize, 0);
    e[0] = channel;
    std::copy(ssid.begin(), ssid.end(), e.begin() + 1);
    e[33] = static_cast<BYTE>(ssid.size());
    const BYTE bssid[6] = {0x00, 0x11, 0x22, 0x33, 0x44, channel};
    std::copy(bssid, bssid + 6, e.begin() + 34);
    e[40] = signal;
    e[41] = 1;
    e[43] = 0x64;
    e[45] = bssType;
    return e;
}

DWORD U32At(const std::vector<BYTE>& bytes, std::size_t offset) {
    DWORD value = 0;
    LEReader(bytes).U32(offset, value);
    return value;
}

// A percentage p maps as p × 19 / 10 − 200 dBm: 50 gives 95 − 200 = −105, 100 gives −10 and 0
// gives −200.
TEST(RM415BRecords, SignalPercentToDBmIsClamped) {
    EXPECT_EQ(RM415BSignalToDBm(0xF0), -200);  // negative byte counts as 0 %
    EXPECT_EQ(RM415BSignalToDBm(120), -10);    // above 100 % counts as 100 %
    EXPECT_EQ(RM415BSignalToDBm(100), -10);
    EXPECT_EQ(RM415BSignalToDBm(50), -105);
    EXPECT_EQ(RM415BSignalToDBm(0), -200);
}

TEST(RM415BRecords, ScanEntriesBecomePlainBSSIDRecords) {
    std::vector<BYTE> answer = Entry(14, "Lab", 120, 1);
    const std::vector<BYTE> second = Entry(6, "Office", 0xF0, 0);
    answer.insert(answer.end(), second.begin(), second.end());
    // The 20 trailing bytes fall short of a whole entry, so the count stays 2.
    answer.resize(answer.size() + 20, 0xEE);  // a partial entry is not read

    const RM415BScanList list = ConvertRM415BScanResults(answer);
    ASSERT_EQ(list.count, 2u);
    ASSERT_EQ(list.records.size(), 2 * sizeof(NDIS_WLAN_BSSID));
    const auto& r = list.records;
    EXPECT_EQ(U32At(r, 0), 104u);
    EXPECT_EQ(r[4 + 5], 14);
    EXPECT_EQ(U32At(r, offsetof(NDIS_WLAN_BSSID, Ssid)), 3u);
    EXPECT_EQ(std::string(r.begin() + 16, r.begin() + 19), "Lab");
    EXPECT_EQ(U32At(r, offsetof(NDIS_WLAN_BSSID, Privacy)), 1u);
    // Signal 120 is capped to −10 dBm. In the second entry, 0xF0 counts as 0 % and gives −200.
    EXPECT_EQ(static_cast<LONG>(U32At(r, offsetof(NDIS_WLAN_BSSID, Rssi))), -10);
    EXPECT_EQ(U32At(r, offsetof(NDIS_WLAN_BSSID, NetworkTypeInUse)), 1u);
    // Byte 43 appears as 100 at Configuration + 4. Channel 14 becomes 2484000 kHz and channel 6
    // becomes 2437000. BSS type 1 gives infrastructure mode 0 and type 0 gives 1.
    EXPECT_EQ(U32At(r, offsetof(NDIS_WLAN_BSSID, Configuration)), 32u);
    EXPECT_EQ(U32At(r, offsetof(NDIS_WLAN_BSSID, Configuration) + 4), 100u);
    EXPECT_EQ(U32At(r, offsetof(NDIS_WLAN_BSSID, Configuration) + 12), 2484000u);
    EXPECT_EQ(U32At(r, offsetof(NDIS_WLAN_BSSID, InfrastructureMode)), 0u);  // ad hoc
    EXPECT_EQ(std::vector<BYTE>(r.begin() + 96, r.begin() + 104),
              (std::vector<BYTE>{0x82, 0x84, 0x0B, 0x16, 0, 0, 0, 0}));
    const std::size_t b = sizeof(NDIS_WLAN_BSSID);
    EXPECT_EQ(static_cast<LONG>(U32At(r, b + offsetof(NDIS_WLAN_BSSID, Rssi))), -200);
    EXPECT_EQ(U32At(r, b + offsetof(NDIS_WLAN_BSSID, Configuration) + 12), 2437000u);
    EXPECT_EQ(U32At(r, b + offsetof(NDIS_WLAN_BSSID, InfrastructureMode)), 1u);
}

TEST(RM415BRecords, OversizedSSIDLengthIsCutAt32) {
    std::vector<BYTE> entry = Entry(1, "", 50, 0);
    // An SSID length of 200 is cut to the 32-byte field.
    entry[33] = 200;
    const RM415BScanList list = ConvertRM415BScanResults(entry);
    ASSERT_EQ(list.count, 1u);
    EXPECT_EQ(U32At(list.records, offsetof(NDIS_WLAN_BSSID, Ssid)), 32u);
}

TEST(RM415BRecords, AtMostThirtyEntries) {
    std::vector<BYTE> answer;
    // Of 32 whole entries, only the first 30 are converted.
    for (int i = 0; i < 32; ++i) {
        const auto e = Entry(1, "x", 50, 0);
        answer.insert(answer.end(), e.begin(), e.end());
    }
    EXPECT_EQ(ConvertRM415BScanResults(answer).count, 30u);
}

TEST(RM415BRecords, ShortAnswersAreRefused) {
    RM415BConfigRecord record;
    // The device record needs at least 55 bytes, and an SSID length of 40 is cut to 32.
    EXPECT_FALSE(DecodeRM415BConfig(std::vector<BYTE>(54, 0), record));
    std::vector<BYTE> full(55, 0);
    full[34] = 40;  // an SSID length beyond the field
    ASSERT_TRUE(DecodeRM415BConfig(full, record));
    EXPECT_EQ(record.SSID().size(), 32u);
    std::string version;
    EXPECT_FALSE(DecodeRM415BVersion(std::vector<BYTE>(12, 0), version));
    // The version answer needs at least 13 bytes. Its parts are 16-bit little-endian values at 5,
    // 7, 9 and 11, so 0x2C, 0x01 reads as 300.
    const std::vector<BYTE> v = {0, 0, 0, 0, 0, 1, 0, 2, 0, 0x2C, 0x01, 4, 0};
    ASSERT_TRUE(DecodeRM415BVersion(v, version));
    EXPECT_EQ(version, "1.2.300.4");
}

TEST(RM415BRecords, RateCodingsBothWays) {
    struct Row {
        BYTE rate;
        BYTE code;
        DWORD param;
        BYTE paramReadsAs;
    };
    // Rates 2, 4, 11 and 22 code as 0 to 3, and rate 0 codes as 4. The param equals the code, and
    // param 4 reads back as rate 0.
    const Row rows[] = {{0, 4, 4, 0}, {2, 0, 0, 2}, {4, 1, 1, 4}, {11, 2, 2, 11}, {22, 3, 3, 22}};
    for (const Row& row : rows) {
        BYTE code = 99;
        EXPECT_TRUE(RM415BRateCodeOfRate(row.rate, code));
        EXPECT_EQ(code, row.code);
        EXPECT_EQ(RM415BRateParamOfRate(row.rate), row.param);
        EXPECT_EQ(RM415BRateOfParam(row.param), row.paramReadsAs);
    }
    // Rate 108 has no code: the call fails and leaves code unchanged, while its param falls back
    // to 4. Codes 4 and 3 both read as 22, and code 5 reads as 0.
    BYTE code = 7;
    EXPECT_FALSE(RM415BRateCodeOfRate(108, code));
    EXPECT_EQ(code, 7);
    EXPECT_EQ(RM415BRateParamOfRate(108), 4u);
    EXPECT_EQ(RM415BRateOfCode(4), 22);
    EXPECT_EQ(RM415BRateOfCode(3), 22);
    EXPECT_EQ(RM415BRateOfCode(5), 0);
}

TEST(RM415BRecords, DomainChannels) {
    std::vector<BYTE> channels;
    ASSERT_TRUE(RM415BDomainChannels(0x40, channels));
    EXPECT_EQ(channels, std::vector<BYTE>{14});
    ASSERT_TRUE(RM415BDomainChannels(0x50, channels));
    EXPECT_EQ(channels, (std::vector<BYTE>{3, 4, 5, 6, 7, 8, 9}));
    ASSERT_TRUE(RM415BDomainChannels(0x32, channels));
    EXPECT_EQ(channels, (std::vector<BYTE>{10, 11, 12, 13}));
    // An unknown domain fails and leaves the vector empty.
    EXPECT_FALSE(RM415BDomainChannels(0x99, channels));
    EXPECT_TRUE(channels.empty());
}

}  // namespace

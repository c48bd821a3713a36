// The KA-410 vendor records against byte layouts written out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "models/ka410/ka410_records.h"
#include "platform/le_bytes.h"

namespace {

// Reads a little-endian 32-bit word. A read past the end fails the expectation, names the offset
// and returns 0.
DWORD U32At(const std::vector<BYTE>& bytes, std::size_t offset) {
    DWORD value = 0;
    EXPECT_TRUE(LEReader(bytes).U32(offset, value)) << offset;
    return value;
}

KA410ConfigRecord SampleRecord() {
    KA410ConfigRecord r;
    r.dwVersion = 4;
    r.strCardId = "0f8fad5b-d9cb-469f-a165-70867728950e";
    r.aucSSID = {'l', 'a', 'b'};
    r.dwBssType = 2;
    r.dwPowerMode = 1;
    r.dwPrivacy = 1;
    r.dwDefaultKey = 3;
    r.aaucKey[0].fill(0xA0);
    r.aaucKey[4].fill(0xA4);
    r.adwKeyLength = {5, 0, 0, 13, 16};
    r.dwTxPowerLevel = 3;
    r.ucQoS = 1;
    // The high half holds the frequency and the low half the band: 2484 is 0x09B4, so the word is
    // 0x09B40003.
    r.dwAdHocChannel = (2484u << 16) | 3;
    r.dwBandMask = 0x0D;
    r.dwPreamble = 2;
    r.dwWPAInUse = 1;
    r.dwAuthentication = 5;
    r.dwCipher = 3;
    return r;
}

}  // namespace

// Key slots are 16 bytes from offset 96, so slot 4 starts at 96+64. The five key lengths sit at
// 176 to 195. The QoS flag is a single byte at 344, with the byte after it left zero.
TEST(KA410ConfigRecord, FieldsLandAtTheirOffsets) {
    const std::vector<BYTE> bytes = EncodeKA410ConfigRecord(SampleRecord());
    ASSERT_EQ(bytes.size(), 452u);
    struct {
        std::size_t offset;
        DWORD value;
    } const words[] = {
        {0, 4},   {76, 3},   {80, 2},   {84, 1},  {88, 1},  {92, 3},           {176, 5},
        {180, 0}, {188, 13}, {192, 16}, {336, 2}, {340, 3}, {348, 0x09B40003}, {352, 0x0D},
        {356, 2}, {440, 1},  {444, 5},  {448, 3},
    };
    for (const auto& w : words)
        EXPECT_EQ(U32At(bytes, w.offset), w.value) << "offset " << w.offset;
    // The identifier fills bytes 4 to 39, with its NUL at 40, and the SSID starts at 41. Its
    // length, 3 here, is the word at 76.
    EXPECT_EQ(std::memcmp(&bytes[4], "0f8fad5b-d9cb-469f-a165-70867728950e", 36), 0);
    EXPECT_EQ(bytes[40], 0);  // the identifier's NUL
    EXPECT_EQ(std::memcmp(&bytes[41], "lab", 3), 0);
    EXPECT_EQ(bytes[44], 0);
    EXPECT_EQ(bytes[96], 0xA0);
    EXPECT_EQ(bytes[96 + 15], 0xA0);
    EXPECT_EQ(bytes[96 + 16], 0);
    EXPECT_EQ(bytes[96 + 64], 0xA4);
    EXPECT_EQ(bytes[344], 1);
    EXPECT_EQ(bytes[345], 0);
    // Reserved stretches stay zero.
    for (std::size_t i = 196; i < 336; ++i)
        ASSERT_EQ(bytes[i], 0) << i;
    for (std::size_t i = 360; i < 440; ++i)
        ASSERT_EQ(bytes[i], 0) << i;
}

// The 50-character identifier keeps 36 characters plus its NUL. The 40-byte SSID keeps 32 bytes,
// at 41 to 72, and its length word says 32.
TEST(KA410ConfigRecord, OverlongIdentifierAndSSIDAreCutToTheirFields) {
    KA410ConfigRecord r;
    r.strCardId = std::string(50, 'x');
    r.aucSSID.assign(40, 'S');
    const std::vector<BYTE> bytes = EncodeKA410ConfigRecord(r);
    EXPECT_EQ(bytes[39], 'x');
    EXPECT_EQ(bytes[40], 0);  // the NUL always fits
    EXPECT_EQ(bytes[41 + 31], 'S');
    EXPECT_EQ(bytes[73], 0);
    EXPECT_EQ(U32At(bytes, 76), 32u);
}

// A received identifier field without its NUL reads as the 36 characters a record can carry, so the
// decoded record encodes back to the same bytes.
TEST(KA410ConfigRecord, UnterminatedIdentifierDecodesTo36Characters) {
    std::vector<BYTE> bytes = EncodeKA410ConfigRecord(SampleRecord());
    // Overwrites the NUL at 40 as well, so the identifier field has no terminator.
    std::fill(bytes.begin() + 4, bytes.begin() + 41, 'A');
    KA410ConfigRecord out;
    ASSERT_TRUE(DecodeKA410ConfigRecord(bytes, out));
    EXPECT_EQ(out.strCardId, std::string(36, 'A'));
    KA410ConfigRecord again;
    ASSERT_TRUE(DecodeKA410ConfigRecord(EncodeKA410ConfigRecord(out), again));
    EXPECT_EQ(again.strCardId, out.strCardId);
}

// A 440-byte record still decodes, with the last three words (WPA in use, authentication, cipher)
// reading as 0, while 439 bytes is refused.
TEST(KA410ConfigRecord, DecodesBothVersionsAndRefusesShortRecords) {
    const std::vector<BYTE> full = EncodeKA410ConfigRecord(SampleRecord());
    KA410ConfigRecord out;
    ASSERT_TRUE(DecodeKA410ConfigRecord(full, out));
    EXPECT_EQ(out.strCardId, SampleRecord().strCardId);
    EXPECT_EQ(out.aucSSID, (std::vector<BYTE>{'l', 'a', 'b'}));
    EXPECT_EQ(out.adwKeyLength[3], 13u);
    EXPECT_EQ(out.dwAdHocChannel, 0x09B40003u);
    EXPECT_EQ(out.dwCipher, 3u);

    const std::vector<BYTE> v3(full.begin(), full.begin() + 440);
    ASSERT_TRUE(DecodeKA410ConfigRecord(v3, out));
    EXPECT_EQ(out.dwPreamble, 2u);
    EXPECT_EQ(out.dwWPAInUse, 0u);
    EXPECT_EQ(out.dwCipher, 0u);

    const std::vector<BYTE> cut(full.begin(), full.begin() + 439);
    EXPECT_FALSE(DecodeKA410ConfigRecord(cut, out));

    DWORD version = 0;
    EXPECT_TRUE(DecodeKA410ConfigVersion(full, version));
    EXPECT_EQ(version, 4u);
    // The version needs four bytes, so three bytes fail.
    EXPECT_FALSE(DecodeKA410ConfigVersion(std::vector<BYTE>{4, 0, 0}, version));
}

TEST(KA410StatusBlock, ReadsTheFieldsAtTheirOffsets) {
    std::vector<BYTE> bytes(272, 0);
    PutU32(bytes, 92, 54);
    PutU32(bytes, 96, 60);
    PutU32(bytes, 124, 5);
    // The channel word packs flags in the high 16 bits and MHz in the low 16 bits. The domain 0x10
    // comes from bits 16 and up of the word at 220.
    PutU32(bytes, 132, (0x0C00u << 16) | 2437);
    PutU32(bytes, 140, 1);
    PutU32(bytes, 144, 2);
    const BYTE bssid[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    PutBytes(bytes, 148, bssid, 6);
    PutBytes(bytes, 154, "corp-net", 9);
    PutU32(bytes, 188, 1);
    PutU32(bytes, 192, 0);
    PutU32(bytes, 220, 0x00100000);
    PutU32(bytes, 260, 0x0D);
    KA410StatusBlock block;
    ASSERT_TRUE(DecodeKA410StatusBlock(bytes, block));
    EXPECT_EQ(block.dwTxRate, 54u);
    EXPECT_EQ(block.dwRawSignal, 60u);
    EXPECT_EQ(block.dwSecondRate, 5u);
    EXPECT_EQ(block.ChannelMHz(), 2437);
    EXPECT_EQ(block.ChannelFlags(), 0x0C00);
    EXPECT_EQ(block.dwConnected, 1u);
    EXPECT_EQ(block.dwPowerMode, 2u);
    EXPECT_EQ(block.aucBSSID[5], 0x55);
    EXPECT_EQ(block.strSSID, "corp-net");
    EXPECT_EQ(block.dwPrivacy, 1u);
    EXPECT_EQ(block.RegulatoryDomain(), 0x10);
    EXPECT_EQ(block.dwSupportedBands, 0x0Du);
}

TEST(KA410StatusBlock, SSIDWithoutTerminatorStopsAt32AndShortBlocksFail) {
    std::vector<BYTE> bytes(272, 0);
    // 34 bytes of 'Z' with no NUL are cut to the 32 an SSID can hold.
    std::memset(&bytes[154], 'Z', 34);
    KA410StatusBlock block;
    ASSERT_TRUE(DecodeKA410StatusBlock(bytes, block));
    EXPECT_EQ(block.strSSID, std::string(32, 'Z'));
    // One byte short of 272 is refused.
    bytes.resize(271);
    EXPECT_FALSE(DecodeKA410StatusBlock(bytes, block));
}

TEST(KA410StatisticsBlock, ReadsTwentyOne64BitCounters) {
    std::vector<BYTE> bytes(168, 0);
    // The two words at 32 and 36 form one little-endian 64-bit counter, 0x1_89ABCDEF, which is
    // index 4 (kKA410TxBytes). Offset 160 is the last of the 21 counters.
    PutU32(bytes, 32, 0x89ABCDEF);
    PutU32(bytes, 36, 0x1);
    PutU32(bytes, 160, 7);
    KA410StatisticsBlock block;
    ASSERT_TRUE(DecodeKA410StatisticsBlock(bytes, block));
    EXPECT_EQ(block.At(kKA410TxBytes), 0x189ABCDEFull);
    EXPECT_EQ(block.At(kKA410TxFailedOther), 7u);
    bytes.resize(167);
    EXPECT_FALSE(DecodeKA410StatisticsBlock(bytes, block));
}

TEST(KA410BandList, DecodesWholeEntriesOnly) {
    // Two 72-byte entries plus 30 spare bytes. Each entry has its BSSID at 0 and its channel word
    // at 56, and the trailing partial entry is ignored.
    std::vector<BYTE> bytes(72 * 2 + 30, 0);
    const BYTE first[6] = {0x00, 0x0A, 0, 0, 0, 1};
    const BYTE second[6] = {0x00, 0x0B, 0, 0, 0, 2};
    PutBytes(bytes, 0, first, 6);
    PutU32(bytes, 56, (0x0400u << 16) | 2412);
    PutBytes(bytes, 72, second, 6);
    PutU32(bytes, 72 + 56, (0x0100u << 16) | 5180);
    const auto entries = DecodeKA410BandList(bytes);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].aucBSSID[1], 0x0A);
    EXPECT_EQ(entries[0].MHz(), 2412);
    EXPECT_EQ(entries[0].Flags(), 0x0400);
    EXPECT_EQ(entries[1].aucBSSID[5], 2);
    EXPECT_EQ(entries[1].MHz(), 5180);
    // Fewer than 72 bytes hold no whole entry, so the list comes back empty.
    EXPECT_TRUE(DecodeKA410BandList(std::vector<BYTE>(71, 0)).empty());
}

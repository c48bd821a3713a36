// The TI-family records: channel lists and the domains they stand for, the tally block, the item
// interface records, and the value codings both TI models share.
#include <gtest/gtest.h>

#include <vector>

#include "models/channel_frequency.h"
#include "models/ti/ti_records.h"
#include "platform/le_bytes.h"

namespace {

// Packs each frequency in kHz as a 32-bit word at offset 4 * i, the layout DecodeTIChannelList
// reads.
std::vector<BYTE> FrequencyList(std::vector<DWORD> kHz) {
    std::vector<BYTE> bytes;
    for (std::size_t i = 0; i < kHz.size(); ++i)
        PutU32(bytes, 4 * i, kHz[i]);
    return bytes;
}

std::vector<DWORD> Channels(int first, int last) {
    std::vector<DWORD> kHz;
    for (int c = first; c <= last; ++c)
        kHz.push_back(c == 14 ? 2484000 : 2407000 + 5000 * static_cast<DWORD>(c));
    return kHz;
}

struct DomainCase {
    int first;
    int last;
    std::optional<WORD> domain;
};

TEST(TIRecords, ChannelListGivesTheRegulatoryDomain) {
    // Each channel range must decode fully and its mask must name the expected domain; ranges not
    // in the table, such as 1 to 12 or 2 to 11, give none.
    const DomainCase cases[] = {
        {1, 11, 0x10},  {1, 13, 0x30},         {1, 14, 0x41},         {10, 11, 0x31},
        {10, 13, 0x32}, {1, 12, std::nullopt}, {2, 11, std::nullopt},
    };
    for (const DomainCase& c : cases) {
        const auto list = DecodeTIChannelList(FrequencyList(Channels(c.first, c.last)));
        ASSERT_TRUE(list.has_value()) << c.first << "-" << c.last;
        EXPECT_EQ(list->channels.size(), static_cast<std::size_t>(c.last - c.first + 1));
        EXPECT_EQ(list->channels.front(), c.first);
        EXPECT_EQ(TIDomainOfChannelMask(list->mask), c.domain) << c.first << "-" << c.last;
    }
}

TEST(TIRecords, ChannelListSkipsUnknownFrequenciesAndRefusesBadSizes) {
    // 123 kHz matches no channel and is dropped; channels 1 and 11 set mask bits 0 and 10, 0x001 |
    // 0x400 = 0x401.
    const auto list = DecodeTIChannelList(FrequencyList({2412000, 123, 2462000}));
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(list->channels, (std::vector<BYTE>{1, 11}));
    EXPECT_EQ(list->mask, 0x401u);
    // An empty list, 6 bytes that are not whole words, and 132 bytes are all refused.
    EXPECT_FALSE(DecodeTIChannelList({}).has_value());
    EXPECT_FALSE(DecodeTIChannelList(std::vector<BYTE>(6, 0)).has_value());
    EXPECT_FALSE(DecodeTIChannelList(std::vector<BYTE>(132, 0)).has_value());
    // A 5 GHz channel above 32 has no mask bit and no domain.
    const auto high = DecodeTIChannelList(FrequencyList({5200000}));
    ASSERT_TRUE(high.has_value());
    // 5200000 kHz decodes to channel 40.
    EXPECT_EQ(high->channels, (std::vector<BYTE>{40}));
    EXPECT_EQ(high->mask, 0u);
}

TEST(TIRecords, TallyBlockIsExactly176Bytes) {
    // The block is accepted at exactly kTITallySize bytes, and At reads a 32-bit word at a byte
    // offset.
    std::vector<BYTE> bytes(kTITallySize, 0);
    PutU32(bytes, kTITallyTxBytes, 0x11223344);
    PutU32(bytes, kTITallyRxBytes, 0x55667788);
    TITallyBlock block;
    ASSERT_TRUE(DecodeTITallyBlock(bytes, block));
    EXPECT_EQ(block.At(kTITallyTxBytes), 0x11223344u);
    EXPECT_EQ(block.At(kTITallyRxBytes), 0x55667788u);
    EXPECT_EQ(block.At(kTITallySize - 2), 0u);  // past the end reads nothing
    EXPECT_FALSE(DecodeTITallyBlock(std::vector<BYTE>(175, 0), block));
    EXPECT_FALSE(DecodeTITallyBlock(std::vector<BYTE>(177, 0), block));
}

TEST(TIRecords, ItemRecords) {
    // The query has a fixed size; only these three bytes are checked for the SSID item.
    const std::vector<BYTE> query = EncodeTIItemQuery(kTIItemSSID);
    ASSERT_EQ(query.size(), kTIItemQuerySize);
    EXPECT_EQ(query[0], 0xFB);
    EXPECT_EQ(query[2], 0x41);
    EXPECT_EQ(query[3], 0xFD);

    std::vector<BYTE> answer(kTIItemQuerySize, 0);
    // The answer starts with the data length, 8; the data from byte 4 is the SSID item, its length
    // 6 and then "Office", 2 + 6 = 8 bytes.
    PutU16(answer, 0, 8);
    PutU16(answer, 4, 6);
    PutBytes(answer, 6, "Office", 6);
    const auto data = DecodeTIItemAnswer(answer);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(data->size(), 8u);
    EXPECT_EQ(DecodeTISSIDItem(*data), "Office");
    // An announced length past the answer, a zero length, an SSID over 32 or past its data.
    PutU16(answer, 0, 501);
    EXPECT_FALSE(DecodeTIItemAnswer(answer).has_value());
    PutU16(answer, 0, 0);
    EXPECT_FALSE(DecodeTIItemAnswer(answer).has_value());
    // An SSID item is a 16-bit length and then the text: 33 is over the 32 allowed, and 5 claims
    // more than the one byte that follows.
    std::vector<BYTE> ssid = {33, 0};
    ssid.resize(40, 'x');
    EXPECT_FALSE(DecodeTISSIDItem(ssid).has_value());
    EXPECT_FALSE(DecodeTISSIDItem(std::vector<BYTE>{5, 0, 'a'}).has_value());

    // The set record holds the item code at 0, a status word at 4 (writing 1 there makes
    // TIItemSetSucceeded report failure), the value size 2 at 8 and the value from 12, low byte
    // first: 0x0900 gives 0x00, 0x09.
    std::vector<BYTE> set = EncodeTIItemSet(kTIItemFragmentation, 0x0900, 2);
    ASSERT_EQ(set.size(), kTIItemSetSize);
    DWORD word = 0;
    LEReader(set).U32(0, word);
    EXPECT_EQ(word, kTIItemFragmentation);
    LEReader(set).U32(8, word);
    EXPECT_EQ(word, 2u);
    EXPECT_EQ(set[12], 0x00);
    EXPECT_EQ(set[13], 0x09);
    EXPECT_TRUE(TIItemSetSucceeded(set));
    PutU32(set, 4, 1);
    EXPECT_FALSE(TIItemSetSucceeded(set));
}

TEST(TIRecords, Codings) {
    // Channel 0 gives 5000000 and 36 gives 5000000 + 5000 * 36 = 5180000; 200 and 237 give 0,
    // while 240 gives 4920000, below 5 GHz.
    EXPECT_EQ(ChannelToFrequencyKHz(1), 2412000u);
    EXPECT_EQ(ChannelToFrequencyKHz(13), 2472000u);
    EXPECT_EQ(ChannelToFrequencyKHz(14), 2484000u);
    EXPECT_EQ(ChannelToFrequencyKHz(0), 5000000u);
    EXPECT_EQ(ChannelToFrequencyKHz(36), 5180000u);
    EXPECT_EQ(ChannelToFrequencyKHz(200), 0u);
    EXPECT_EQ(ChannelToFrequencyKHz(237), 0u);
    EXPECT_EQ(ChannelToFrequencyKHz(240), 4920000u);
    EXPECT_EQ(TIFirmwareText(0x04010203), "1.2.3.4");
    // The four rates survive the round trip through their bits; 108 has no bits, and the all-rates
    // bits give rate 0.
    for (BYTE rate : {2, 4, 11, 22})
        EXPECT_EQ(TIRateOfRateBits(TIRateBitsOfRate(rate)), rate);
    EXPECT_EQ(TIRateBitsOfRate(108), 0u);
    EXPECT_EQ(TIRateOfRateBits(kTIAllRatesBits), 0);
}

}  // namespace

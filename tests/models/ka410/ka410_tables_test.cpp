// KA-410 band bits, channel flags, regulatory channel lists and value mappings.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "adapter/radio_conversions.h"
#include "models/ka410/ka410_tables.h"

using Channels = std::vector<BYTE>;

TEST(KA410Tables, BandBitsBothWays) {
    struct {
        DWORD netBand;
        DWORD desired;
    } const cases[] = {
        {0x00, 0x00}, {0x01, 0x08}, {0x04, 0x02}, {0x08, 0x04},
        {0x02, 0x10}, {0x10, 0x40}, {0x0C, 0x06}, {0x1F, 0x5E},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NetBandToDesired(c.netBand), c.desired) << c.netBand;
        EXPECT_EQ(DesiredToNetBand(c.desired), c.netBand) << c.desired;
    }
    // Bits outside the table are dropped either way.
    EXPECT_EQ(NetBandToDesired(0x20), 0u);
    EXPECT_EQ(DesiredToNetBand(0x01 | 0x20 | 0x80), 0u);
}

TEST(KA410Tables, ChannelFlagsGiveTheNetworkTypeInUse) {
    struct {
        DWORD word;
        DWORD version;
        DWORD types;
    } const cases[] = {
        {0x0A00096C, 3, kNetType11b},
        {0x0C00096C, 3, kNetType11g | kNetType11gTurbo},  // both g rows share the mask
        {0x14001644, 3, kNetType11a},
        {0x15001644, 3, kNetType11a | kNetType11aTurbo},
        {0x0080096C, 3, 0},                               // flags outside 0x1F00 count for nothing
        {0x1200096C, 4, kNetType11b},                     // translated to 0x0A00
        {0x1400096C, 4, kNetType11g | kNetType11gTurbo},  // 0x0C00
        {0x24001644, 4, kNetType11a},                     // 0x1400
        {0x25001644, 4, kNetType11a | kNetType11aTurbo},  // 0x1500
        {0x0A00096C, 4, 0},                               // not a version 4 coding
    };
    for (const auto& c : cases)
        EXPECT_EQ(NetworkTypeOfChannelWord(c.word, c.version), c.types) << std::hex << c.word;
    EXPECT_EQ(TranslateV4ChannelFlags(0x3700), 0x1F00);
    EXPECT_EQ(TranslateV4ChannelFlags(0x3701), 0);
}

TEST(KA410Tables, RegulatoryDomain0x10ListsBGAThenTurbo) {
    const Channels b = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    Channels expected = b;
    expected.insert(expected.end(), b.begin(), b.end());
    const Channels a = {36, 40, 44, 48, 52, 56, 60, 64, 149, 153, 157, 161, 165};
    expected.insert(expected.end(), a.begin(), a.end());
    const Channels turbo = {42, 50, 54, 58, 152, 156, 160};
    expected.insert(expected.end(), turbo.begin(), turbo.end());
    EXPECT_EQ(KA410ChannelList(0x10), expected);
}

TEST(KA410Tables, ChannelNumberingRules) {
    // 2.4 GHz: 2484 alone is channel 14.
    EXPECT_EQ(KA410Channels24(0x00), (Channels{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
    // 0xD50: the second range lies outside 2412-2484 and ends the list.
    EXPECT_EQ(KA410Channels24(0x49), (Channels{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
    EXPECT_EQ(KA410Channels24(0x32), (Channels{10, 11, 12, 13}));
    EXPECT_EQ(KA410Channels24(0x07), (Channels{5, 6, 7}));
    // 0x240: the 4.9 GHz range is skipped, the others sorted.
    EXPECT_EQ(KA410Channels5(0x43), (Channels{8, 12, 16, 34, 38, 42, 46}));
    // 0x198 has no 5 GHz table.
    EXPECT_TRUE(KA410Channels5(0x03).empty());
    // Turbo 0x1FF: overlapping ranges list each channel once.
    const Channels turbo = KA410ChannelsTurbo(0x00);
    EXPECT_EQ(turbo.front(), 26);
    EXPECT_EQ(turbo.back(), 134);
    EXPECT_TRUE(std::is_sorted(turbo.begin(), turbo.end()));
    EXPECT_EQ(std::adjacent_find(turbo.begin(), turbo.end()), turbo.end());
    EXPECT_EQ(turbo.size(), 28u);  // 26..134 every 4; the second range adds none
}

TEST(KA410Tables, UnknownDomainsHaveNoChannels) {
    EXPECT_TRUE(KA410ChannelList(0x51).empty());
    EXPECT_TRUE(KA410ChannelList(0x1000).empty());
    // 0x60-0x67 name tables of their own code, which hold no ranges.
    EXPECT_TRUE(KA410ChannelList(0x63).empty());
    ASSERT_NE(FindKA410RegulatoryPair(0x67), nullptr);
}

TEST(KA410Tables, ValueMappings) {
    struct {
        int txPower;
        DWORD level;
        int readBack;
    } const power[] = {
        {100, 0, 100}, {71, 0, 100}, {70, 1, 50}, {36, 1, 50}, {35, 2, 25}, {18, 2, 25},
        {17, 3, 12},   {10, 3, 12},  {9, 3, 12},  {8, 4, 6},   {0, 4, 6},
    };
    for (const auto& p : power) {
        EXPECT_EQ(TxPowerLevel(p.txPower), p.level) << p.txPower;
        EXPECT_EQ(TxPowerOfLevel(p.level), p.readBack) << p.level;
    }
    EXPECT_EQ(TxPowerOfLevel(5), -1);

    EXPECT_EQ(SleepModeOfPowerMode(1), 1u);
    EXPECT_EQ(SleepModeOfPowerMode(2), 2u);
    EXPECT_EQ(SleepModeOfPowerMode(3), 0u);
    EXPECT_EQ(PowerModeOfSleepMode(7), 0);

    EXPECT_EQ(AdHocBandCode(0x02), 0u);
    EXPECT_EQ(AdHocBandCode(0x04), 3u);
    EXPECT_EQ(AdHocBandCode(0x08), 1u);
    EXPECT_EQ(AdHocBandCode(0x10), 2u);
    EXPECT_EQ(AdHocBandCode(0x40), 0u);
    for (DWORD band = 0; band < 4; ++band)
        EXPECT_EQ(AdHocBandCode(AdHocTypeOfBand(band)), band);
    EXPECT_EQ(AdHocTypeOfBand(4), 0);

    EXPECT_EQ(KA410ChannelToKHz(14, 0x04), 2484000u);
    EXPECT_EQ(KA410ChannelToKHz(6, 0x02), 2437000u);
    EXPECT_EQ(KA410ChannelToKHz(36, 0x08), 5180000u);
    EXPECT_EQ(KA410ChannelToKHz(42, 0x10), 0u);

    EXPECT_EQ(RateOfMbps(5), 11);
    EXPECT_EQ(RateOfMbps(54), 108);
    EXPECT_EQ(RateOfMbps(1), 2);
}

TEST(ModelConversions, SignalFromRawDriverValues) {
    // The KA-410 reports raw - 95 dBm: raw 100 is clamped to -10 dBm, raw 0 is -95 dBm.
    EXPECT_EQ(ClampRSSI(100 - 95), -10);
    EXPECT_EQ(SignalFromRSSI(100 - 95), 100);
    EXPECT_EQ(ClampRSSI(0 - 95), -95);
    EXPECT_EQ(SignalFromRSSI(0 - 95), 55);
    EXPECT_EQ(ClampRSSI(-9), -10);
    EXPECT_EQ(ClampRSSI(-250), -200);
    EXPECT_EQ(SignalFromRSSI(-200), 0);
    EXPECT_EQ(SignalFromRSSI(-50), 78);
}

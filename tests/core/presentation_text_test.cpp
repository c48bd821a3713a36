// The words users see for adapter values, where a rule decides (ranges, repeats, unknown values);
// the quality, rate and survey texts are covered with netpanelctl's output in tests/tools.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adapter/model_catalogue.h"
#include "adapter/nic_bss_description.h"
#include "core/presentation_text.h"

namespace {

TEST(PresentationTextTest, ChannelListsBecomeSortedRangesWithoutRepeats) {
    struct Case {
        std::vector<BYTE> channels;
        const char* text;
    };
    const Case cases[] = {
        {{}, "none"},
        {{6}, "6"},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, "1-11"},
        {{36, 1, 2, 3, 2, 1}, "1-3, 36"},  // a dual-band driver lists some twice
        {{1, 3, 5}, "1, 3, 5"},
        {{254, 255}, "254-255"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChannelsText(c.channels), c.text);
}

TEST(PresentationTextTest, ValuesOutsideTheirTablesShowTheNumber) {
    EXPECT_EQ(RatesText({}), "none");
    EXPECT_EQ(RatesText({2, 11, 108}), "1, 5.5, 54 Mbps");
    EXPECT_EQ(WirelessModeText(0x06), "802.11b, 802.11g (0x6)");
    EXPECT_EQ(WirelessModeText(0x18), "802.11a (0x18)");  // both 802.11a bits name it once
    EXPECT_EQ(WirelessModeText(0x40), "0x40");
    EXPECT_EQ(NetworkModeText(7), "unknown (7)");
    EXPECT_EQ(WEPStatusText(7), "AES key absent");
    EXPECT_EQ(WEPStatusText(8), "8");
    EXPECT_EQ(AuthModeText(7), "WPA2-PSK");
    EXPECT_EQ(AuthModeText(0xFFFFFFFF), "4294967295");
    EXPECT_EQ(PowerModeText(3), "3");
}

TEST(PresentationTextTest, ModelNamesComeFromTheCatalogue) {
    for (const NICModelInfo& info : kNICModelCatalogue)
        EXPECT_EQ(ModelName(info.nModelType), info.displayName);
    EXPECT_EQ(ModelName(kNICModelRMSerial), "RM serial family");
    EXPECT_EQ(ModelName(0), "unknown");
    EXPECT_EQ(ModelName(42), "unknown");
}

TEST(PresentationTextTest, SurveySecurityAndName) {
    CNICBSSDescription bss;
    EXPECT_EQ(SurveySecurity(bss, true), "");
    bss.Privacy = 1;
    EXPECT_EQ(SurveySecurity(bss, false), "YES");
    EXPECT_EQ(SurveySecurity(bss, true), "WEP");
    bss.m_bWPA = TRUE;
    EXPECT_EQ(SurveySecurity(bss, true), "WPA");
    EXPECT_EQ(SurveySecurity(bss, false), "YES");

    bss.Ssid.SsidLength = 4;
    std::copy_n("Home", 4, bss.Ssid.Ssid);
    EXPECT_EQ(SurveySSID(bss), "Home");
    bss.Ssid.SsidLength = 200;  // a length past the field reads no further than its 32 bytes
    EXPECT_EQ(SurveySSID(bss).size(), 32u);
}

}  // namespace

#include <gtest/gtest.h>

#include <cstring>

#include "adapter/nic_bss_description.h"
#include "ui/bss_row.h"

namespace {

CNICBSSDescription MakeBSS(const char* ssid, DWORD kHz, std::initializer_list<BYTE> rates) {
    CNICBSSDescription bss;
    bss.Ssid.SsidLength = static_cast<ULONG>(std::strlen(ssid));
    std::memcpy(bss.Ssid.Ssid, ssid, bss.Ssid.SsidLength);
    const BYTE mac[6] = {0x00, 0x0F, 0x66, 0xAB, 0x00, 0x01};
    std::memcpy(bss.MacAddress, mac, 6);
    bss.Configuration.DSConfig = kHz;
    bss.InfrastructureMode = Ndis802_11Infrastructure;
    bss.Rssi = -95;
    int i = 0;
    for (BYTE rate : rates)
        bss.SupportedRates[i++] = rate;
    return bss;
}

TEST(SiteSurveyRow, ColumnsOfAnInfrastructureNetwork) {
    CNICBSSDescription bss = MakeBSS("Lobby", 2437000, {2, 4, 11, 22});
    bss.Privacy = 1;
    auto row = BSSRowTexts(bss, true);
    EXPECT_EQ(row[0], QStringLiteral("Lobby"));
    EXPECT_EQ(row[1], QStringLiteral("00:0F:66:AB:00:01"));
    EXPECT_EQ(row[2], QStringLiteral("6"));
    EXPECT_EQ(row[3], QStringLiteral("Infrastructure"));
    EXPECT_EQ(row[4], QStringLiteral("WEP"));
    EXPECT_EQ(row[5], QStringLiteral("55%"));
    EXPECT_EQ(row[6], QStringLiteral("1/2/5.5/11 Mbps"));
    bss.m_bWPA = TRUE;
    EXPECT_EQ(BSSRowTexts(bss, true)[4], QStringLiteral("WPA"));
    EXPECT_EQ(BSSRowTexts(bss, false)[4], QStringLiteral("YES"));
    bss.Privacy = 0;
    EXPECT_TRUE(BSSRowTexts(bss, true)[4].isEmpty());

    bss.InfrastructureMode = Ndis802_11IBSS;
    row = BSSRowTexts(bss, true);
    EXPECT_EQ(row[3], QStringLiteral("Ad-Hoc"));
    EXPECT_TRUE(row[5].isEmpty());
}

TEST(SiteSurveyRow, ABandAndChannelWordInPlaceOfTheFrequencyShowsTheScannedChannel) {
    CNICBSSDescription bss = MakeBSS("Office", (1u << 16) + 11, {2});
    bss.m_ucChannel = 11;
    EXPECT_EQ(BSSRowTexts(bss, true)[2], QStringLiteral("11"));
    bss.m_ucChannel = 0;
    EXPECT_EQ(BSSRowTexts(bss, true)[2], QStringLiteral("0"));
}

}  // namespace

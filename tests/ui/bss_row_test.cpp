/*
 * Tests BSSRowTexts, which turns one scanned network description into the seven texts of a site
 * survey row: SSID, BSSID, channel, mode, security, signal and rates. MakeBSS builds each input
 * with a fixed MAC and an RSSI of -95, so each test changes only the field it checks. The second
 * argument of BSSRowTexts only affects the security column: WPA networks read "WPA" when it is
 * true and "YES" when it is false.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "adapter/nic_bss_description.h"
#include "ui/bss_row.h"

namespace {

// Builds a description from an SSID, a frequency in kHz and rate bytes. SsidLength is the strlen
// of the SSID, and the bytes are copied without a terminator.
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
    // 2437000 kHz appears as channel 6, and an RSSI of -95 as 55%.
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
    // With privacy off, the security column is empty even though the WPA flag is still set.
    bss.Privacy = 0;
    EXPECT_TRUE(BSSRowTexts(bss, true)[4].isEmpty());

    // Ad hoc rows leave the signal column empty.
    bss.InfrastructureMode = Ndis802_11IBSS;
    row = BSSRowTexts(bss, true);
    EXPECT_EQ(row[3], QStringLiteral("Ad-Hoc"));
    EXPECT_TRUE(row[5].isEmpty());
}

// The signal column clamps the scaled RSSI to 0..100 and truncates toward zero.
TEST(SiteSurveyRow, SignalPercentageOfRSSI) {
    // Every row of this table fits (rssi + 200) * 100 / 190, clamped to 0..100. For example, -95
    // gives 105 * 100 / 190 = 55.26, shown as 55%, and -11 gives 99.47, shown as 99%.
    const struct {
        LONG rssi;
        const char* text;
    } cases[] = {{0, "100%"},  {-10, "100%"}, {-11, "99%"}, {-95, "55%"},
                 {-96, "54%"}, {-199, "0%"},  {-200, "0%"}, {-250, "0%"}};
    CNICBSSDescription bss = MakeBSS("Lobby", 2412000, {2});
    for (const auto& c : cases) {
        bss.Rssi = c.rssi;
        EXPECT_EQ(BSSRowTexts(bss, true)[5], QLatin1String(c.text)) << c.rssi;
    }
}

// Rates end at the first zero byte; a 6 Mbit/s byte anywhere means the full 802.11g list; the
// basic-rate bit is ignored.
TEST(SiteSurveyRow, RatesText) {
    // The full list always shows the four b rates and then the OFDM rates in this fixed order,
    // whatever order the bytes had.
    const QString g = QStringLiteral("1/2/5.5/11/6/9/12/18/24/36/48/54 Mbps");
    // Row 1 stops at the zero, so the 12 after it is never seen. Row 2 masks 0x80 off, so 0x82
    // counts as 2. Rows 3 and 4 contain 12 (0x8C masked) and get the g list. Row 5 lists all g
    // rates in scrambled order and still gets the fixed text.
    const struct {
        std::initializer_list<BYTE> rates;
        QString text;
    } cases[] = {
        {{2, 4, 11, 22, 0, 12}, QStringLiteral("1/2/5.5/11 Mbps")},
        {{0x82, 0x84, 0x8B, 0x96}, QStringLiteral("1/2/5.5/11 Mbps")},
        {{2, 4, 11, 22, 12}, g},
        {{0x8C, 2}, g},
        {{2, 4, 11, 22, 36, 48, 72, 96, 108, 18, 24, 12}, g},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BSSRowTexts(MakeBSS("Lobby", 2412000, c.rates), true)[6], c.text);
}

TEST(SiteSurveyRow, ABandAndChannelWordInPlaceOfTheFrequencyShowsTheScannedChannel) {
    // The frequency field holds 65536 + 11 instead of a kHz value. For that form the channel
    // column prints m_ucChannel as it is, 0 included, and does not derive the channel from
    // DSConfig.
    CNICBSSDescription bss = MakeBSS("Office", (1u << 16) + 11, {2});
    bss.m_ucChannel = 11;
    EXPECT_EQ(BSSRowTexts(bss, true)[2], QStringLiteral("11"));
    bss.m_ucChannel = 0;
    EXPECT_EQ(BSSRowTexts(bss, true)[2], QStringLiteral("0"));
}

}  // namespace

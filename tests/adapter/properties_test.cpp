/*
 * Checks the adapter property objects and helpers: signal clamping, resetting and BSSID checks on
 * the dynamic property, the base update methods that only trace, regulatory domain channel masks
 * and names, MAC class and text, SSID text, and driver file version strings. Tests that read trace
 * output install a capture callable with SetTraceCapture and clear it again with an empty one
 * before checking. DriverVersionTest gives each test its own temporary home, so a path such as
 * C:\WINDOWS\... is read from drive_c/windows/... beneath it.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <string>

#include "adapter/driver_file.h"
#include "adapter/mac_address.h"
#include "adapter/ndis_wlan.h"
#include "adapter/nic_dynamic_property.h"
#include "adapter/nic_static_property.h"
#include "adapter/regulatory_domain.h"
#include "platform/file_version.h"
#include "platform/system_paths.h"
#include "platform/trace.h"

namespace {

TEST(PropertiesTest, SetSignalClampsAndZeroesOutsideInfrastructure) {
    CNICDynamicProperty d;
    d.m_dwNetworkMode = Ndis802_11Infrastructure;
    // -5 is above the -10 ceiling and is clamped to it, which gives signal 100; quality 250 is
    // held at 100; TRUE reports that stored values changed.
    EXPECT_TRUE(d.SetSignal(-5, 250));
    EXPECT_EQ(d.m_lRSSI, -10);
    EXPECT_EQ(d.m_ucSignal, 100);
    EXPECT_EQ(d.m_ucLinkQuality, 100);
    // These equal what is now stored, so nothing changes and FALSE comes back.
    EXPECT_FALSE(d.SetSignal(-10, 100));
    EXPECT_TRUE(d.SetNetworkMode(Ndis802_11IBSS));
    // Outside infrastructure mode the RSSI is still stored, but signal and link quality are forced
    // to 0.
    EXPECT_TRUE(d.SetSignal(-50, 60));
    EXPECT_EQ(d.m_lRSSI, -50);
    EXPECT_EQ(d.m_ucSignal, 0);
    EXPECT_EQ(d.m_ucLinkQuality, 0);
    // Mode 3 is refused and the stored mode stays IBSS.
    EXPECT_FALSE(d.SetNetworkMode(3));
    EXPECT_EQ(d.m_dwNetworkMode, Ndis802_11IBSS);
}

TEST(PropertiesTest, ResetRestoresNotConnectedValuesOnly) {
    CNICDynamicProperty d;
    d.m_lRSSI = -40;
    d.m_MediaState = NdisMediaStateConnected;
    d.m_bPrivacyOn = TRUE;
    d.m_strSSID = "Office";
    const BYTE bssid[6] = {0x00, 0x0F, 0x66, 1, 2, 3};
    EXPECT_TRUE(d.SetBSSID(bssid));
    d.m_ucSignal = 80;
    d.m_ucLinkQuality = 70;
    d.m_dwModelWord3 = 9;
    d.m_dwWEPStatus = 0;
    d.m_ucCurrentChannel = 6;
    d.m_ucCurrentTxRate = 108;
    d.m_dwNetworkMode = Ndis802_11Infrastructure;
    d.m_dwAuthenticationMode = 4;
    d.m_dwPowerMode = 2;
    d.m_dwModelWord1 = 5;
    d.Reset();
    // -200 is the RSSI floor, so a reset reads as no signal at all.
    EXPECT_EQ(d.m_lRSSI, -200);
    EXPECT_EQ(d.m_MediaState, NdisMediaStateDisconnected);
    EXPECT_FALSE(d.m_bPrivacyOn);
    EXPECT_TRUE(d.m_strSSID.empty());
    EXPECT_EQ(GetMACClass(d.m_aucBSSID.data()), kMACZero);
    EXPECT_EQ(d.m_ucSignal, 0);
    EXPECT_EQ(d.m_ucLinkQuality, 0);
    EXPECT_EQ(d.m_dwModelWord3, 0u);
    EXPECT_EQ(d.m_dwWEPStatus, 1u);
    // Left alone by the reset.
    EXPECT_EQ(d.m_ucCurrentChannel, 6);
    EXPECT_EQ(d.m_ucCurrentTxRate, 108);
    EXPECT_EQ(d.m_dwNetworkMode, Ndis802_11Infrastructure);
    EXPECT_EQ(d.m_dwAuthenticationMode, 4u);
    EXPECT_EQ(d.m_dwPowerMode, 2u);
    EXPECT_EQ(d.m_dwModelWord1, 5u);

    // A multicast BSSID is refused, so the BSSID zeroed by the reset stays zero.
    const BYTE multicast[6] = {0x01, 0x00, 0x5E, 0, 0, 1};
    EXPECT_FALSE(d.SetBSSID(multicast));
    EXPECT_EQ(GetMACClass(d.m_aucBSSID.data()), kMACZero);
}

TEST(PropertiesTest, BaseUpdatesAreNotSupplied) {
    std::string traced;
    SetTraceCapture([&](std::string_view text) { traced += text; });
    CNICStaticProperty s;
    CNICDynamicProperty d;
    BOOL changed = FALSE;
    // Both base methods return FALSE and trace a message saying a derived class has to supply
    // them.
    EXPECT_FALSE(s.UpdateStaticStatus());
    EXPECT_FALSE(d.UpdateDynamicStatus(&changed));
    // Cleared before the checks because the callable holds a reference to traced.
    SetTraceCapture({});
    EXPECT_NE(traced.find("Inherited UpdateStaticStatus must overwrite this member"),
              std::string::npos);
    EXPECT_NE(traced.find("Inherited UpdateDynamicStatus must overwrite this member"),
              std::string::npos);
    EXPECT_EQ(&s.GetStaticProperty(), &s);
    EXPECT_EQ(&d.GetDynamicProperty(), &d);
}

// What the domains mean for the user, not their table rows: the channels a domain allows, that
// the code's high byte does not matter, that every known domain is named, and how the small
// European domains sit inside the larger ones.
TEST(PropertiesTest, RegulatoryDomains) {
    // Builds a domain's channel list through its mask, in ascending channel order.
    auto channels = [](WORD code) { return ChannelsOfMask(GetChannelMask(code)); };
    auto range = [](BYTE first, BYTE last) {
        std::vector<BYTE> out;
        for (int c = first; c <= last; ++c)
            out.push_back(static_cast<BYTE>(c));
        return out;
    };
    // std::includes needs both ranges sorted, which the ascending lists from channels() are.
    auto within = [](const std::vector<BYTE>& inner, const std::vector<BYTE>& outer) {
        return std::includes(outer.begin(), outer.end(), inner.begin(), inner.end());
    };
    EXPECT_EQ(channels(0x10), range(1, 11));  // North America
    EXPECT_EQ(channels(0x20), channels(0x10));
    EXPECT_EQ(channels(0x30), range(1, 13));              // Europe
    EXPECT_EQ(channels(0x40), range(1, 14));              // Japan has channel 14
    EXPECT_TRUE(within(channels(0x31), channels(0x32)));  // Spain within France
    EXPECT_TRUE(within(channels(0x32), channels(0x30)));  // France within Europe
    EXPECT_NE(channels(0x31), channels(0x30));

    std::string name, description;
    for (WORD code : {0x10, 0x20, 0x30, 0x31, 0x32, 0x40, 0x41, 0x42}) {
        SCOPED_TRACE(code);
        EXPECT_TRUE(GetDomainName(code, name));
        EXPECT_TRUE(GetDomainDescription(code, description));
        EXPECT_FALSE(name.empty());
        EXPECT_FALSE(description.empty());
        // Only the low 8 bits select the domain.
        std::string high;
        // OR-ing 0x5A00 or 0x0100 changes only the high byte, so mask and name must not change.
        EXPECT_EQ(GetChannelMask(static_cast<WORD>(code | 0x5A00)), GetChannelMask(code));
        EXPECT_TRUE(GetDomainName(static_cast<WORD>(code | 0x0100), high));
        EXPECT_EQ(high, name);
    }
    ASSERT_TRUE(GetDomainName(0x10, name));
    ASSERT_TRUE(GetDomainDescription(0x10, description));
    EXPECT_EQ(name + " " + description, "FCC USA");

    name = "stale";
    description = "stale";
    std::string traced;
    SetTraceCapture([&](std::string_view text) { traced += text; });
    // An unknown domain falls back to all 14 channels (0x3FFF) and traces its code in hex, here
    // 51.
    EXPECT_EQ(GetChannelMask(0x51), 0x3FFF);
    SetTraceCapture({});
    EXPECT_EQ(traced, "error: unknown Regulator Domain: 51\n");
    EXPECT_FALSE(GetDomainName(0x51, name));
    EXPECT_FALSE(GetDomainDescription(0x51, description));
    // Failed lookups clear their output strings, so "stale" does not survive.
    EXPECT_TRUE(name.empty());
    EXPECT_TRUE(description.empty());
    // Bit n-1 stands for channel n: 0x1E00 sets bits 9 to 12, giving channels 10 to 13.
    EXPECT_EQ(ChannelsOfMask(0x1E00), (std::vector<BYTE>{10, 11, 12, 13}));
    EXPECT_EQ(ChannelsOfMask(0x3FFF).size(), 14u);
}

TEST(PropertiesTest, MACTextAndClass) {
    struct Case {
        BYTE mac[6];
        int cls;
        const char* text;
    };
    const Case cases[] = {
        {{0x01, 0x00, 0x5E, 0x00, 0x00, 0x01}, kMACMulticast, "01:00:5E:00:00:01"},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, kMACBroadcast, "FF:FF:FF:FF:FF:FF"},
        {{0, 0, 0, 0, 0, 0}, kMACZero, "00:00:00:00:00:00"},
        {{0x00, 0x0B, 0x6B, 0x12, 0x34, 0xAB}, kMACUnicast, "00:0B:6B:12:34:AB"},
        {{0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, kMACUnicast, "FE:FF:FF:FF:FF:FF"},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}, kMACMulticast, "FF:FF:FF:FF:FF:FE"},
    };
    // Only the first byte's low bit marks multicast unless all six bytes are FF, as FE:FF...
    // (unicast) and FF:...:FE (multicast) show; text is upper-case hex joined by colons.
    for (const Case& c : cases) {
        EXPECT_EQ(GetMACClass(c.mac), c.cls) << c.text;
        EXPECT_EQ(FormatMAC(c.mac), c.text);
    }
}

TEST(PropertiesTest, SSIDText) {
    struct Case {
        ULONG length;
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {4, std::string("ab\0d", 4), "ab"},
        {6, "Office", "Office"},
        {3, "Office", "Off"},
        {0, "Office", ""},
        {32, std::string(32, 'x'), std::string(32, 'x')},
        {40, std::string(32, 'y'), std::string(32, 'y')},  // never past the 32-byte array
    };
    // Text ends at the first zero byte, at SsidLength, or at 32 bytes, whichever comes first, and
    // always overwrites the output.
    for (const Case& c : cases) {
        NDIS_802_11_SSID ssid{};
        ssid.SsidLength = c.length;
        std::copy(c.bytes.begin(), c.bytes.end(), ssid.Ssid);
        std::string text = "stale";
        SSIDToString(ssid, text);
        EXPECT_EQ(text, c.text) << c.length;
    }
}

class DriverVersionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The random seed and test name make the directory unique; leftovers from an earlier run
        // are removed before the tree is made.
        home_ = std::filesystem::temp_directory_path() /
                ("np_props_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                 "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(home_);
        std::filesystem::create_directories(home_ / "drive_c" / "windows" / "system32" / "drivers");
        SetSimulatedHome(home_);
    }
    void TearDown() override {
        // The simulated home is dropped before its directory is deleted.
        SetSimulatedHome({});
        std::filesystem::remove_all(home_);
    }
    std::filesystem::path home_;
};

TEST_F(DriverVersionTest, FileVersionTextFromTheVersionResource) {
    PEImageVersion version;
    version.file = MakeFileVersion(5, 1, 2600, 65535);
    // The product version differs on purpose, so the text must come from the file version; 65535
    // shows a full 16-bit part.
    version.product = MakeFileVersion(9, 9, 9, 9);
    ASSERT_TRUE(
        WriteVersionedPEImage(home_ / "drive_c/windows/system32/drivers/ka410.sys", version));
    std::string text = "stale";
    // The letter case differs from the written path, yet the file is still found.
    GetFileVersionString("C:\\WINDOWS\\SYSTEM32\\Drivers\\KA410.SYS", text);
    EXPECT_EQ(text, "5.1.2600.65535");

    // A file that is not an image, a missing file and an empty path all give empty text; resetting
    // text to "stale" shows it is overwritten.
    std::ofstream(home_ / "drive_c/windows/plain.sys") << "not an image";
    GetFileVersionString("C:\\WINDOWS\\plain.sys", text);
    EXPECT_EQ(text, "");
    text = "stale";
    GetFileVersionString("C:\\WINDOWS\\missing.sys", text);
    EXPECT_EQ(text, "");
    text = "stale";
    GetFileVersionString("", text);
    EXPECT_EQ(text, "");
}

}  // namespace

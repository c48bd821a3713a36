/*
 * Checks CNICProfile, which adds its own settings to the privacy, WPA and IP setting parts that it
 * can be cast to. The constructor sets type-dependent defaults and offered ranges, which are not
 * stored. Save writes the profile's own values followed by the parts' values, and Load resets to
 * the NIC type's defaults before reading. Equality skips the channel outside Ad-Hoc mode, skips
 * the WEP keys while privacy is off, and never looks at the status mark, which Copy still carries
 * over.
 */
#include "config/nic_profile.h"

#include <gtest/gtest.h>

#include "config/registry.h"
#include "platform/registry_api.h"

namespace {

constexpr const char* kPath = "\\Software\\Test\\Profiles\\0000";

class NICProfileTest : public ::testing::Test {
  protected:
    void SetUp() override { UseMemoryHives(); }

    // The names come back in the order they were written.
    CStringList ValueNames() {
        CRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        CStringList names;
        if (reg.OpenKeyReadOnly(kPath))
            reg.GetValueNames(names);
        return names;
    }
    DWORD Value(const char* name) {
        CRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        reg.OpenKeyReadOnly(kPath);
        return reg.GetDWORD(name);
    }
};

TEST_F(NICProfileTest, DefaultsByNICType) {
    struct Case {
        int type;
        int nitro, fragment, rts, rtsMin, adhoc;
    };
    // Each row gives the defaults for one NIC type; type 0 leaves every field at 0.
    const Case cases[] = {{2, -1, 2346, 2432, 0, 0},   {3, -1, 2346, 2347, 0, 0},
                          {4, -1, 2346, 2347, 0, 0},   {5, 650, 2346, 2347, 0, 0},
                          {6, -1, 2346, 2346, 256, 0}, {7, -1, 4096, 4096, 0, 4},
                          {0, 0, 0, 0, 0, 0}};
    for (const Case& c : cases) {
        CNICProfile profile(c.type);
        EXPECT_EQ(profile.m_nNitroTime, c.nitro) << c.type;
        EXPECT_EQ(profile.m_nFragmentThreshold, c.fragment) << c.type;
        EXPECT_EQ(profile.m_nRTSThreshold, c.rts) << c.type;
        EXPECT_EQ(profile.m_nMinRTSThreshold, c.rtsMin) << c.type;
        EXPECT_EQ(profile.m_nStartAdhocNetworkType, c.adhoc) << c.type;
        EXPECT_EQ(profile.m_nNICType, c.type);
    }
    EXPECT_EQ(CNICProfile(5).m_nMaxNitroTime, 5000);
}

TEST_F(NICProfileTest, NICType5WritesOnlyWhatDiffersFromDefaults) {
    CNICProfile profile(5);
    ASSERT_TRUE(profile.Save(kPath));
    // The profile's own values come first; the WPA part's follow.
    const CStringList expected = {
        "DirectLink",        "Compression",  "Contentination", "PiggyBack", "NICType",
        "FragmentThreshold", "RTSThreshold", "Preamble",       "NitroTime", "WPAType"};
    // Only the first ten names are compared, since the WPA part adds more after WPAType.
    CStringList names = ValueNames();
    ASSERT_GE(names.size(), expected.size());
    names.resize(expected.size());
    EXPECT_EQ(names, expected);
    EXPECT_EQ(Value("NitroTime"), 650u);
    EXPECT_EQ(Value("FragmentThreshold"), 2346u);
    EXPECT_EQ(Value("RTSThreshold"), 2347u);
}

TEST_F(NICProfileTest, SaveLoadRoundTripsEveryPart) {
    CNICProfile profile(5);
    profile.m_strProfileName = "Home";
    profile.m_strSSID = "Office";
    profile.m_nNetworkMode = kNetworkModeAdHoc;
    profile.m_ucChannel = 11;
    profile.m_ucTXRate = 22;
    profile.m_ucTXPower = 50;
    profile.m_bIsChecked = FALSE;
    profile.m_nOutDoorEnable = 1;
    profile.m_bUsePrivacy = TRUE;
    ASSERT_TRUE(profile.SetKey(1, FALSE, "0102030405"));
    ASSERT_TRUE(profile.SetDefaultKeyIndex(1));
    profile.SetWPAEnabled(TRUE);
    ASSERT_TRUE(profile.SetKeyMethod(kKeyMethodPSK));
    ASSERT_TRUE(profile.SetPSKPassphrase("correct horse"));
    profile.m_bIPSettingEnabled = TRUE;
    profile.m_bDHCP = FALSE;
    profile.m_aIPAndMask.push_back({0x0A010203, 0xFFFFFF00});
    profile.m_aGateway.push_back(0x0A010201);
    profile.m_aDNS.push_back(0x0A010202);
    ASSERT_TRUE(profile.Save(kPath));

    // The offered ranges are not stored: they come from the NIC type the record is built with.
    CNICProfile loaded(5);
    ASSERT_TRUE(loaded.Load(kPath));
    EXPECT_TRUE(static_cast<const CNICProfilePrivacy&>(loaded) == profile);
    EXPECT_TRUE(static_cast<const CNICProfileWPA&>(loaded) == profile);
    EXPECT_TRUE(static_cast<const CNICProfileIPSetting&>(loaded) == profile);
    // The cast comparisons check each part on its own before the whole profile is compared.
    EXPECT_EQ(loaded.m_ucChannel, 11);
    EXPECT_EQ(loaded.m_nMaxNitroTime, 5000);
    EXPECT_EQ(loaded, profile);
    EXPECT_EQ(loaded.m_nNICType, 5);
    std::string psk;
    ASSERT_TRUE(loaded.GetPSKPassphrase(psk));
    EXPECT_EQ(psk, "correct horse");
}

// Values missing from the key load as defaults, so a stale profile name is cleared.
TEST_F(NICProfileTest, KeyHoldingOnlySSIDLoadsDefaults) {
    {
        CRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey(kPath, TRUE));
        reg.SetString("SSID", "Lobby");
    }
    CNICProfile loaded;
    loaded.m_strProfileName = "stale";
    ASSERT_TRUE(loaded.Load(kPath));
    CNICProfile expected;
    expected.m_strSSID = "Lobby";
    EXPECT_EQ(loaded, expected);
    EXPECT_TRUE(loaded.m_strProfileName.empty());
}

// On a missing key, Load returns FALSE and still resets to the type-3 defaults, dropping the SSID.
TEST_F(NICProfileTest, LoadOfMissingKeyFailsWithDefaults) {
    CNICProfile loaded(3);
    loaded.m_strSSID = "x";
    EXPECT_FALSE(loaded.Load("\\Software\\Nowhere"));
    EXPECT_EQ(loaded, CNICProfile(3));
}

TEST_F(NICProfileTest, EqualityRules) {
    CNICProfile a(4), b(4);
    b.m_ucChannel = 6;
    EXPECT_EQ(a, b) << "channel does not count in Infrastructure mode";
    a.m_nNetworkMode = b.m_nNetworkMode = kNetworkModeAdHoc;
    EXPECT_NE(a, b) << "it counts in Ad-Hoc mode";

    CNICProfile c(4), d(4);
    ASSERT_TRUE(d.SetKey(0, TRUE, "abcde"));
    EXPECT_EQ(c, d) << "WEP keys do not count while privacy is off";
    c.m_bUsePrivacy = d.m_bUsePrivacy = TRUE;
    EXPECT_NE(c, d);

    CNICProfile e(4), f(4);
    f.m_eStatus = kProfileConnected;
    EXPECT_EQ(e, f) << "the status mark is never compared";
    f.m_bIPSettingEnabled = TRUE;
    EXPECT_NE(e, f);
    EXPECT_EQ(f, f);
}

TEST_F(NICProfileTest, CopyTakesEverythingIncludingStatusMark) {
    CNICProfile source(6);
    source.m_strSSID = "Cafe";
    source.m_eStatus = kProfileAvailable;
    source.m_bUsePrivacy = TRUE;
    ASSERT_TRUE(source.SetKey(3, FALSE, "00112233445566778899AABBCC"));
    CNICProfile copy;
    // The copy also takes the type-6 source's ranges, such as the 2346 maximum RTS threshold, and
    // copying onto itself is harmless.
    copy.Copy(source);
    EXPECT_EQ(copy, source);
    EXPECT_EQ(copy.m_eStatus, kProfileAvailable);
    EXPECT_EQ(copy.m_nMaxRTSThreshold, 2346);
    copy.Copy(copy);
    EXPECT_EQ(copy, source);
    CNICProfile constructed(source);
    EXPECT_EQ(constructed, source);
}

TEST_F(NICProfileTest, SaveThroughAPartViewSavesTheWholeProfile) {
    CNICProfile profile(5);
    profile.m_strSSID = "Viewed";
    CNICProfileWPA& view = profile;
    // Save and Load called through a part's reference still handle the whole profile, as the SSID
    // shows.
    ASSERT_TRUE(view.Save(kPath));
    CNICProfile loaded;
    CNICProfileIPSetting& loadView = loaded;
    ASSERT_TRUE(loadView.Load(kPath));
    EXPECT_EQ(loaded.m_strSSID, "Viewed");
}

}  // namespace

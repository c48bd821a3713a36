/*
 * Checks the static address helpers of CNICProfileIPSetting and its Save and Load against the
 * registry layer. The helpers parse dotted text into a DWORD with the first octet in the high
 * byte, format it back, reject unusable addresses, pick a classful default mask and check an
 * address and mask pair. The store tests switch to in-memory hives in SetUp, then write through
 * Save and inspect the values directly, or write values directly and read them back through Load.
 */
#include "config/nic_profile_ip_setting.h"

#include <gtest/gtest.h>

#include "config/registry.h"
#include "platform/registry_api.h"

namespace {

// Any text that does not parse gives 0, as ParseAndFormat asserts, so a 0 here can stand for a
// rejected string.
DWORD IP(const char* text) {
    return CNICProfileIPSetting::IPFromString(text);
}

TEST(IPSettingHelpersTest, ParseAndFormat) {
    EXPECT_EQ(IP("10.1.2.3"), 0x0A010203u);
    EXPECT_EQ(IP("255.255.255.0"), 0xFFFFFF00u);
    // An octet above 255, only three octets, or a sign each give 0, never a partial value.
    EXPECT_EQ(IP("300.1.1.1"), 0u);
    EXPECT_EQ(IP("1.2.3"), 0u);
    EXPECT_EQ(IP("-1.2.3.4"), 0u);
    EXPECT_EQ(CNICProfileIPSetting::IPFromString(nullptr), 0u);
    EXPECT_EQ(CNICProfileIPSetting::IPToString(0xC0A80105), "192.168.1.5");
}

TEST(IPSettingHelpersTest, Validity) {
    // The rejected cases are loopback, a first octet of 0, a class D address, and a last octet of
    // 0 or 255.
    for (const char* bad : {"127.0.0.1", "0.1.2.3", "224.0.0.1", "10.0.0.0", "10.0.0.255"}) {
        EXPECT_FALSE(CNICProfileIPSetting::IsValidIP(IP(bad))) << bad;
    }
    for (const char* good : {"10.0.0.1", "223.255.255.254"}) {
        EXPECT_TRUE(CNICProfileIPSetting::IsValidIP(IP(good))) << good;
    }
}

TEST(IPSettingHelpersTest, DefaultMask) {
    // The mask follows the first octet's class; 127, which IsValidIP rejects, gets 0.
    EXPECT_EQ(CNICProfileIPSetting::GetDefaultMask(IP("10.1.2.3")), 0xFF000000u);
    EXPECT_EQ(CNICProfileIPSetting::GetDefaultMask(IP("172.16.0.1")), 0xFFFF0000u);
    EXPECT_EQ(CNICProfileIPSetting::GetDefaultMask(IP("192.168.1.1")), 0xFFFFFF00u);
    EXPECT_EQ(CNICProfileIPSetting::GetDefaultMask(IP("127.0.0.1")), 0u);
}

TEST(IPSettingHelpersTest, VerifyMask) {
    struct Case {
        const char* address;
        const char* mask;
        bool valid;
    };
    const Case cases[] = {
        {"192.168.1.0", "255.255.255.0", false},  // host part zero (and invalid address)
        {"192.168.1.5", "255.255.255.0", true},
        {"10.0.0.5", "255.0.255.0", false},  // not contiguous
        {"10.0.0.5", "0.0.0.0", false},
        {"10.0.0.5", "255.255.255.255", false},
        {"10.0.0.5", "255.255.255.254", true},  // a one-bit host part
        {"10.0.0.6", "255.255.255.252", true},
        {"10.0.0.4", "255.255.255.252", false},  // host part zero below a /30
        {"10.0.1.1", "255.255.255.0", true},
        {"0.0.1.1", "255.0.0.0", false},  // invalid first octet
        {"1.0.0.1", "255.0.0.0", true},   // network part 1: not all equal to bit 31
        {"1.0.0.1", "254.0.0.0", false},  // network part all zero
        {"191.255.0.1", "255.255.0.0", true},
        {"128.0.0.1", "128.0.0.0", false},  // only bit 31 in the network part
    };
    for (const Case& c : cases) {
        // VerifyIPMask returns a BOOL, so it is compared with FALSE before being checked against
        // the bool.
        EXPECT_EQ(CNICProfileIPSetting::VerifyIPMask(IP(c.address), IP(c.mask)) != FALSE, c.valid)
            << c.address << " / " << c.mask;
    }
}

class IPSettingStoreTest : public ::testing::Test {
  protected:
    void SetUp() override { UseMemoryHives(); }
    static constexpr const char* kPath = "\\Software\\Test\\P";
};

// A mask equal to GetDefaultMask of its address is left out, so IPMask0 is absent, yet Load
// restores it from the address and the record still compares equal.
TEST_F(IPSettingStoreTest, StaticAddressStoresMaskOnlyWhenNotDefault) {
    CNICProfileIPSetting ip;
    ip.m_bIPSettingEnabled = TRUE;
    ip.m_bDHCP = FALSE;
    ip.m_aIPAndMask = {{IP("10.1.2.3"), IP("255.0.0.0")}, {IP("10.1.2.4"), IP("255.255.255.0")}};
    ASSERT_TRUE(ip.Save(kPath));
    CRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKeyReadOnly(kPath));
    EXPECT_FALSE(reg.ValueExists("IPMask0"));
    EXPECT_EQ(reg.GetDWORD("IPMask1"), IP("255.255.255.0"));
    CNICProfileIPSetting loaded;
    ASSERT_TRUE(loaded.Load(kPath));
    EXPECT_EQ(loaded, ip);
    EXPECT_EQ(loaded.m_aIPAndMask[0].dwMask, IP("255.0.0.0"));
}

// Load reads each list from index 0 upward and stops at the first missing name. IPAddress2 is
// absent, so IPAddress3 is never read. No gateway value exists at index 0, so the gateway list is
// empty.
TEST_F(IPSettingStoreTest, ListsStopAtTheFirstMissingIndex) {
    {
        CRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey(kPath, TRUE));
        reg.SetDWORD("IPSettingEnabled", 1);
        reg.SetDWORD("DHCP", 0);
        reg.SetDWORD("IPAddress0", IP("10.0.0.1"));
        reg.SetDWORD("IPAddress1", IP("10.0.0.2"));
        reg.SetDWORD("IPAddress3", IP("10.0.0.4"));
        reg.SetDWORD("Geteway1", IP("10.0.0.9"));
        reg.SetDWORD("DNS0", IP("10.0.0.8"));
    }
    CNICProfileIPSetting loaded;
    ASSERT_TRUE(loaded.Load(kPath));
    ASSERT_EQ(loaded.m_aIPAndMask.size(), 2u);
    EXPECT_TRUE(loaded.m_aGateway.empty());
    ASSERT_EQ(loaded.m_aDNS.size(), 1u);
}

// A disabled setting writes no key, and its DNS entry does not count in equality. Enabling alone
// writes only IPSettingEnabled, because the DHCP flag is left at its default and the lists are
// empty.
TEST_F(IPSettingStoreTest, DisabledOrDHCPWritesAndComparesLittle) {
    CNICProfileIPSetting off;
    off.m_aDNS = {1};
    ASSERT_TRUE(off.Save(kPath));
    CRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    EXPECT_FALSE(reg.KeyExists(kPath));
    EXPECT_EQ(off, CNICProfileIPSetting());

    CNICProfileIPSetting dhcp;
    dhcp.m_bIPSettingEnabled = TRUE;
    ASSERT_TRUE(dhcp.Save(kPath));
    ASSERT_TRUE(reg.OpenKeyReadOnly(kPath));
    CStringList names;
    reg.GetValueNames(names);
    EXPECT_EQ(names, CStringList{"IPSettingEnabled"});
}

}  // namespace

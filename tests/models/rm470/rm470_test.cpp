// RM-470 driver parameters and the hidden-network helpers: deletions of the driver's own defaults,
// the WEP block with random filler, and the walk of a BSSID list for hidden access points.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adapter/ndis_wlan.h"
#include "config/registry.h"
#include "models/rm470/rm470_driver_params.h"
#include "models/rm470/rm470_hidden_bss.h"
#include "platform/le_bytes.h"
#include "platform/registry_api.h"

namespace {

class RM470Params : public ::testing::Test {
  protected:
    // Every test starts from the key \Drivers\0000 under HKEY_LOCAL_MACHINE in the memory hives,
    // with numbers set to be kept as strings, which is why the checks below compare numeric values
    // as text.
    void SetUp() override {
        UseMemoryHives();
        registry_.SetRootKey(HKEY_LOCAL_MACHINE);
        registry_.SetNumbersAsStrings(TRUE);
        ASSERT_TRUE(registry_.OpenKey("\\Drivers\\0000", TRUE));
    }
    // Writes only the RM-470 parameter list; the defaults list passed is empty.
    void Write(const CNICProfile& p) {
        ASSERT_TRUE(WriteDriverParameters("Drivers\\0000", {}, RM470DriverParamWrites(p, FALSE)));
    }
    CNICProfile Read() {
        CNICProfile p(4);
        ReadRM470DriverParams(registry_, p);
        return p;
    }
    CRegistry registry_;
};

// The first write stores 1000 as "1000"; the second shows that a threshold of 2432 removes the
// value instead of leaving the earlier one or writing 2432.
TEST_F(RM470Params, ThresholdsOf2432AreDeleted) {
    CNICProfile p(4);
    p.m_nFragmentThreshold = 1000;
    p.m_nRTSThreshold = 500;
    Write(p);
    EXPECT_EQ(registry_.GetString("FragThresh"), "1000");
    p.m_nFragmentThreshold = 2432;
    p.m_nRTSThreshold = 2432;
    Write(p);
    EXPECT_FALSE(registry_.ValueExists("FragThresh"));
    EXPECT_FALSE(registry_.ValueExists("RTSThresh"));
}

// Covers the ad hoc write and read, then the infrastructure write, where the channel, a zero rate,
// a zero power mode and an empty profile name each delete their value.
TEST_F(RM470Params, RadioValuesRoundTrip) {
    CNICProfile p(4);
    p.m_strProfileName = "Home";
    p.m_strSSID = "Lab";
    p.m_nNetworkMode = kNetworkModeAdHoc;
    p.m_ucChannel = 9;
    p.m_ucTXRate = 11;
    p.m_nPowerMode = 2;
    p.m_ucPreamble = 1;
    Write(p);
    // The power mode is stored one higher, so mode 2 becomes "3", and preamble 1 leaves no
    // "LongPreamble" value at all.
    EXPECT_EQ(registry_.GetString("PSMode"), "3");
    EXPECT_FALSE(registry_.ValueExists("LongPreamble"));
    const CNICProfile back = Read();
    EXPECT_EQ(back.m_strProfileName, "Home");
    EXPECT_EQ(back.m_strSSID, "Lab");
    EXPECT_EQ(back.m_nNetworkMode, kNetworkModeAdHoc);
    EXPECT_EQ(back.m_ucChannel, 9);
    EXPECT_EQ(back.m_ucTXRate, 11);
    EXPECT_EQ(back.m_nPowerMode, 2);
    EXPECT_EQ(back.m_ucPreamble, 1);

    p.m_nNetworkMode = kNetworkModeInfrastructure;
    p.m_ucTXRate = 0;
    p.m_nPowerMode = 0;
    p.m_strProfileName.clear();
    Write(p);
    // The channel is kept only for ad hoc: switching to infrastructure removes "DSChannel" though
    // m_ucChannel is still 9.
    EXPECT_FALSE(registry_.ValueExists("DSChannel"));
    EXPECT_FALSE(registry_.ValueExists("DataRate"));
    EXPECT_FALSE(registry_.ValueExists("PSMode"));
    EXPECT_FALSE(registry_.ValueExists("ProfileName"));
}

// Only key 2 present: the other quarters are random filler that reads back as no key unless it
// happens to be hex.
TEST_F(RM470Params, WEPKeysWithRandomFiller) {
    CNICProfile p(4);
    p.m_bUsePrivacy = TRUE;
    ASSERT_TRUE(p.SetKey(2, FALSE, "A1B2C3D4E5"));
    ASSERT_TRUE(p.SetDefaultKeyIndex(2));
    ASSERT_TRUE(p.SetAuthenticationMode(2));
    Write(p);
    // "DefaultKeys" holds four 10-character quarters, one per key, so key index 2 starts at
    // character 20.
    const std::string keys = registry_.GetString("DefaultKeys");
    ASSERT_EQ(keys.size(), 40u);
    EXPECT_EQ(keys.substr(20, 10), "A1B2C3D4E5");
    EXPECT_EQ(registry_.GetString("WepReq"), "2");
    // The transmit key is counted from one here: index 2 is stored as "3".
    EXPECT_EQ(registry_.GetString("DefaultKeyId"), "3");
    EXPECT_FALSE(registry_.ValueExists("AuthentAlg"));  // automatic
    const CNICProfile back = Read();
    EXPECT_TRUE(back.m_bUsePrivacy);
    EXPECT_EQ(back.GetDefaultKeyIndex(), 2);
    EXPECT_EQ(back.GetAuthenticationMode(), 2);
    BOOL ascii = TRUE;
    std::string text;
    ASSERT_TRUE(back.GetKeyString(2, &ascii, text));
    EXPECT_EQ(text, "A1B2C3D4E5");
}

// 39 characters cannot split into four quarters, and a key number of 5 lies outside 1 to 4; either
// way the read leaves WEP off.
TEST_F(RM470Params, InconsistentWEPValuesEndReading) {
    ASSERT_TRUE(registry_.SetDWORD("WepReq", 2));
    ASSERT_TRUE(registry_.SetDWORD("DefaultKeyId", 1));
    ASSERT_TRUE(registry_.SetString("DefaultKeys", std::string(39, 'A')));
    EXPECT_FALSE(Read().m_bUsePrivacy);
    ASSERT_TRUE(registry_.SetString("DefaultKeys", std::string(40, 'A')));
    ASSERT_TRUE(registry_.SetDWORD("DefaultKeyId", 5));
    EXPECT_FALSE(Read().m_bUsePrivacy);
}

// Builds one BSSID item: its own length in the first word, a MAC at byte 4 whose last byte tags
// the item, and the SSID length and infrastructure mode at their NDIS_WLAN_BSSID offsets; every
// other byte stays zero.
std::vector<BYTE> Item(BYTE last, DWORD ssidLength, DWORD mode, DWORD length = 104) {
    std::vector<BYTE> item(length, 0);
    PutU32(item, 0, length);
    const BYTE mac[6] = {0, 0x0F, 0x66, 0, 0, last};
    PutBytes(item, 4, mac, 6);
    PutU32(item, offsetof(NDIS_WLAN_BSSID, Ssid), ssidLength);
    PutU32(item, offsetof(NDIS_WLAN_BSSID, InfrastructureMode), mode);
    return item;
}

TEST(RM470HiddenBSS, KeepsHiddenInfrastructureItemsAndStopsAtABrokenOne) {
    std::vector<BYTE> list(4, 0);
    // The list starts with a 4-byte item count, here 5, and the items follow back to back; item 1
    // is 120 bytes and the rest 104, so the walk has to step by each item's own length to reach
    // item 4.
    PutU32(list, 0, 5);
    // Item 1 is hidden infrastructure; item 2 has a 3-byte SSID; item 3 has mode 0; item 4 is
    // kept; item 5 claims 50 bytes and the walk stops there, giving tags 1 and 4.
    for (const auto& item :
         {Item(1, 0, 1, 120), Item(2, 3, 1), Item(3, 0, 0), Item(4, 0, 1), Item(5, 0, 1, 50)}) {
        list.insert(list.end(), item.begin(), item.end());
    }
    const std::vector<BSSIDBytes> hidden = HiddenInfrastructureBSSIDs(list);
    ASSERT_EQ(hidden.size(), 2u);
    EXPECT_EQ(hidden[0][5], 1);
    EXPECT_EQ(hidden[1][5], 4);

    // A count larger than the items, and an item running past the end.
    std::vector<BYTE> truncated(list.begin(), list.begin() + 4 + 120 + 50);
    // 4 + 120 + 50 bytes keep the count of 5 and item 1 whole, but item 2 needs 104 bytes and gets
    // only 50, so only item 1 is returned.
    EXPECT_EQ(HiddenInfrastructureBSSIDs(truncated).size(), 1u);
    // Three bytes are too few for the count word, giving an empty result.
    EXPECT_TRUE(HiddenInfrastructureBSSIDs(std::vector<BYTE>(3, 0)).empty());
}

TEST(RM470HiddenBSS, SSIDRecord) {
    const std::vector<BYTE> record = RM470HiddenSSIDRecord("Lab");
    // The SSID length sits at byte 6 and its text from byte 7; the record is 39 bytes, room for 7
    // + 32, and a 40-character SSID is cut to 32.
    ASSERT_EQ(record.size(), 39u);
    EXPECT_EQ(record[6], 3);
    EXPECT_EQ(std::string(record.begin() + 7, record.begin() + 10), "Lab");
    EXPECT_EQ(RM470HiddenSSIDRecord(std::string(40, 'x'))[6], 32);
}

}  // namespace

// RM-415B driver parameters: what a profile writes under the driver key and how it reads back.
#include <gtest/gtest.h>

#include "config/registry.h"
#include "models/rm415b/rm415b_driver_params.h"
#include "platform/registry_api.h"

namespace {

class RM415BParams : public ::testing::Test {
  protected:
    // Each test works on in-memory hives with the key Drivers\0000 created. Numbers are stored as
    // strings, which is why written values are checked through GetString.
    void SetUp() override {
        UseMemoryHives();
        registry_.SetRootKey(HKEY_LOCAL_MACHINE);
        registry_.SetNumbersAsStrings(TRUE);
        ASSERT_TRUE(registry_.OpenKey("\\Drivers\\0000", TRUE));
    }
    // Write passes the model's list of value writes to the generic writer. Read fills a fresh
    // model 3 profile, so any value missing from the key keeps its default.
    void Write(const CNICProfile& profile) {
        ASSERT_TRUE(WriteDriverParameters("Drivers\\0000", {}, RM415BDriverParamWrites(profile)));
    }
    CNICProfile Read() {
        CNICProfile p(3);
        ReadRM415BDriverParams(registry_, p);
        return p;
    }
    CRegistry registry_;
};

// Channel values 0 and 15 read back as 0, while 14 is kept.
TEST_F(RM415BParams, ChannelOutsideOneToFourteenReadsAsZero) {
    for (DWORD channel : {0u, 15u}) {
        ASSERT_TRUE(registry_.SetDWORD("Channel", channel));
        EXPECT_EQ(Read().m_ucChannel, 0) << channel;
    }
    ASSERT_TRUE(registry_.SetDWORD("Channel", 14));
    EXPECT_EQ(Read().m_ucChannel, 14);
}

TEST_F(RM415BParams, ProfileRoundTripsThroughTheDriverKey) {
    CNICProfile p(3);
    p.m_strSSID = "Lab";
    p.m_nNetworkMode = kNetworkModeAdHoc;
    p.m_ucChannel = 3;
    p.m_ucTXRate = 11;
    p.m_nPowerMode = 2;
    p.m_nFragmentThreshold = 1200;
    p.m_nRTSThreshold = 500;
    p.m_bUsePrivacy = TRUE;
    // The 13 characters are stored as their hex codes. Key index 1 is written under WEP_KEY_2, and
    // WEP_KEY_1 is left empty.
    ASSERT_TRUE(p.SetKey(1, TRUE, "abcdefghijklm"));  // characters: stored as hex
    ASSERT_TRUE(p.SetDefaultKeyIndex(1));
    ASSERT_TRUE(p.SetAuthenticationMode(2));
    Write(p);
    EXPECT_EQ(registry_.GetString("Rate"), "2");
    EXPECT_EQ(registry_.GetString("WEP_KEY_2"), "6162636465666768696A6B6C6D");
    EXPECT_EQ(registry_.GetString("WEP_KEY_1"), "");
    EXPECT_EQ(registry_.GetString("EncryptionLevel"), "2");  // 104-bit
    EXPECT_EQ(registry_.GetString("AuthenticationType"), "2");

    const CNICProfile back = Read();
    EXPECT_EQ(back.m_strSSID, "Lab");
    EXPECT_EQ(back.m_nNetworkMode, kNetworkModeAdHoc);
    EXPECT_EQ(back.m_ucChannel, 3);
    EXPECT_EQ(back.m_ucTXRate, 11);
    EXPECT_EQ(back.m_nPowerMode, 2);
    EXPECT_EQ(back.m_nFragmentThreshold, 1200);
    EXPECT_EQ(back.m_nRTSThreshold, 500);
    EXPECT_TRUE(back.m_bUsePrivacy);
    EXPECT_EQ(back.GetDefaultKeyIndex(), 1);
    EXPECT_EQ(back.GetAuthenticationMode(), 2);
    BOOL ascii = TRUE;
    std::string key;
    ASSERT_TRUE(back.GetKeyString(1, &ascii, key));
    EXPECT_FALSE(ascii);
    EXPECT_EQ(key, "6162636465666768696A6B6C6D");
}

TEST_F(RM415BParams, NoWEPWritesLevelZeroOnly) {
    CNICProfile p(3);
    // TX rate 0 writes Rate "4". Without privacy only EncryptionLevel "0" is written; neither a
    // key nor a key index value appears.
    p.m_ucTXRate = 0;
    Write(p);
    EXPECT_EQ(registry_.GetString("Rate"), "4");
    EXPECT_EQ(registry_.GetString("EncryptionLevel"), "0");
    EXPECT_FALSE(registry_.ValueExists("WEP_KEY_1"));
    EXPECT_FALSE(registry_.ValueExists("WEP_KEY_INDEX"));
    EXPECT_FALSE(Read().m_bUsePrivacy);
}

TEST_F(RM415BParams, MissingValuesLeaveTheDefaults) {
    const CNICProfile defaults(3);
    const CNICProfile read = Read();
    EXPECT_EQ(read.m_strSSID, defaults.m_strSSID);
    EXPECT_EQ(read.m_ucChannel, defaults.m_ucChannel);
    EXPECT_EQ(read.m_nFragmentThreshold, defaults.m_nFragmentThreshold);
}

TEST_F(RM415BParams, ABadKeyEndsReading) {
    // A key value that is not hex ends the read before privacy is turned on, even though
    // EncryptionLevel 1 is present.
    ASSERT_TRUE(registry_.SetString("WEP_KEY_1", "XYZ"));
    ASSERT_TRUE(registry_.SetDWORD("EncryptionLevel", 1));
    EXPECT_FALSE(Read().m_bUsePrivacy);
}

}  // namespace

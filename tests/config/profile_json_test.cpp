#include "config/profile_json.h"

#include <gtest/gtest.h>

#include "config/registry.h"
#include "platform/registry_api.h"

namespace {

class ProfileJsonTest : public ::testing::Test {
  protected:
    void SetUp() override { UseMemoryHives(); }
};

TEST_F(ProfileJsonTest, RoundTripWithSecretsInClear) {
    CNICProfile profile(5);
    profile.m_strProfileName = "Office";
    profile.m_strSSID = "CorpNet";
    profile.m_bUsePrivacy = TRUE;
    ASSERT_TRUE(profile.SetKey(0, TRUE, "hello"));
    profile.SetWPAEnabled(TRUE);
    ASSERT_TRUE(profile.SetKeyMethod(kKeyMethodPSK));
    ASSERT_TRUE(profile.SetPSKPassphrase("swordfish123"));
    const nlohmann::json json = ProfileToJson(profile);
    EXPECT_EQ(json["ProfileName"], "Office");
    EXPECT_EQ(json["WPAPSKPassphrase"], "swordfish123");
    EXPECT_EQ(json["Key0"], "hello");
    EXPECT_EQ(json["NitroTime"], 650);
    EXPECT_FALSE(json.contains("DSChannel")) << "defaults are not stored, so not listed";

    CNICProfile back(5);
    std::string error;
    ASSERT_TRUE(ProfileFromJson(json, back, &error)) << error;
    EXPECT_EQ(back, profile);

    CRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    EXPECT_FALSE(reg.KeyExists("\\Software\\Lu-Mo, Inc.\\netpanel-scratch")) << "no trace left";
}

TEST_F(ProfileJsonTest, AbsentKeysTakeTheModelDefaults) {
    CNICProfile profile(3);
    std::string error;
    ASSERT_TRUE(ProfileFromJson({{"SSID", "Lab"}, {"DSChannel", 11}, {"UsePrivacy", true}}, profile,
                                &error))
        << error;
    EXPECT_EQ(profile.m_strSSID, "Lab");
    EXPECT_EQ(profile.m_ucChannel, 11);
    EXPECT_EQ(profile.m_bUsePrivacy, TRUE);
    EXPECT_EQ(profile.m_nRTSThreshold, 2347);
    EXPECT_EQ(profile.m_nNICType, 3);
}

TEST_F(ProfileJsonTest, BadInputNamesTheKey) {
    struct Case {
        nlohmann::json json;
        const char* message;
    };
    const Case cases[] = {
        {{{"SSDI", "x"}}, "unknown profile field \"SSDI\""},
        {{{"DSChannel", "six"}}, "profile field \"DSChannel\" must be a whole number"},
        {{{"SSID", 5}}, "profile field \"SSID\" must be text"},
        {{{"Key9999Type", 1.5}}, "profile field \"Key9999Type\" must be a whole number"},
        {{{"TXRate", 1LL << 40}}, "profile field \"TXRate\" is out of range"},
        {nlohmann::json::array(), "a profile must be a JSON object"},
    };
    for (const Case& c : cases) {
        CNICProfile profile(4);
        profile.m_strSSID = "kept";
        std::string error;
        EXPECT_FALSE(ProfileFromJson(c.json, profile, &error));
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(profile.m_strSSID, "kept");
    }
}

}  // namespace

/*
 * Tests conversion between CNICProfile and JSON objects keyed by the stored value names.
 * ProfileToJson writes secrets in clear and leaves out defaulted fields, and ProfileFromJson must
 * take every field it accepts back exactly, across model types 2 to 7. Refused input yields a
 * message naming the field, and the target profile stays unchanged. Each test runs on fresh
 * in-memory hives.
 */
#include "config/profile_json.h"

#include <gtest/gtest.h>

#include "config/registry.h"
#include "platform/case_fold.h"
#include "platform/registry_api.h"

namespace {

class ProfileJsonTest : public ::testing::Test {
  protected:
    void SetUp() override { UseMemoryHives(); }
};

TEST_F(ProfileJsonTest, RoundTripWithSecretsInClear) {
    // The constructor argument becomes m_nNICType, as the defaults test confirms for 3.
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
    // Secrets come out in clear, not enciphered as in the registry.
    EXPECT_EQ(json["WPAPSKPassphrase"], "swordfish123");
    EXPECT_EQ(json["Key0"], "hello");
    // NitroTime is never set here, so 650 comes from the profile built for type 5.
    EXPECT_EQ(json["NitroTime"], 650);
    EXPECT_FALSE(json.contains("DSChannel")) << "defaults are not stored, so not listed";

    CNICProfile back(5);
    std::string error;
    ASSERT_TRUE(ProfileFromJson(json, back, &error)) << error;
    // Reading the JSON back into a profile of the same type gives an equal profile.
    EXPECT_EQ(back, profile);

    CRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    // The conversion leaves no scratch key behind in the current-user hive.
    EXPECT_FALSE(reg.KeyExists("\\Software\\Lu-Mo, Inc.\\netpanel-scratch")) << "no trace left";
}

// What the reader accepts comes back out as given, for every model type; what the profile would
// drop is refused, naming the field. The serial RM type (2) used to accept a WPA-PSK profile with
// a WEP key and write it back without the key and the pass phrase. A key given without its
// type is hex (Key0 below).
TEST_F(ProfileJsonTest, AcceptedFieldsComeBackOrTheProfileIsRefused) {
    // Base case: a hex WEP key with its default index alongside WPA pre-shared key settings.
    // Variants below copy it and change one thing.
    const nlohmann::json wpaPskWithWep = {{"ProfileName", "Office"},
                                          {"SSID", "CorpNet"},
                                          {"UsePrivacy", 1},
                                          {"Key0", "0a0b0c0d0e"},
                                          {"DefaultKeyID", 0},
                                          {"IsWPAEnabled", 1},
                                          {"WPAType", 7},
                                          {"NitroTime", 0},
                                          {"WPAPSKPassphrase", "swordfish123"}};
    nlohmann::json asciiDefault = wpaPskWithWep;
    // DefaultKeyID is erased and added again, so the case ends with the ASCII key 1 as the
    // default.
    asciiDefault.erase("DefaultKeyID");
    asciiDefault["Key1"] = "hello";
    asciiDefault["Key1Type"] = 1;
    asciiDefault["DefaultKeyID"] = 1;
    // Without DefaultKeyID, Key0 cannot be kept, so the whole profile is refused.
    nlohmann::json keyWithoutDefault = wpaPskWithWep;
    keyWithoutDefault.erase("DefaultKeyID");
    struct Case {
        const char* what;
        nlohmann::json json;
        const char* refusal;  // nullptr: accepted, and every field written back as given
    };
    const Case cases[] = {
        {"WPA-PSK with a WEP key", wpaPskWithWep, nullptr},
        {"an ASCII key as the default key", asciiDefault, nullptr},
        {"keys without DefaultKeyID", keyWithoutDefault,
         "profile field \"Key0\" is not kept by the profile together with the other fields given"},
        {"a pass phrase without its key size",
         {{"PassPhrass", "abcdef"}},
         "profile field \"PassPhrass\" is not kept by the profile together with the other fields "
         "given"},
        {"a pre-shared key without the PSK key method",
         {{"WPAPSKPassphrase", "swordfish123"}},
         "profile field \"WPAPSKPassphrase\" is not kept by the profile together with the other "
         "fields given"},
        {"an 802.1X user name without a key method",
         {{"User Name", "bob"}},
         "profile field \"User Name\" is not kept by the profile together with the other fields "
         "given"},
        {"WPA-PSK without the key method (the fuzzer's seed)",
         nlohmann::json::parse(R"({"ProfileName":"Office","SSID":"CorpNet","UsePrivacy":1,
             "Key0":"0102030405","DefaultKeyID":0,"IsWPAEnabled":1,
             "WPAPSKPassphrase":"swordfish123"})"),
         "profile field \"IsWPAEnabled\" 1 needs a \"WPAType\" (key method) other than 0"},
    };
    for (const Case& c : cases) {
        // Every case runs against every model type from 2 to 7, so a type that dropped a field
        // would fail here.
        for (int type = 2; type <= 7; ++type) {
            CNICProfile profile(type);
            profile.m_strSSID = "before";
            std::string error;
            const bool accepted = ProfileFromJson(c.json, profile, &error);
            if (c.refusal != nullptr) {
                EXPECT_FALSE(accepted) << c.what << ", type " << type;
                // Only the message's start is compared, since the message may continue past the
                // given text.
                EXPECT_EQ(error.substr(0, std::string(c.refusal).size()), c.refusal) << c.what;
                // m_strSSID was set beforehand; finding it intact shows a refusal writes nothing
                // into the profile.
                EXPECT_EQ(profile.m_strSSID, "before") << c.what << ": a refusal changes nothing";
                continue;
            }
            ASSERT_TRUE(accepted) << c.what << ", type " << type << ": " << error;
            const nlohmann::json written = ProfileToJson(profile);
            for (const auto& [name, value] : c.json.items()) {
                ASSERT_TRUE(written.contains(name)) << c.what << ", type " << type << ": " << name;
                // Key strings are compared without regard to case, since hex keys can come back in
                // another case, such as the upper case the getters give.
                if (name.starts_with("Key") && value.is_string()) {
                    EXPECT_TRUE(
                        EqualsFolded(written[name].get<std::string>(), value.get<std::string>()))
                        << c.what << ", type " << type << ": " << name;
                } else {
                    // Every other field must come back with the same JSON value it was given.
                    EXPECT_EQ(written[name], value) << c.what << ", type " << type << ": " << name;
                }
            }
        }
    }
}

TEST_F(ProfileJsonTest, AbsentKeysTakeTheModelDefaults) {
    CNICProfile profile(3);
    std::string error;
    // JSON true is accepted for UsePrivacy and stored as TRUE.
    ASSERT_TRUE(ProfileFromJson({{"SSID", "Lab"}, {"DSChannel", 11}, {"UsePrivacy", true}}, profile,
                                &error))
        << error;
    EXPECT_EQ(profile.m_strSSID, "Lab");
    EXPECT_EQ(profile.m_ucChannel, 11);
    EXPECT_EQ(profile.m_bUsePrivacy, TRUE);
    // RTSThreshold was not given, so 2347 comes from the type 3 profile's defaults.
    EXPECT_EQ(profile.m_nRTSThreshold, 2347);
    EXPECT_EQ(profile.m_nNICType, 3);
}

TEST_F(ProfileJsonTest, BadInputNamesTheKey) {
    struct Case {
        nlohmann::json json;
        const char* message;
    };
    // Covers an unknown name, text where a number belongs, a number for text, a fraction, a number
    // of 2^40 that is too large, and a non-object.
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
        // Each error must match the message exactly, not just its start.
        EXPECT_FALSE(ProfileFromJson(c.json, profile, &error));
        EXPECT_EQ(error, c.message);
        // A refusal leaves the profile's fields as they were.
        EXPECT_EQ(profile.m_strSSID, "kept");
    }
}

}  // namespace

/*
 * Tests ValidateProfileJson against the rules the profile record keeps: each refused case must
 * give a message naming the field and its rule. ProfileFromJson must refuse the same input with
 * the identical message and leave its target unchanged. The accepted cases include the JSON that
 * ProfileToJson writes, so what the show output prints validates again.
 */
#include "config/profile_validation.h"

#include <gtest/gtest.h>

#include "config/profile_json.h"
#include "platform/registry_api.h"

namespace {

using nlohmann::json;

class ProfileValidationTest : public ::testing::Test {
  protected:
    void SetUp() override { UseMemoryHives(); }
};

// Profiles whose values the record would refuse, cut or drop are refused as a whole, with a message
// naming the field and the rule.
TEST_F(ProfileValidationTest, RefusesWhatTheRecordWouldNotKeep) {
    // A pre-shared key profile lacking only its passphrase, which the cases below extend or test
    // bare.
    const json psk = {{"ProfileName", "Home"},
                      {"SSID", "Home"},
                      {"IsWPAEnabled", 1},
                      {"WPAType", 7},
                      {"WPAAuthenticationMode", 4}};
    // base is taken by value, so each case gets its own copy; update overwrites any key that extra
    // also names.
    auto with = [](json base, const json& extra) {
        base.update(extra);
        return base;
    };
    struct Case {
        json profile;
        const char* expected;  // a part of the message
    };
    const Case cases[] = {
        {with(psk, {{"WPAPSKPassphrase", "abc"}}), "\"WPAPSKPassphrase\" must be 8 to 63"},
        {with(psk, {{"WPAPSKPassphrase", std::string(200, 'x')}}), "(it has 200)"},
        {with(psk, {{"WPAPSKPassphrase", std::string(1 << 20, 'x')}}),
         "\"WPAPSKPassphrase\" is 1048576 bytes long"},
        {with(psk, {{"WPAPSKPassphrase", std::string(64, 'g')}}), "or 64 hex digits"},
        {psk, "\"WPAType\" 7 (pre-shared key) needs a \"WPAPSKPassphrase\""},
        {{{"ProfileName", "x"}, {"WPAType", 1}, {"User Name", "u"}, {"WPAPassword", "p"}},
         "\"WPAType\" 1 needs \"IsWPAEnabled\" or \"Is8021XEnabled\" set to 1"},
        {{{"ProfileName", "x"},
          {"IsWPAEnabled", 1},
          {"WPAType", 1},
          {"User Name", "u"},
          {"WPAPassword", "p"}},
         "\"WPAType\" 1 needs \"Is8021XEnabled\" set to 1"},
        {{{"ProfileName", "x"}, {"Is8021XEnabled", 1}, {"WPAType", 3}, {"User Name", "u"}},
         "needs a \"User Name\" and a \"WPAPassword\""},
        {{{"ProfileName", "x"}, {"Is8021XEnabled", 1}, {"WPAType", 4}},
         "\"WPAType\" 4 needs a \"Login Name\""},
        {{{"ProfileName", "x"}, {"Is8021XEnabled", 1}}, "\"Is8021XEnabled\" needs a \"WPAType\""},
        {{{"ProfileName", "x"}, {"IsWPAEnabled", 1}}, "\"IsWPAEnabled\" 1 needs a \"WPAType\""},
        {{{"Key0", "0102030405GG"}}, "\"Key0\" is not a WEP key: it must be 10, 26, 32 or 58 hex"},
        {{{"Key1", "abcd"}, {"Key1Type", 1}}, "\"Key1\" is not a WEP key: it must be 5, 13"},
        {{{"Key7", "0102030405"}}, "\"Key7\" names no key"},
        {{{"Key5Type", 1}}, "\"Key5Type\" names no key"},
        {{{"Key0Type", 2}}, "\"Key0Type\" must be 0 (hex) or 1 (ASCII)"},
        {{{"DefaultKeyID", 9}}, "\"DefaultKeyID\" must be a key index between 0 and 4"},
        {{{"DefaultKeyID", 2}, {"Key0", "0102030405"}}, "names key 2, which the profile does not"},
        {{{"PassPhrassKeyBitSize", 64}}, "\"PassPhrassKeyBitSize\" must be 40 or 104"},
        {{{"SSID", std::string(33, 's')}}, "\"SSID\" is 33 bytes long; at most 32"},
        {{{"ProfileName", std::string(300, 'n')}}, "\"ProfileName\" is 300 bytes long"},
        {{{"DSChannel", 300}}, "\"DSChannel\" must be a channel between 1 and 14 (it is 300)"},
        {{{"DSChannel", 0}}, "\"DSChannel\" must be a channel between 1 and 14"},
        {{{"NetworkMode", 7}}, "\"NetworkMode\" must be 0 (Ad-Hoc) or 1 (Infrastructure)"},
        {{{"TXPower", 256}}, "\"TXPower\" must be between 0 and 255"},
        {{{"UsePrivacy", 2}}, "\"UsePrivacy\" must be 0 or 1"},
        {{{"WPAEncryptionStatus", 8}}, "\"WPAEncryptionStatus\" must be an encryption status"},
        {{{"ProfileName", std::string("Office\0Home", 11)}},
         "\"ProfileName\" must not contain a NUL"},
        {{{"SSID", std::string("a\0b", 3)}}, "\"SSID\" must not contain a NUL"},
        {{{"FragmentThreshold", UINT64_MAX}}, "\"FragmentThreshold\" is out of range"},
        {{{"WPAUseUniqueKey", 1}, {"WPAUniqueKey", "abc"}}, "\"WPAUniqueKey\" must be a key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile.dump());
        std::string error;
        EXPECT_FALSE(ValidateProfileJson(c.profile, &error));
        // The expected text need only appear somewhere in the message.
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;

        // The conversion refuses it too and leaves the target as it was.
        CNICProfile profile(4);
        profile.m_strSSID = "kept";
        std::string convertError;
        EXPECT_FALSE(ProfileFromJson(c.profile, profile, &convertError));
        // Both paths must give the identical message.
        EXPECT_EQ(convertError, error);
        EXPECT_EQ(profile.m_strSSID, "kept");
    }
}

TEST_F(ProfileValidationTest, AcceptsSoundProfilesAndWhatProfilesShowPrints) {
    // The cases include edges that pass: a 32-byte SSID, JSON true for a flag, 64 hex digits,
    // channel 14, and -1 for DefaultKeyID and OutDoorEnable.
    const json cases[] = {
        {{"ProfileName", "Home"},
         {"SSID", std::string(32, 's')},
         {"IsWPAEnabled", true},
         {"WPAType", 7},
         {"WPAPSKPassphrase", "swordfish"}},
        {{"WPAType", 7}, {"IsWPAEnabled", 1}, {"WPAPSKPassphrase", std::string(64, 'A')}},
        {{"Is8021XEnabled", 1}, {"WPAType", 1}, {"User Name", "u"}, {"WPAPassword", "p"}},
        {{"Is8021XEnabled", 1}, {"WPAType", 4}, {"Login Name", "me"}},
        {{"UsePrivacy", 1},
         {"Key0", "0102030405"},
         {"Key2", "hello"},
         {"Key2Type", 1},
         {"DefaultKeyID", 2},
         {"AuthenticationMode", 1}},
        {{"PassPhrass", "secret"}, {"PassPhrassKeyBitSize", 104}, {"DefaultKeyID", 0}},
        {{"DSChannel", 14}, {"NetworkMode", 0}, {"DefaultKeyID", -1}, {"OutDoorEnable", -1}},
    };
    for (const json& profile : cases) {
        std::string error;
        EXPECT_TRUE(ValidateProfileJson(profile, &error)) << profile.dump() << ": " << error;
    }

    // A profile as `profiles show` prints it is accepted back unchanged.
    CNICProfile profile(5);
    profile.m_strProfileName = "Office";
    profile.m_bUsePrivacy = TRUE;
    ASSERT_TRUE(profile.SetKey(1, FALSE, "0102030405060708090A0B0C0D"));
    ASSERT_TRUE(profile.SetDefaultKeyIndex(1));
    profile.SetWPAEnabled(TRUE);
    ASSERT_TRUE(profile.SetKeyMethod(kKeyMethodPSK));
    ASSERT_TRUE(profile.SetPSKPassphrase("swordfish123"));
    std::string error;
    EXPECT_TRUE(ValidateProfileJson(ProfileToJson(profile), &error)) << error;
    // A default type 7 profile's own JSON must validate as well.
    EXPECT_TRUE(ValidateProfileJson(ProfileToJson(CNICProfile(7)), &error)) << error;
}

}  // namespace

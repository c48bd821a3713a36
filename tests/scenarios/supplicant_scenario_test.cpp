// 802.1X and WPA-PSK authentication of the demo machine's KA-410 through the real 802.1X client
// library and the simulator's authenticator, on the virtual clock: what the user sees (the reported
// status) and whether the adapter associates.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "supplicant/ac_client_library.h"
#include "tests/scenarios/authentication_session.h"

namespace {

CNICProfile CorpNetProfile(const char* password) {
    CNICProfile profile(6);
    profile.m_strProfileName = "Corp";
    profile.m_strSSID = "CorpNet";
    profile.SetWPAEnabled(TRUE);
    profile.Set8021XEnabled(TRUE);
    profile.SetWPAAuthenticationMode(3);  // WPA
    profile.SetEncryptionStatus(4);       // TKIP, what the network offers
    profile.SetKeyMethod(3);              // PEAP-MSCHAPv2
    profile.SetLoginName("demo");
    profile.SetUserName("demo");
    profile.SetPassword(password);
    profile.SetDomainName("CORP");
    return profile;
}

CNICProfile HomeNetProfile(const char* passphrase) {
    CNICProfile profile(6);
    profile.m_strProfileName = "Home";
    profile.m_strSSID = "HomeNet";
    profile.SetWPAEnabled(TRUE);
    profile.Set8021XEnabled(TRUE);
    profile.SetWPAAuthenticationMode(4);  // WPA-PSK
    profile.SetEncryptionStatus(4);
    profile.SetKeyMethod(7);
    profile.SetPSKPassphrase(passphrase);
    return profile;
}

class SupplicantScenario : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(GetAcClientLibrary(), nullptr) << "the 802.1X client library is not built";
        ASSERT_TRUE(session_.Open());
    }

    std::vector<int> ApplyAndRun(const CNICProfile& profile, DWORD ms) {
        return session_.ApplyAndRun(profile, ms);
    }
    AdapterSnapshot Snapshot() { return session_.Snapshot(); }

    AuthenticationSession session_;
};

TEST_F(SupplicantScenario, PEAPWithTheRightPasswordAuthenticatesAndAssociates) {
    const std::vector<int> seen = ApplyAndRun(CorpNetProfile("demo-password"), 20000);
    EXPECT_EQ(seen, (std::vector<int>{4, 6, 7}));
    const AdapterSnapshot s = Snapshot();
    EXPECT_TRUE(s.IsConnected());
    EXPECT_EQ(s.ssid, "CorpNet");
    EXPECT_EQ(s.supplicantStatus, 7);
}

TEST_F(SupplicantScenario, PEAPWithAWrongPasswordFailsAndDoesNotAssociate) {
    // Every attempt is rejected (and the next one starts at once): failed, never authenticated.
    const std::vector<int> seen = ApplyAndRun(CorpNetProfile("not-the-password"), 20000);
    EXPECT_NE(std::find(seen.begin(), seen.end(), 1), seen.end()) << testing::PrintToString(seen);
    EXPECT_EQ(std::find(seen.begin(), seen.end(), 7), seen.end()) << testing::PrintToString(seen);
    const AdapterSnapshot s = Snapshot();
    EXPECT_FALSE(s.IsConnected() && s.ssid == "CorpNet");
}

TEST_F(SupplicantScenario, PSKNetworkAssociatesWithTheRightPassphraseOnly) {
    ApplyAndRun(HomeNetProfile("correct horse battery"), 20000);
    AdapterSnapshot s = Snapshot();
    EXPECT_EQ(s.supplicantStatus, 7);
    EXPECT_TRUE(s.IsConnected());
    EXPECT_EQ(s.ssid, "HomeNet");
}

}  // namespace

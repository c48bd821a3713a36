// 802.1X profiles applied through the whole core on a machine whose network a real RADIUS server
// answers: profile -> key method -> client library -> authenticator -> EAP peer -> server. What the
// user sees (the reported status) and whether the adapter associates, on the virtual clock; each
// real exchange takes tens of milliseconds of real time inside the authenticator's decision.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "supplicant/ac_client_library.h"
#include "supplicant/supplicant_mdc.h"
#include "tests/scenarios/authentication_session.h"
#include "tests/support/test_pki.h"

namespace {

namespace fs = std::filesystem;

constexpr char kSsid[] = "RadiusNet";

CNICProfile EapProfile(int keyMethod) {
    CNICProfile profile(6);
    profile.m_strProfileName = "Radius";
    profile.m_strSSID = kSsid;
    profile.SetWPAEnabled(TRUE);
    profile.Set8021XEnabled(TRUE);
    profile.SetWPAAuthenticationMode(3);  // WPA
    profile.SetEncryptionStatus(4);       // TKIP, what the network offers
    profile.SetKeyMethod(keyMethod);
    return profile;
}

// PEAP-MSCHAPv2 or TTLS: an anonymous outer identity, alice inside the tunnel.
CNICProfile TunnelProfile(int keyMethod, const char* password, const std::string& caThumbprint) {
    CNICProfile profile = EapProfile(keyMethod);
    profile.SetLoginName("anonymous");
    profile.SetUserName("alice");
    profile.SetPassword(password);
    profile.SetDomainName("CORP");
    profile.SetCAName(caThumbprint);
    return profile;
}

CNICProfile TlsProfile(const std::string& clientThumbprint, const std::string& caThumbprint) {
    CNICProfile profile = EapProfile(kKeyMethodTLS);
    profile.SetLoginName("jo");
    profile.SetCertificateName(clientThumbprint);
    profile.SetCAName(caThumbprint);
    return profile;
}

CNICProfile Md5Profile(const char* password) {
    CNICProfile profile = EapProfile(kKeyMethodMD5);
    profile.SetUserName("md");
    profile.SetPassword(password);
    return profile;
}

// One PKI for the suite, the server's files in a folder of its own; each test imports the
// certificates into the MY/ROOT stores under its home.
class RadiusScenario : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        std::string pattern = (fs::temp_directory_path() / "npradiusscenarioXXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = std::make_unique<fs::path>(pattern);
        pki_ = std::make_unique<testcerts::TestPki>();
        ASSERT_TRUE(pki_->WriteServerFiles(*folder_));
    }
    static void TearDownTestSuite() {
        pki_.reset();
        std::error_code ignored;
        if (folder_)
            fs::remove_all(*folder_, ignored);
        folder_.reset();
    }

    void SetUp() override {
        ASSERT_NE(GetAcClientLibrary(), nullptr) << "the 802.1X client library is not built";
        // The stores under the core's home, where the certs command of --home puts them.
        std::string error;
        ASSERT_TRUE(pki_->FillStores(session_.Home() / "certificates", session_.Home(), &error))
            << error;
        const fs::path machine = session_.Home() / "radius.json";
        std::ofstream(machine) << R"({"os": "xp",
            "adapters": [{"model": "KA-410", "mac": "00:0B:6B:12:34:56"}],
            "networks": [{"ssid": "RadiusNet", "bssid": "00:0F:66:00:00:21", "channel": 6,
              "rssi": -55, "security": "wpa-eap", "ciphers": ["tkip"],
              "eap": {"method": "peap", "server": "radius",
                "server_pkcs12": ")" + (*folder_ / "server.p12").string() +
                                      R"(", "client_ca": ")" +
                                      (*folder_ / "client_ca.pem").string() + R"(",
                "users": [
                  {"identity": "alice", "password": "inner-pass", "methods": ["peap", "ttls"]},
                  {"identity": "md", "password": "md5-secret", "methods": ["md5"]},
                  {"identity": "jo", "methods": ["tls"]}]}}]})";
        ASSERT_TRUE(session_.Open(machine));
    }
    std::vector<int> ApplyAndRun(const CNICProfile& profile, DWORD ms) {
        return session_.ApplyAndRun(profile, ms);
    }
    bool AssociatedToRadiusNet() {
        const AdapterSnapshot s = session_.Snapshot();
        return s.IsConnected() && s.ssid == kSsid;
    }
    static std::string Thumbprint(const testcerts::Issued& issued) {
        return testcerts::Thumbprint(issued);
    }

    static inline std::unique_ptr<fs::path> folder_;
    static inline std::unique_ptr<testcerts::TestPki> pki_;

    AuthenticationSession session_;  // its core stops the supplicant, then the server stops
};

TEST_F(RadiusScenario, EveryMethodWithTheRightCredentialsAuthenticatesAndAssociates) {
    const std::string ca = Thumbprint(pki_->authority);
    const struct {
        const char* name;
        CNICProfile profile;
    } cases[] = {
        {"PEAP-MSCHAPv2", TunnelProfile(kKeyMethodPEAPMSCHAPv2, "inner-pass", ca)},
        {"TTLS", TunnelProfile(kKeyMethodTTLS, "inner-pass", ca)},
        {"TLS", TlsProfile(Thumbprint(pki_->client), ca)},
        {"MD5", Md5Profile("md5-secret")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<int> seen = ApplyAndRun(c.profile, 20000);
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back(), kSupplicantStatusAuthenticated) << testing::PrintToString(seen);
        EXPECT_EQ(std::find(seen.begin(), seen.end(), kSupplicantStatusFailed), seen.end())
            << testing::PrintToString(seen);
        EXPECT_EQ(session_.Adapter().GetSupplicant()->GetReportedStatus(),
                  kSupplicantStatusAuthenticated);
        EXPECT_TRUE(AssociatedToRadiusNet());
    }
}

// Each refusal is the exchange's own answer: the user sees a failure, never an authentication,
// and the adapter stays off the network.
TEST_F(RadiusScenario, RefusedCredentialsFailAndDoNotAssociate) {
    const std::string ca = Thumbprint(pki_->authority);
    const struct {
        const char* name;
        CNICProfile profile;
    } cases[] = {
        {"PEAP with a wrong inner password",
         TunnelProfile(kKeyMethodPEAPMSCHAPv2, "not-the-password", ca)},
        {"TLS with a CA that did not sign the server's certificate",
         TlsProfile(Thumbprint(pki_->client), Thumbprint(pki_->rogueAuthority))},
        {"TLS with a client certificate the server does not trust",
         TlsProfile(Thumbprint(pki_->rogueClient), ca)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<int> seen = ApplyAndRun(c.profile, 20000);
        EXPECT_NE(std::find(seen.begin(), seen.end(), kSupplicantStatusFailed), seen.end())
            << testing::PrintToString(seen);
        EXPECT_EQ(std::find(seen.begin(), seen.end(), kSupplicantStatusAuthenticated), seen.end())
            << testing::PrintToString(seen);
        EXPECT_FALSE(AssociatedToRadiusNet());
    }
}

// A failure is not sticky: after a refused password the right one authenticates on the same
// adapter and server.
TEST_F(RadiusScenario, TheRightPasswordAfterAWrongOneAuthenticates) {
    const std::string ca = Thumbprint(pki_->authority);
    ApplyAndRun(TunnelProfile(kKeyMethodPEAPMSCHAPv2, "not-the-password", ca), 10000);
    EXPECT_FALSE(AssociatedToRadiusNet());
    const std::vector<int> seen =
        ApplyAndRun(TunnelProfile(kKeyMethodPEAPMSCHAPv2, "inner-pass", ca), 20000);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), kSupplicantStatusAuthenticated) << testing::PrintToString(seen);
    EXPECT_TRUE(AssociatedToRadiusNet());
}

}  // namespace

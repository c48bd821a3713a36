// The client library, as the supplicant loads it, authenticating a simulated adapter on a network
// whose 802.1X a real RADIUS server answers: credentials -> library -> authenticator -> EAP peer
// -> server, and the adapter associates only after a success.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "platform/certificate_store.h"
#include "platform/hex_text.h"
#include "sim/radius/radius_server.h"
#include "tests/sim/sim_test_util.h"
#include "tests/support/ac_session.h"
#include "tests/support/test_pki.h"

namespace {

namespace fs = std::filesystem;
using ndis::OID_GEN_MEDIA_CONNECT_STATUS;

// Decodes the certificate's thumbprint from hex text into the raw bytes that the credential calls
// take.
std::vector<std::uint8_t> Sha1(const testcerts::Issued& issued) {
    std::vector<std::uint8_t> bytes;
    ParseHexBytes(testcerts::Thumbprint(issued), &bytes);
    return {bytes.begin(), bytes.end()};
}

class RadiusAuthenticator : public SimTest {
  protected:
    // The order matters. The PKI files and stores must exist and the store root must be set before
    // Build is given a network whose server reads server.p12 and client_ca.pem. The adapter must
    // also join Corp before the library authenticates on it.
    void SetUp() override {
        SimTest::SetUp();
        ASSERT_TRUE(pki_.WriteServerFiles(home_));
        std::string error;
        ASSERT_TRUE(pki_.FillStores(home_ / "certificates", home_, &error)) << error;
        CertificateStore::SetRootFolder(home_ / "certificates");
        Build(R"({"adapters": [{"model": "KA-410", "mac": "00:0B:6B:12:34:56"}],
            "networks": [{"ssid": "Corp", "bssid": "00:0F:66:00:00:09", "channel": 6,
              "security": "wpa-eap", "eap": {"method": "peap", "server": "radius",
              "server_pkcs12": ")" +
              (home_ / "server.p12").string() + R"(", "client_ca": ")" +
              (home_ / "client_ca.pem").string() + R"(", "users": [
                {"identity": "alice", "password": "inner-pass", "methods": ["peap", "ttls"]},
                {"identity": "md", "password": "md5-secret", "methods": ["md5"]},
                {"identity": "jo", "methods": ["tls"]}]}}]})");
        // Join must return 0 for the WPA-EAP network, but the link counts as connected only after
        // a successful authentication, which Connected checks.
        handle_ = Open();
        ASSERT_EQ(
            Join(handle_, "Corp", ndis::kInfrastructure, ndis::kAuthWPA, ndis::kEncryption2Enabled),
            0u);
        library_ = GetAcClientLibrary();
        ASSERT_NE(library_, nullptr);
    }
    void TearDown() override {
        // Clears the store root so that later tests do not read certificates from this test's home
        // folder.
        CertificateStore::SetRootFolder({});
        SimTest::TearDown();
    }
    bool Connected() {
        // Reads the 4-byte media connect status through the adapter handle and compares it with
        // the connected value.
        return AsU32(Query(handle_, OID_GEN_MEDIA_CONNECT_STATUS, 4).bytes) ==
               ndis::kMediaConnected;
    }
    // The library's answer to a credential call: true unless it is a status (an error).
    bool Accepted(AC_HANDLE context) {
        // The context is released either way, so callers get only the verdict and never hold the
        // context.
        const bool ok = library_->ContextType(context) != AC_CONTEXT_STATUS;
        library_->ContextRelease(context);
        return ok;
    }

    testcerts::TestPki pki_;
    std::uint64_t handle_ = 0;
    const AcClientLibrary* library_ = nullptr;
};

TEST_F(RadiusAuthenticator, CredentialsMeetTheRealServer) {
    // Each thumbprint is wrapped as the library's certificate blob; the rogue authority did not
    // sign the server, and the server does not trust the rogue client.
    const AcCertificate ca = AcSession::Certificate(Sha1(pki_.authority));
    const AcCertificate rogueCa = AcSession::Certificate(Sha1(pki_.rogueAuthority));
    const AcCertificate client = AcSession::Certificate(Sha1(pki_.client));
    const AcCertificate rogueClient = AcSession::Certificate(Sha1(pki_.rogueClient));
    using Configure = std::function<bool(AcSession&)>;
    // Each configure step returns whether the library took the credentials, and last is the final
    // status the session must report; only 69 may leave the adapter connected.
    const struct {
        const char* name;
        Configure configure;
        std::int32_t last;  // 69: keys handed over
    } cases[] = {
        {"PEAP-MSCHAPv2",
         [&](AcSession& s) {
             return s.Peap("anonymous", "alice", "inner-pass", "", &ca).type != 6;
         },
         69},
        {"TTLS",
         [&](AcSession& s) {
             return Accepted(library_->ContextConfigTTLSCredentialsA(s.adapter(), "anonymous",
                                                                     nullptr, nullptr, 3, "alice",
                                                                     "inner-pass", "CORP", 1, 0));
         },
         69},
        {"TLS", [&](AcSession& s) { return s.Tls("jo", &client, &ca).type != 6; }, 69},
        {"MD5",
         [&](AcSession& s) {
             return Accepted(
                 library_->ContextConfigMd5CredentialsA(s.adapter(), "md", "md5-secret"));
         },
         69},
        {"wrong inner password",
         [&](AcSession& s) { return s.Peap("anonymous", "alice", "not-it", "", &ca).type != 6; },
         62},
        {"CA that did not sign the server",
         [&](AcSession& s) { return s.Tls("jo", &client, &rogueCa).type != 6; }, 64},
        {"client certificate the server does not trust",
         [&](AcSession& s) { return s.Tls("jo", &rogueClient, &ca).type != 6; }, 70},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AcSession session(*library_);
        ASSERT_TRUE(session.Open({0x00, 0x0B, 0x6B, 0x12, 0x34, 0x56}));
        session.Stop();  // the previous case's attempt and keys end here
        ASSERT_NE(session.Wpa(true).type, AC_CONTEXT_STATUS);
        ASSERT_TRUE(c.configure(session));
        session.Authenticate();
        // Only the last of the collected statuses is compared, so the ones reported before it may
        // vary.
        const std::vector<std::int32_t> seen = session.Statuses(12);
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back(), c.last);
        // The adapter must be connected exactly when the exchange ended in 69, so a refusal such
        // as 62, 64 or 70 must leave it unassociated.
        EXPECT_EQ(Connected(), c.last == 69);
    }
}

}  // namespace

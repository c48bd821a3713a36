// Real exchanges: eapol_test against hostapd on the loopback address, with certificates made for
// the run. Each exchange is bounded by the peer's time limit.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/certificate_store.h"
#include "platform/hex_text.h"
#include "sim/radius/eap_peer.h"
#include "sim/radius/radius_server.h"
#include "tests/support/test_pki.h"

namespace {

namespace fs = std::filesystem;
using M = EapPeerMethod;

// Decodes the certificate's hex thumbprint text into the raw bytes that EapPeerRequest holds.
std::vector<BYTE> Sha1(const testcerts::Issued& issued) {
    std::vector<std::uint8_t> bytes;
    ParseHexBytes(testcerts::Thumbprint(issued), &bytes);
    return {bytes.begin(), bytes.end()};
}

// One server for the suite: alice may use PEAP and TTLS, md EAP-MD5, jo EAP-TLS.
class RadiusExchange : public testing::Test {
  protected:
    // Runs once before all tests. It makes a temporary folder, writes the certificates and fills
    // the stores under it. It then starts one server with three users and their allowed methods,
    // taking its key from server.p12 and checking client certificates against client_ca.pem.
    static void SetUpTestSuite() {
        std::string pattern = (fs::temp_directory_path() / "npradiusXXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        // The statics live in unique_ptrs so they are made here and destroyed in
        // TearDownTestSuite, in a chosen order, rather than at program exit.
        folder_ = std::make_unique<fs::path>(pattern);
        pki_ = std::make_unique<testcerts::TestPki>();
        ASSERT_TRUE(pki_->WriteServerFiles(*folder_));
        std::string error;
        ASSERT_TRUE(pki_->FillStores(*folder_ / "certificates", *folder_, &error)) << error;
        RadiusServerSetup setup;
        setup.users = {{"alice", "inner-pass", {M::kPeap, M::kTtls}},
                       {"md", "md5-secret", {M::kMd5}},
                       {"jo", "", {M::kTls}}};
        setup.serverPkcs12 = *folder_ / "server.p12";
        setup.clientCa = *folder_ / "client_ca.pem";
        server_ = RadiusServer::Start(setup, &error);
        ASSERT_NE(server_, nullptr) << error;
    }
    static void TearDownTestSuite() {
        // The server is stopped first, before the PKI is released and the folder its files live in
        // is removed.
        server_.reset();
        pki_.reset();
        std::error_code ignored;
        fs::remove_all(*folder_, ignored);
        folder_.reset();
    }

    // Every call checks certificates against the suite's store folder, and the default of 10000 ms
    // bounds each exchange.
    static EapPeerOutcome Run(const EapPeerRequest& request, int timeoutMs = 10000) {
        EapPeerOptions options;
        options.timeoutMs = timeoutMs;
        options.certificateRoot = *folder_ / "certificates";
        return RunEapPeer(request, server_->endpoint(), options);
    }

    // PEAP as alice behind the outer identity "anonymous", with the server checked against the
    // suite's authority.
    static EapPeerRequest Peap(const std::string& innerPassword) {
        EapPeerRequest request;
        request.method = M::kPeap;
        request.identity = "anonymous";
        request.innerUserName = "alice";
        request.innerPassword = innerPassword;
        request.caThumbprint = Sha1(pki_->authority);
        return request;
    }
    static EapPeerRequest Tls(const testcerts::Issued& ca, const testcerts::Issued& client) {
        EapPeerRequest request;
        request.method = M::kTls;
        request.identity = "jo";
        request.caThumbprint = Sha1(ca);
        request.clientThumbprint = Sha1(client);
        return request;
    }
    static EapPeerRequest Md5(const std::string& identity, const std::string& password) {
        EapPeerRequest request;
        request.method = M::kMd5;
        request.identity = identity;
        request.password = password;
        return request;
    }

    static inline std::unique_ptr<fs::path> folder_;
    static inline std::unique_ptr<testcerts::TestPki> pki_;
    static inline std::unique_ptr<RadiusServer> server_;
};

TEST_F(RadiusExchange, EveryMethodSucceedsWithTheRightCredentials) {
    EapPeerRequest ttls = Peap("inner-pass");
    ttls.method = M::kTtls;
    ttls.caThumbprint.clear();  // no CA chosen: the server is not checked
    EapPeerRequest peapInDomain = Peap("inner-pass");
    peapInDomain.domain = "corp.example";
    EapPeerRequest windowsDomain = Peap("inner-pass");
    windowsDomain.domain = "CORP";  // a Windows domain name is not a DNS suffix to check
    const struct {
        const char* name;
        EapPeerRequest request;
    } cases[] = {{"PEAP-MSCHAPv2", Peap("inner-pass")},
                 {"PEAP in the server's DNS domain", peapInDomain},
                 {"PEAP with a Windows domain", windowsDomain},
                 {"TTLS", ttls},
                 {"TLS", Tls(pki_->authority, pki_->client)},
                 {"MD5", Md5("md", "md5-secret")}};
    for (const auto& c : cases) {
        const EapPeerOutcome outcome = Run(c.request);
        EXPECT_EQ(outcome.status, 16) << c.name << ": " << outcome.detail;
        // Each success must also report the same three progress statuses, 13, 18 and 19, in that
        // order.
        EXPECT_EQ(outcome.progress, (std::vector<int>{13, 18, 19})) << c.name;
    }
}

TEST_F(RadiusExchange, RejectionsAreToldApart) {
    EapPeerRequest otherDomain = Peap("inner-pass");
    otherDomain.domain = "elsewhere.example";
    EapPeerRequest unknownCa = Peap("inner-pass");
    // Twenty 0xAB bytes match no certificate in the store, so the CA cannot be found; the 0xCD
    // client thumbprint below fails the same way.
    unknownCa.caThumbprint = std::vector<BYTE>(20, 0xAB);
    EapPeerRequest unknownClient = Tls(pki_->authority, pki_->client);
    unknownClient.clientThumbprint = std::vector<BYTE>(20, 0xCD);
    // A wrong password of either kind gives 62 and a method the user may not use gives 63. Any
    // server certificate problem gives 64, including a wrong domain or a CA missing from ROOT, and
    // any client certificate problem gives 70.
    const struct {
        const char* name;
        EapPeerRequest request;
        int status;
    } cases[] = {
        {"wrong inner password", Peap("not-it"), 62},
        {"wrong MD5 password", Md5("md", "not-it"), 62},
        {"TLS user asking for MD5", Md5("jo", "whatever"), 63},
        {"CA that did not sign the server", Tls(pki_->rogueAuthority, pki_->client), 64},
        {"server outside the domain", otherDomain, 64},
        {"client certificate the server does not trust", Tls(pki_->authority, pki_->rogueClient),
         70},
        {"CA not in ROOT", unknownCa, 64},
        {"client certificate not in MY", unknownClient, 70},
    };
    for (const auto& c : cases) {
        const auto started = std::chrono::steady_clock::now();
        const EapPeerOutcome outcome = Run(c.request);
        EXPECT_EQ(outcome.status, c.status) << c.name << ": " << outcome.detail;
        // A refusal comes from the exchange, not from running out of time.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << c.name;
    }
}

TEST_F(RadiusExchange, AServerWithoutTunnelsRefusesAnUnknownIdentityAtOnce) {
    RadiusServerSetup setup;
    setup.users = {{"md", "md5-secret", {M::kMd5}}};
    std::string error;
    // A second server whose only user is an MD5 user; an unknown identity must be refused with 61
    // while the known user still succeeds.
    const auto md5Only = RadiusServer::Start(setup, &error);
    ASSERT_NE(md5Only, nullptr) << error;
    EapPeerOptions options;
    const EapPeerOutcome outcome = RunEapPeer(Md5("nobody", "x"), md5Only->endpoint(), options);
    EXPECT_EQ(outcome.status, 61) << outcome.detail;
    EXPECT_EQ(RunEapPeer(Md5("md", "md5-secret"), md5Only->endpoint(), options).status, 16);
}

TEST_F(RadiusExchange, AThrowawayServerCertificateServesOnlyPeersThatDoNotCheckIt) {
    RadiusServerSetup setup;
    setup.users = {{"alice", "inner-pass", {M::kPeap}}};
    std::string error;
    // No serverPkcs12 is given, so the server uses a certificate made for the run that the suite's
    // authority did not sign: the unchecked request succeeds and the checked one fails with 64.
    const auto server = RadiusServer::Start(setup, &error);
    ASSERT_NE(server, nullptr) << error;
    EapPeerOptions options;
    options.certificateRoot = *folder_ / "certificates";
    EapPeerRequest unchecked = Peap("inner-pass");
    unchecked.caThumbprint.clear();
    EXPECT_EQ(RunEapPeer(unchecked, server->endpoint(), options).status, 16);
    EXPECT_EQ(RunEapPeer(Peap("inner-pass"), server->endpoint(), options).status, 64);
}

TEST_F(RadiusExchange, NoServerOnThePortIsNoAuthenticationServer) {
    RadiusEndpoint nobody = server_->endpoint();
    // Takes the next port, wrapping 65535 to 1, where no server is expected to listen.
    nobody.port = static_cast<std::uint16_t>(nobody.port == 65535 ? 1 : nobody.port + 1);
    EapPeerOptions options;
    // With a 1000 ms limit the peer gives up and reports 67, well inside the four seconds allowed
    // below.
    options.timeoutMs = 1000;
    options.certificateRoot = *folder_ / "certificates";
    const auto started = std::chrono::steady_clock::now();
    const EapPeerOutcome outcome = RunEapPeer(Md5("md", "md5-secret"), nobody, options);
    EXPECT_EQ(outcome.status, 67) << outcome.detail;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
}

TEST_F(RadiusExchange, AWrongSecretIsNotASuccess) {
    RadiusEndpoint forged = server_->endpoint();
    // Only the shared secret differs; whatever status the peer ends with, it must not count as
    // success.
    forged.secret = "not-the-secret";
    EapPeerOptions options;
    options.timeoutMs = 1000;
    const EapPeerOutcome outcome = RunEapPeer(Md5("md", "md5-secret"), forged, options);
    EXPECT_FALSE(outcome.Succeeded());
}

}  // namespace

/*
 * Checks how RadiusEapBackend maps the library's wire credentials to a peer request, refusing LEAP
 * and an empty CA certificate. It also checks that statuses turned into verdicts and back keep
 * their value.
 */
#include "sim/radius/radius_eap_backend.h"

#include <gtest/gtest.h>

namespace {

TEST(RadiusEapBackend, TurnsTheLibrarysCredentialsIntoAPeerRequest) {
    ac_wire::Credentials tls;
    tls.method = ac_wire::Method::kTls;
    tls.identity = "jo";
    tls.domain = "corp.example";
    tls.caCertificate = std::vector<std::uint8_t>(20, 0xCA);
    tls.clientCertificate = std::vector<std::uint8_t>(20, 0xC1);
    // The two 20-byte certificates become the CA and client thumbprints byte for byte, and the
    // identity and domain pass through unchanged.
    const auto request = RadiusEapBackend::PeerRequestOf(tls);
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->method, EapPeerMethod::kTls);
    EXPECT_EQ(request->identity, "jo");
    EXPECT_EQ(request->domain, "corp.example");
    EXPECT_EQ(request->caThumbprint, std::vector<BYTE>(20, 0xCA));
    EXPECT_EQ(request->clientThumbprint, std::vector<BYTE>(20, 0xC1));

    ac_wire::Credentials leap;
    leap.method = ac_wire::Method::kLeap;
    EXPECT_FALSE(RadiusEapBackend::PeerRequestOf(leap).has_value()) << "hostapd has no LEAP";
    // A CA named without a thumbprint must not turn into "no CA", which trusts any server.
    ac_wire::Credentials emptyCa = tls;
    emptyCa.caCertificate = std::vector<std::uint8_t>{};
    EXPECT_FALSE(RadiusEapBackend::PeerRequestOf(emptyCa).has_value());
}

TEST(RadiusEapBackend, EveryExchangeStatusHasTheVerdictOfTheSameStatus) {
    // The round trip must keep every listed failure status, while 16 comes back as the library's
    // generic success.
    for (const int status : {16, 60, 61, 62, 63, 64, 67, 68, 70}) {
        const std::int32_t reported = StatusOfVerdict(RadiusEapBackend::VerdictOfStatus(status));
        EXPECT_EQ(reported, status == 16 ? ac_status::kGenericSuccess : status) << status;
    }
}

}  // namespace

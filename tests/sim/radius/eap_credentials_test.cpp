/*
 * Tests the functions that turn the client library's credential arguments into peer requests. The
 * tunnel methods carry the identity, inner user and password, domain and certificate thumbprints,
 * while MD5 carries an identity and a password. A certificate blob whose length is out of range
 * makes the whole request fail.
 */
#include "sim/radius/eap_credentials.h"

#include <gtest/gtest.h>

namespace {

// Builds a blob whose declared length may exceed what it holds, with all its storage set to fill,
// so a reader that honours length sees exactly length bytes of fill.
AcCertificate Blob(std::uint32_t length, std::uint8_t fill) {
    AcCertificate blob{};
    blob.length = length;
    for (auto& byte : blob.bytes)
        byte = fill;
    return blob;
}

TEST(EapCredentials, CarriesTheTunnelCredentialsAsHandedOver) {
    const AcCertificate ca = Blob(20, 0xCA);
    const auto request = TunnelPeerRequest(EapPeerMethod::kTtls, "anonymous", &ca, nullptr, "alice",
                                           "pw", "corp.example");
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->method, EapPeerMethod::kTtls);
    EXPECT_EQ(request->identity, "anonymous");
    EXPECT_EQ(request->innerUserName, "alice");
    EXPECT_EQ(request->innerPassword, "pw");
    EXPECT_EQ(request->domain, "corp.example");
    // The 20-byte CA blob becomes the thumbprint byte for byte, and the missing client blob leaves
    // its thumbprint empty.
    EXPECT_EQ(request->caThumbprint, std::vector<BYTE>(20, 0xCA));
    EXPECT_TRUE(request->clientThumbprint.empty());

    // A null identity comes back as an empty string.
    const auto md5 = Md5PeerRequest(nullptr, "secret");
    EXPECT_EQ(md5.identity, "");
    EXPECT_EQ(md5.password, "secret");
}

TEST(EapCredentials, RefusesACertificateBlobOutOfRange) {
    // A CA blob that cannot be read must not turn into "no CA" (which would trust any server).
    const struct {
        std::uint32_t length;
        bool accepted;
    } cases[] = {{0, false}, {1, true}, {152, true}, {153, false}, {0xFFFFFFFF, false}};
    for (const auto& c : cases) {
        const AcCertificate blob = Blob(c.length, 0x11);
        EXPECT_EQ(TlsPeerRequest("jo", &blob, nullptr, "").has_value(), c.accepted) << c.length;
        EXPECT_EQ(TlsPeerRequest("jo", nullptr, &blob, "").has_value(), c.accepted) << c.length;
        EXPECT_EQ(
            TunnelPeerRequest(EapPeerMethod::kPeap, "a", &blob, nullptr, "b", "c", "").has_value(),
            c.accepted)
            << c.length;
    }
}

}  // namespace

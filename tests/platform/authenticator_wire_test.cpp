/*
 * Checks the ac_wire codec for authenticator requests and replies, and the ndis_wire framing that
 * carries an encoded request over the socket. The round-trip test encodes and decodes one message
 * of each shape and compares the fields. The malformed-frame test starts from the valid frame of
 * CredentialsRequest and truncates it, extends it or patches single bytes, expecting every decode
 * to fail and the encoder to refuse oversized fields. The socket test wraps that frame in an
 * ndis_wire message and probes its size bound from both sides.
 */
#include "platform/authenticator_wire.h"

#include <gtest/gtest.h>

#include "platform/ndis_socket_protocol.h"

namespace {

using namespace ac_wire;

// Fills every field with something non-default and gives a 20-byte CA certificate but no client
// certificate, so one frame carries both a present and an absent certificate.
Request CredentialsRequest() {
    Request r;
    r.op = Op::kCredentials;
    r.mac = {0x00, 0x0B, 0x6B, 0x12, 0x34, 0x56};
    r.credentials.method = Method::kPeap;
    r.credentials.identity = "anonymous";
    r.credentials.innerUserName = "demo";
    r.credentials.innerPassword = "secret";
    r.credentials.domain = "CORP";
    r.credentials.caCertificate = std::vector<std::uint8_t>(20, 0xAB);
    r.credentials.optionA = 1;
    r.credentials.optionB = 0;
    r.credentials.optionC = 3;
    return r;
}

TEST(AuthenticatorWireTest, RequestsAndRepliesSurviveTheRoundTrip) {
    const Request credentials = CredentialsRequest();
    const auto decoded = DecodeRequest(EncodeRequest(credentials));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->mac, credentials.mac);
    EXPECT_EQ(decoded->credentials.innerPassword, "secret");
    EXPECT_EQ(decoded->credentials.domain, "CORP");
    EXPECT_EQ(decoded->credentials.caCertificate, credentials.credentials.caCertificate);
    // clientCertificate was never set, so it must come back absent rather than present and empty.
    EXPECT_FALSE(decoded->credentials.clientCertificate);
    EXPECT_EQ(decoded->credentials.optionC, 3);

    Request psk;
    psk.op = Op::kPsk;
    psk.binaryKey = true;
    psk.key = std::vector<std::uint8_t>(32, 0x00);  // zero bytes are key bytes like any other
    const auto key = DecodeRequest(EncodeRequest(psk));
    ASSERT_TRUE(key);
    EXPECT_TRUE(key->binaryKey);
    EXPECT_EQ(key->key, psk.key);

    Reply list;
    list.op = Op::kListAdapters;
    list.adapters = {{1, 2, 3, 4, 5, 6}, {6, 5, 4, 3, 2, 1}};
    const auto listed = DecodeReply(EncodeReply(list));
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->adapters, list.adapters);

    Reply query;
    query.op = Op::kQuery;
    query.kind = ReplyKind::kCredentialsRequest;
    const auto asked = DecodeReply(EncodeReply(query));
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->kind, ReplyKind::kCredentialsRequest);
}

TEST(AuthenticatorWireTest, MalformedFramesAreRejected) {
    // Every malformed frame below is derived from this valid one, so each fails for the one change
    // it carries.
    const std::vector<std::uint8_t> good = EncodeRequest(CredentialsRequest());
    ASSERT_FALSE(good.empty());
    // Every truncation, and one byte too many.
    for (std::size_t n = 0; n < good.size(); ++n)
        EXPECT_FALSE(DecodeRequest(std::span(good.data(), n))) << n;
    // One trailing byte must be refused too: the decoder needs the frame to end exactly at its
    // last field.
    std::vector<std::uint8_t> longer = good;
    longer.push_back(0);
    EXPECT_FALSE(DecodeRequest(longer));

    auto patched = [&](std::size_t offset, std::uint8_t value) {
        std::vector<std::uint8_t> bytes = good;
        bytes[offset] = value;
        return bytes;
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> frame;
    };
    // The method byte follows the header and the six-byte MAC, and the identity's length field
    // follows the method byte.
    const std::size_t method = kHeaderSize + 6;
    const std::size_t identityLength = method + 1;
    // As the patches show, byte 0 is the version, byte 1 the operation and bytes 2 and 3 are
    // reserved. The two pre-shared-key frames are spelled out as that header, the MAC, the binary
    // flag and the key length.
    const std::vector<Case> cases = {
        {"other version", patched(0, 2)},
        {"reply bit on a request", patched(1, 0x87)},
        {"unknown operation", patched(1, 9)},
        {"operation 0", patched(1, 0)},
        {"reserved bytes set", patched(2, 1)},
        {"unknown method", patched(method, 2)},
        {"text length past the end", patched(identityLength + 1, 0x03)},
        {"pre-shared key longer than 64",
         {kVersion, static_cast<std::uint8_t>(Op::kPsk), 0, 0, 1, 2, 3, 4, 5, 6, 0, 65}},
        {"binary flag 2",
         {kVersion, static_cast<std::uint8_t>(Op::kPsk), 0, 0, 1, 2, 3, 4, 5, 6, 2, 0}},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(DecodeRequest(c.frame)) << c.name;

    // A certificate longer than the blob holds, and an absent one with a length.
    Request r = CredentialsRequest();
    r.credentials.caCertificate.reset();
    std::vector<std::uint8_t> bytes = EncodeRequest(r);
    // With both certificates absent the tail of the frame has a fixed size, so the CA field's
    // presence byte lies 16 bytes from the end and its length byte follows it.
    const std::size_t certificate = bytes.size() - 12 - 4;  // CA, client, three options
    ASSERT_EQ(bytes[certificate], 0);
    bytes[certificate + 1] = 1;
    EXPECT_FALSE(DecodeRequest(bytes)) << "absent certificate with a length";
    bytes[certificate] = 1;
    bytes[certificate + 1] = 153;
    EXPECT_FALSE(DecodeRequest(bytes)) << "certificate over 152 bytes";

    // Encoding refuses what decoding would.
    r.credentials.identity.assign(kMaxText + 1, 'x');
    // EncodeRequest refuses by returning an empty vector.
    EXPECT_TRUE(EncodeRequest(r).empty());
    Request key;
    key.op = Op::kPsk;
    key.key.assign(kMaxKey + 1, 'x');
    EXPECT_TRUE(EncodeRequest(key).empty());

    // A reply of a list that announces more adapters than it carries.
    Reply list;
    list.op = Op::kListAdapters;
    list.adapters = {{1, 2, 3, 4, 5, 6}};
    std::vector<std::uint8_t> reply = EncodeReply(list);
    // Overwrites the adapter count so it announces two adapters while only one MAC follows.
    reply[kHeaderSize + 4] = 2;
    EXPECT_FALSE(DecodeReply(reply));
    // A request frame lacks the reply bit, so DecodeReply refuses it.
    EXPECT_FALSE(DecodeReply(EncodeRequest(CredentialsRequest()))) << "a request is no reply";
}

TEST(AuthenticatorWireTest, SocketMessagesCarryAFrameWithinItsBound) {
    ndis_wire::Message m;
    m.type = ndis_wire::MessageType::kAuthenticator;
    m.id = 3;
    m.data = EncodeRequest(CredentialsRequest());
    const auto frame = ndis_wire::Encode(m);
    // NextFrame reads one length-prefixed message from the encoded bytes and reports kComplete
    // when the whole message is present.
    const auto next = ndis_wire::NextFrame(frame);
    ASSERT_EQ(next.status, ndis_wire::FrameResult::kComplete);
    EXPECT_EQ(next.message->data, m.data);
    EXPECT_TRUE(ndis_wire::IsClientMessage(next.message->type));
    m.data.assign(ndis_wire::kMaxAuthenticatorFrame + 1, 0);
    EXPECT_TRUE(ndis_wire::Encode(m).empty());
    // A length field past the bound is refused on decoding too.
    m.data.assign(4, 0);
    auto bytes = ndis_wire::Encode(m);
    bytes[ndis_wire::kLengthPrefix + ndis_wire::kHeaderSize + 2] = 0x01;  // 64 KiB + 4
    // Decode takes the message without its outer length prefix, hence the subspan. The patched
    // byte raises the inner length above kMaxAuthenticatorFrame while only four data bytes remain.
    EXPECT_FALSE(ndis_wire::Decode(std::span(bytes).subspan(ndis_wire::kLengthPrefix)));
}

}  // namespace

/*
 * Checks how the simulator wire protocol frames and encodes messages. Each message kind must
 * encode and decode back unchanged, and a close message must have an exact little-endian byte
 * layout. Bodies with one bad byte, or one byte missing or extra, must be rejected, and frames,
 * buffers and device names have size bounds. Encode signals failure with an empty vector, and
 * Decode and BodyLength with an empty optional, so every check is a plain true or false.
 * DecodeFrame joins the two steps a receiver takes: read the 4-byte length prefix, then decode
 * exactly that many body bytes.
 */
#include "platform/ndis_socket_protocol.h"

#include "platform/le_bytes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using ndis_wire::Message;
using ndis_wire::MessageType;

// Splits a whole encoded frame into its 4-byte prefix and its body. It returns nothing unless
// BodyLength accepts the prefix and the prefix names exactly the bytes that follow, so a frame one
// byte too long or too short is rejected before Decode sees it.
std::optional<Message> DecodeFrame(const std::vector<std::uint8_t>& frame) {
    if (frame.size() < ndis_wire::kLengthPrefix)
        return std::nullopt;
    const std::span<const std::uint8_t, ndis_wire::kLengthPrefix> prefix(frame.data(), 4);
    const auto length = ndis_wire::BodyLength(prefix);
    if (!length || *length != frame.size() - 4)
        return std::nullopt;
    return ndis_wire::Decode(std::span<const std::uint8_t>(frame).subspan(4));
}

TEST(NdisSocketProtocolTest, EveryMessageSurvivesARoundTrip) {
    // One message of each of the eight kinds, with fields set away from their defaults, so a field
    // that Encode or Decode drops or swaps shows up as a mismatch below.
    std::vector<Message> messages(8);
    messages[0].type = MessageType::kOpen;
    messages[0].text = "\\Device\\{GUID}";
    messages[1].type = MessageType::kClose;
    messages[1].device = 0x0102030405060708ull;
    messages[2].type = MessageType::kRequest;
    messages[2].device = 7;
    messages[2].query = false;
    messages[2].oid = 0x0D010102;
    messages[2].bufferLength = 3;
    messages[2].data = {1, 2, 3};
    messages[3].type = MessageType::kAction;
    messages[3].text = R"({"unplug":0})";
    messages[4].type = MessageType::kOpenReply;
    messages[4].device = 42;
    messages[5].type = MessageType::kRequestReply;
    messages[5].status = 0xC0010016;
    messages[5].written = 1;
    messages[5].needed = 36;
    messages[5].data = {9, 8};
    messages[6].type = MessageType::kActionReply;
    messages[6].ok = true;
    messages[6].text = "done";
    messages[7].type = MessageType::kErrorReply;
    messages[7].text = "malformed";
    // Distinct ids from 100 upward show that the id survives for every kind, not just one.
    std::uint32_t id = 100;
    for (auto& m : messages) {
        m.id = id++;
        const auto frame = ndis_wire::Encode(m);
        ASSERT_FALSE(frame.empty()) << int(m.type);
        const auto back = DecodeFrame(frame);
        ASSERT_TRUE(back) << int(m.type);
        EXPECT_EQ(back->type, m.type);
        EXPECT_EQ(back->id, m.id);
        EXPECT_EQ(back->text, m.text);
        EXPECT_EQ(back->device, m.device);
        EXPECT_EQ(back->query, m.query);
        EXPECT_EQ(back->oid, m.oid);
        EXPECT_EQ(back->bufferLength, m.bufferLength);
        EXPECT_EQ(back->data, m.data);
        EXPECT_EQ(back->status, m.status);
        EXPECT_EQ(back->written, m.written);
        EXPECT_EQ(back->needed, m.needed);
        EXPECT_EQ(back->ok, m.ok);
    }
}

TEST(NdisSocketProtocolTest, FieldsAreLittleEndian) {
    Message m;
    m.type = MessageType::kClose;
    m.id = 0x11223344;
    m.device = 0x0102030405060708ull;
    // The expected bytes, field by field: prefix 16 (the body length), then version 2, type byte 2
    // for kClose, and two zero reserved bytes. Next come the id 0x11223344 as 44 33 22 11, and the
    // device as 08 down to 01, lowest byte first.
    const std::vector<std::uint8_t> expected = {16,   0,    0, 0, 2, 2, 0, 0, 0x44, 0x33,
                                                0x22, 0x11, 8, 7, 6, 5, 4, 3, 2,    1};
    EXPECT_EQ(ndis_wire::Encode(m), expected);
}

TEST(NdisSocketProtocolTest, MalformedBodiesAreRejected) {
    Message request;
    request.type = MessageType::kRequest;
    request.oid = 0x01010102;
    request.bufferLength = 6;
    request.data.assign(6, 0);
    const auto good = ndis_wire::Encode(request);
    // The body alone, without its 4-byte prefix. The offsets below count from its first byte,
    // where offset 0 is the version, 1 the type and 2 a reserved byte.
    const std::vector<std::uint8_t> body(good.begin() + 4, good.end());
    ASSERT_TRUE(ndis_wire::Decode(body));

    struct Case {
        const char* what;
        std::size_t offset;
        std::uint8_t value;
    };
    // Each edit changes one byte of a valid request body. Going by the case names, offsets 16, 21
    // and 25 hold the query flag and the low bytes of the buffer length and the data length.
    // Writing 7 and 5 there means neither length matches the six data bytes present.
    const Case edits[] = {
        {"version 0", 0, 0},    {"a version from the future", 0, 3},
        {"type", 1, 0x55},      {"reserved", 2, 1},
        {"query flag", 16, 2},  {"buffer length", 21, 7},
        {"data length", 25, 5}, {"a reply type over request fields", 1, 0x81},
    };
    for (const auto& e : edits) {
        auto bad = body;
        bad[e.offset] = e.value;
        EXPECT_FALSE(ndis_wire::Decode(bad)) << e.what;
    }
    // A body one byte short, one byte long, or empty must also fail, because Decode treats the
    // span it is given as the exact body.
    auto truncated = body;
    truncated.pop_back();
    EXPECT_FALSE(ndis_wire::Decode(truncated));
    auto trailing = body;
    trailing.push_back(0);
    EXPECT_FALSE(ndis_wire::Decode(trailing));
    EXPECT_FALSE(ndis_wire::Decode({}));

    // A data length field far beyond the body must not be followed.
    auto huge = body;
    // Sets all four bytes of the data length to 0xFF, so a decoder that trusted the field would
    // read far past the end of the body.
    huge[25] = huge[26] = huge[27] = huge[28] = 0xFF;
    EXPECT_FALSE(ndis_wire::Decode(huge));
}

TEST(NdisSocketProtocolTest, LengthsAreBounded) {
    // Builds only a 4-byte prefix holding n. BodyLength accepts exactly kHeaderSize through
    // kMaxFrameBody, so each bound is probed on both sides.
    const auto body = [](std::size_t n) { return U32Bytes(static_cast<std::uint32_t>(n)); };
    EXPECT_FALSE(ndis_wire::BodyLength(body(0)));
    EXPECT_FALSE(ndis_wire::BodyLength(body(ndis_wire::kHeaderSize - 1)));
    EXPECT_TRUE(ndis_wire::BodyLength(body(ndis_wire::kHeaderSize)));
    EXPECT_TRUE(ndis_wire::BodyLength(body(ndis_wire::kMaxFrameBody)));
    EXPECT_FALSE(ndis_wire::BodyLength(body(ndis_wire::kMaxFrameBody + 1)));
    EXPECT_FALSE(ndis_wire::BodyLength(body(0xFFFFFFFF)));

    Message request;
    request.type = MessageType::kRequest;
    // Exactly kMaxBuffer data bytes still encode and decode. One byte more, or a bufferLength that
    // differs from the data size, makes Encode return an empty frame.
    request.bufferLength = ndis_wire::kMaxBuffer;
    request.data.assign(ndis_wire::kMaxBuffer, 0xAB);
    EXPECT_TRUE(DecodeFrame(ndis_wire::Encode(request)));
    request.bufferLength += 1;
    request.data.push_back(0);
    EXPECT_TRUE(ndis_wire::Encode(request).empty());
    request.bufferLength = 4;  // data must match the buffer length
    EXPECT_TRUE(ndis_wire::Encode(request).empty());
}

// Version 1 peers keep their 64 KiB bound: a version 1 frame is understood, and one that carries
// more than a version 1 peer could is malformed.
TEST(NdisSocketProtocolTest, VersionOneFramesKeepTheirBound) {
    Message reply;
    reply.version = 1;
    reply.type = MessageType::kRequestReply;
    reply.data.assign(ndis_wire::kMaxBufferV1, 0x5A);
    auto frame = ndis_wire::Encode(reply);
    ASSERT_FALSE(frame.empty());
    // frame[4] is the first body byte after the prefix, which is the version.
    EXPECT_EQ(frame[4], 1);
    auto decoded = DecodeFrame(frame);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->version, 1);
    EXPECT_EQ(decoded->data.size(), ndis_wire::kMaxBufferV1);

    // One byte over kMaxBufferV1 cannot be encoded as version 1, yet the same data encodes as
    // version 2.
    reply.data.push_back(0);
    EXPECT_TRUE(ndis_wire::Encode(reply).empty());
    reply.version = 2;
    frame = ndis_wire::Encode(reply);
    ASSERT_FALSE(frame.empty());
    frame[4] = 1;  // the same bytes claimed as version 1
    EXPECT_FALSE(DecodeFrame(frame));

    // Device names have their own bound, kMaxDeviceName, and Encode enforces it.
    Message open;
    open.type = MessageType::kOpen;
    open.text.assign(ndis_wire::kMaxDeviceName + 1, 'x');
    EXPECT_TRUE(ndis_wire::Encode(open).empty());
}

}  // namespace

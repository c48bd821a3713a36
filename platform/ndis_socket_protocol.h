// Wire format between the request library's socket transport and `wlansim serve`.
//
// Every message is one frame: a 32-bit little-endian body length, then the body. The body starts
// with a fixed header (protocol version, message type, two zero bytes, a request id the reply
// echoes), followed by the message's fields, all little-endian:
//
//   open          name length u16, name bytes              -> open reply    device u64 (0: absent)
//   close         device u64                               -> close reply   (no fields)
//   request       device u64, query u8, oid u32,           -> request reply status u32,
//                 buffer length u32, data length u32,                       written u32, needed
//                 data (the buffer's current bytes)                         u32, data length u32,
//                                                                           data (query: buffer)
//   action        text length u32, JSON text               -> action reply  ok u8, text length
//                                                                           u32, message text
//   authenticator frame length u32, frame (a request of    -> authenticator frame length u32,
//                 the 802.1X client library,                  reply         frame (empty: the
//                 authenticator_wire.h)                                     server has none)
//   error reply   text length u32, text (sent before the server drops a malformed connection)
//
// A body longer than kMaxFrameBody, a length field that runs past the body, trailing bytes and an
// unknown version or type all make the frame malformed. Decoders never read outside the bytes
// they are given.
//
// The authenticator messages were added beside the others without changing any frame's layout:
// a server that does not know them answers with an error reply and drops the connection, which
// the client library reports as an unreachable authenticator.
//
// Version 2 carries request buffers of up to kMaxBuffer (4 MiB, room for scan lists of thousands of
// networks); version 1 peers stopped at 64 KiB. The layout is the same, so a version 1 frame is
// still decoded, within the version 1 bounds, and answered in version 1 (Message::version).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/win_types.h"

namespace ndis_wire {

inline constexpr std::uint8_t kVersion = 2;
inline constexpr std::uint8_t kOldestVersion = 1;
inline constexpr std::size_t kLengthPrefix = 4;
inline constexpr std::size_t kHeaderSize = 8;
inline constexpr std::size_t kMaxBuffer = 4 * 1024 * 1024;  // largest request buffer carried
inline constexpr std::size_t kMaxBufferV1 = 64 * 1024;      // the same for version 1 peers
inline constexpr std::size_t kMaxDeviceName = 1024;
inline constexpr std::size_t kMaxText = 64 * 1024;  // action JSON and reply texts
inline constexpr std::size_t kMaxFrameBody = kMaxBuffer + 64;
inline constexpr std::size_t kMaxAuthenticatorFrame = 8 * 1024;  // ac_wire::kMaxFrame

// The largest request buffer a frame of the given version may carry.
constexpr std::size_t MaxBufferFor(std::uint8_t version) {
    return version == 1 ? kMaxBufferV1 : kMaxBuffer;
}

enum class MessageType : std::uint8_t {
    kOpen = 1,
    kClose = 2,
    kRequest = 3,
    kAction = 4,
    kAuthenticator = 5,
    kOpenReply = 0x81,
    kCloseReply = 0x82,
    kRequestReply = 0x83,
    kActionReply = 0x84,
    kAuthenticatorReply = 0x85,
    kErrorReply = 0xFF,
};

// One decoded message; the fields its type does not carry stay at their defaults.
struct Message {
    std::uint8_t version = kVersion;  // replies are sent in the version of their request
    MessageType type = MessageType::kErrorReply;
    std::uint32_t id = 0;
    std::string text;                // open: device name; action: JSON; replies: message
    std::uint64_t device = 0;        // close, request, open reply
    bool query = true;               // request
    DWORD oid = 0;                   // request
    DWORD bufferLength = 0;          // request: the caller's buffer length
    std::vector<std::uint8_t> data;  // request: buffer bytes; request reply: bytes back;
                                     // authenticator messages: the frame
    DWORD status = 0;                // request reply
    DWORD written = 0;               // request reply
    DWORD needed = 0;                // request reply
    bool ok = false;                 // action reply
};

// Encodes a whole frame (length prefix included). Returns an empty vector when a field is over
// its bound (name, text or data too long, data longer than the buffer length).
std::vector<std::uint8_t> Encode(const Message& message);

// The body length announced by a 4-byte prefix, or nullopt when it is out of bounds (a frame
// that must be rejected before its body is read).
std::optional<std::size_t> BodyLength(std::span<const std::uint8_t, kLengthPrefix> prefix);

// Decodes one body (without the length prefix). nullopt when malformed.
std::optional<Message> Decode(std::span<const std::uint8_t> body);

// The first frame of a byte stream: a decoded message and the bytes it took, a request for more
// bytes, or a malformed frame (after which the stream cannot be resynchronised).
struct FrameResult {
    enum Status { kNeedMore, kComplete, kMalformed } status = kNeedMore;
    std::size_t size = 0;
    std::optional<Message> message;  // set when complete
};
FrameResult NextFrame(std::span<const std::uint8_t> input);

// True for the types a client may send (open, close, request, action, authenticator).
bool IsClientMessage(MessageType type);

}  // namespace ndis_wire

// Wire format between the 802.1X client library and the simulator's authenticator. One request
// frame gets one reply frame; the frames travel through the in-process transport as they are, and
// inside the authenticator messages of the request socket (ndis_socket_protocol.h).
//
// Every frame starts with a header: format version u8, operation u8 (replies: | 0x80), two zero
// bytes. The fields follow, little-endian; texts are a u16 length and their bytes:
//
//   hello                                            -> result i32
//   list adapters                                    -> result i32, count u8, count x MAC (6)
//   authenticate     MAC, start i32                  -> result i32
//   stop             MAC                             -> result i32
//   query            MAC, wait ms u32                -> result i32, kind u8 (0 status, 1 the
//                                                       authenticator asks for credentials)
//   configure WPA    MAC, wpa i32                    -> result i32
//   credentials      MAC, method u8, identity, password, inner user name, inner password, domain,
//                    CA certificate, client certificate (each: present u8, length u8, bytes),
//                    option A i32, option B i32, option C i32 -> result i32
//   pre-shared key   MAC, binary u8, key length u8, key bytes -> result i32
//
// result is 0 for success or a status number of the library's table (query: the status reported).
// A frame longer than kMaxFrame, a field past the end, trailing bytes, an unknown version or
// operation, or a value out of its range make the frame malformed. Decoders never read outside
// the bytes they are given.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ac_wire {

inline constexpr std::uint8_t kVersion = 1;
inline constexpr std::size_t kHeaderSize = 4;
inline constexpr std::size_t kMaxText = 1024;  // identity, passwords, domain
inline constexpr std::size_t kMaxCertificate = 152;
inline constexpr std::size_t kMaxKey = 64;        // a passphrase of 63 or a binary key of 32
inline constexpr std::size_t kMaxAdapters = 255;  // adapters in one listing
inline constexpr std::size_t kMaxFrame = 8 * 1024;

using Mac = std::array<std::uint8_t, 6>;

enum class Op : std::uint8_t {
    kHello = 1,
    kListAdapters = 2,
    kAuthenticate = 3,
    kStop = 4,
    kQuery = 5,
    kConfigWpa = 6,
    kCredentials = 7,
    kPsk = 8,
};

// EAP methods of the credential calls, numbered as the key methods are.
enum class Method : std::uint8_t { kLeap = 1, kPeap = 3, kTls = 4, kTtls = 5, kMd5 = 6 };

struct Credentials {
    Method method = Method::kPeap;
    std::string identity;
    std::string password;
    std::string innerUserName;
    std::string innerPassword;
    std::string domain;
    std::optional<std::vector<std::uint8_t>> caCertificate;  // thumbprint bytes
    std::optional<std::vector<std::uint8_t>> clientCertificate;
    std::int32_t optionA = 1;
    std::int32_t optionB = 0;
    std::int32_t optionC = 3;
};

struct Request {
    Op op = Op::kHello;
    Mac mac{};                 // every operation on one adapter
    std::int32_t value = 0;    // authenticate: start; configure WPA: wpa
    std::uint32_t waitMs = 0;  // query
    Credentials credentials;   // credentials
    bool binaryKey = false;    // pre-shared key
    std::vector<std::uint8_t> key;
};

enum class ReplyKind : std::uint8_t { kStatus = 0, kCredentialsRequest = 1 };

struct Reply {
    Op op = Op::kHello;
    std::int32_t result = 0;
    ReplyKind kind = ReplyKind::kStatus;  // query
    std::vector<Mac> adapters;            // list adapters
};

// Whether the operation names an adapter.
bool TakesAdapter(Op op);

// Encodes a frame; empty when a field is over its bound.
std::vector<std::uint8_t> EncodeRequest(const Request& request);
std::vector<std::uint8_t> EncodeReply(const Reply& reply);

// Decodes a frame; nullopt when malformed.
std::optional<Request> DecodeRequest(std::span<const std::uint8_t> frame);
std::optional<Reply> DecodeReply(std::span<const std::uint8_t> frame);

}  // namespace ac_wire

// Status numbers of the client library that the authenticator and the library itself report.
namespace ac_status {
inline constexpr std::int32_t kSuccess = 0;  // a call that did its work (not a status number)
inline constexpr std::int32_t kRemoveAdapter = 2;
inline constexpr std::int32_t kStopped = 10;
inline constexpr std::int32_t kGenericSuccess = 12;
inline constexpr std::int32_t kConnecting = 13;
inline constexpr std::int32_t kAcquired = 18;
inline constexpr std::int32_t kAuthenticating = 19;
inline constexpr std::int32_t kNoStatusChange = 33;
inline constexpr std::int32_t kFailure = 41;
inline constexpr std::int32_t kInitializationFailure = 42;
inline constexpr std::int32_t kOutOfHandles = 43;
inline constexpr std::int32_t kNoMoreAdapters = 45;
inline constexpr std::int32_t kNotAdapterContext = 46;
inline constexpr std::int32_t kNotCorrectContext = 47;
inline constexpr std::int32_t kNotGlobalContext = 49;
inline constexpr std::int32_t kNotIteratorContext = 50;
inline constexpr std::int32_t kNullParameter = 51;
inline constexpr std::int32_t kNullContext = 52;
inline constexpr std::int32_t kInvalidParameter = 59;
inline constexpr std::int32_t kIdentityRejected = 61;
inline constexpr std::int32_t kPasswordRejected = 62;
inline constexpr std::int32_t kEapMethodRejected = 63;
inline constexpr std::int32_t kInvalidServerCertificate = 64;
inline constexpr std::int32_t kSuccessKeyReceived = 69;
inline constexpr std::int32_t kTlsCertificateRejected = 70;
}  // namespace ac_status

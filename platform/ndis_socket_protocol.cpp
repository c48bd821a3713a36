/*
 * Encodes and decodes the little-endian frames exchanged between the socket client and the
 * simulator. Encode builds a whole frame through Writer, writing a zero length prefix first and
 * patching it once the body is known. Decode walks a body through Reader, whose first short read
 * fails every later read, and checks the header, each type's fields and that no bytes are left
 * over. BodyLength lets a stream reader reject an out-of-range prefix before buffering a body, and
 * NextFrame splits the first complete frame off a byte stream. Size limits depend on the frame's
 * version through MaxBufferFor.
 */
#include "platform/ndis_socket_protocol.h"

namespace ndis_wire {
namespace {

// Writer appends without any bounds checks, so Encode validates every length before writing the
// field.
class Writer {
  public:
    void U8(std::uint8_t v) { bytes_.push_back(v); }
    // Bytes go out least significant first: U16(0x1234) appends 0x34 and then 0x12.
    void U16(std::uint16_t v) {
        for (int i = 0; i < 2; ++i)
            bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void U32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void U64(std::uint64_t v) {
        for (int i = 0; i < 8; ++i)
            bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void Bytes(const std::uint8_t* p, std::size_t n) { bytes_.insert(bytes_.end(), p, p + n); }
    // Returned by reference so Encode can patch the prefix in place and then move the vector out.
    std::vector<std::uint8_t>& Result() { return bytes_; }

  private:
    std::vector<std::uint8_t> bytes_;
};

// Bounds-checked little-endian reads; any read past the end fails and sticks.
class Reader {
  public:
    // Only a span is kept, so the caller's bytes must outlive the Reader; Decode keeps both in one
    // scope.
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    bool U8(std::uint8_t& v) {
        if (!Has(1))
            return false;
        v = bytes_[pos_++];
        return true;
    }
    bool U16(std::uint16_t& v) {
        std::uint64_t w;
        if (!Le(2, w))
            return false;
        v = static_cast<std::uint16_t>(w);
        return true;
    }
    bool U32(std::uint32_t& v) {
        std::uint64_t w;
        if (!Le(4, w))
            return false;
        v = static_cast<std::uint32_t>(w);
        return true;
    }
    bool U64(std::uint64_t& v) { return Le(8, v); }
    // Has is checked before pos_ + n is formed, so a huge length taken from the wire fails instead
    // of producing an out-of-range iterator.
    bool Bytes(std::size_t n, std::vector<std::uint8_t>& out) {
        if (!Has(n))
            return false;
        out.assign(bytes_.begin() + pos_, bytes_.begin() + pos_ + n);
        pos_ += n;
        return true;
    }
    bool Text(std::size_t n, std::string& out) {
        if (!Has(n))
            return false;
        out.assign(reinterpret_cast<const char*>(bytes_.data() + pos_), n);
        pos_ += n;
        return true;
    }
    // ok_ is required too, so an earlier failed read makes the body malformed even when pos_ sits
    // at the end.
    bool AtEnd() const { return ok_ && pos_ == bytes_.size(); }

  private:
    // Compares n with the bytes remaining rather than computing pos_ + n, which cannot overflow
    // because pos_ never passes the size. Once ok_ is false it stays false, so a chain of && reads
    // stops at the first short field.
    bool Has(std::size_t n) {
        if (!ok_ || bytes_.size() - pos_ < n)
            ok_ = false;
        return ok_;
    }
    // Assembles n bytes least significant first: the bytes 0x01 0x02 give 0x0201.
    bool Le(std::size_t n, std::uint64_t& v) {
        if (!Has(n))
            return false;
        v = 0;
        for (std::size_t i = 0; i < n; ++i)
            v |= std::uint64_t{bytes_[pos_ + i]} << (8 * i);
        pos_ += n;
        return true;
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

// Each enumerator is listed explicitly, so a byte that matches none of them, such as 0x06, falls
// through to false; Decode calls this before casting the type into the Message.
bool KnownType(std::uint8_t t) {
    switch (static_cast<MessageType>(t)) {
        case MessageType::kOpen:
        case MessageType::kClose:
        case MessageType::kRequest:
        case MessageType::kAction:
        case MessageType::kOpenReply:
        case MessageType::kCloseReply:
        case MessageType::kRequestReply:
        case MessageType::kActionReply:
        case MessageType::kAuthenticator:
        case MessageType::kAuthenticatorReply:
        case MessageType::kErrorReply:
            return true;
    }
    return false;
}

}  // namespace

// Only request types count, so a server can refuse a reply type that arrives from a client.
bool IsClientMessage(MessageType type) {
    return type == MessageType::kOpen || type == MessageType::kClose ||
           type == MessageType::kRequest || type == MessageType::kAction ||
           type == MessageType::kAuthenticator;
}

// An empty vector is the only failure signal; the server's Queue detects it by comparing the
// output size before and after.
std::vector<std::uint8_t> Encode(const Message& m) {
    if (m.version < kOldestVersion || m.version > kVersion)
        return {};
    // A version 1 reply is held to 64 KiB, so a 100 KiB query result is refused rather than sent
    // to a peer that cannot take it.
    const std::size_t maxBuffer = MaxBufferFor(m.version);
    Writer w;
    w.U32(0);  // body length, patched below
    w.U8(m.version);
    w.U8(static_cast<std::uint8_t>(m.type));
    w.U16(0);
    w.U32(m.id);
    switch (m.type) {
        case MessageType::kOpen:
            if (m.text.size() > kMaxDeviceName)
                return {};
            w.U16(static_cast<std::uint16_t>(m.text.size()));
            w.Bytes(reinterpret_cast<const std::uint8_t*>(m.text.data()), m.text.size());
            break;
        case MessageType::kClose:
            w.U64(m.device);
            break;
        case MessageType::kRequest:
            // data must hold exactly bufferLength bytes, because both lengths go on the wire and
            // Decode rejects a frame where they differ.
            if (m.bufferLength > maxBuffer || m.data.size() != m.bufferLength)
                return {};
            w.U64(m.device);
            w.U8(m.query ? 1 : 0);
            w.U32(m.oid);
            w.U32(m.bufferLength);
            w.U32(static_cast<std::uint32_t>(m.data.size()));
            w.Bytes(m.data.data(), m.data.size());
            break;
        case MessageType::kOpenReply:
            w.U64(m.device);
            break;
        case MessageType::kCloseReply:
            break;
        case MessageType::kRequestReply:
            if (m.data.size() > maxBuffer)
                return {};
            w.U32(m.status);
            w.U32(m.written);
            w.U32(m.needed);
            w.U32(static_cast<std::uint32_t>(m.data.size()));
            w.Bytes(m.data.data(), m.data.size());
            break;
        case MessageType::kAction:
        case MessageType::kErrorReply:
            if (m.text.size() > kMaxText)
                return {};
            w.U32(static_cast<std::uint32_t>(m.text.size()));
            w.Bytes(reinterpret_cast<const std::uint8_t*>(m.text.data()), m.text.size());
            break;
        case MessageType::kAuthenticator:
        case MessageType::kAuthenticatorReply:
            if (m.data.size() > kMaxAuthenticatorFrame)
                return {};
            w.U32(static_cast<std::uint32_t>(m.data.size()));
            w.Bytes(m.data.data(), m.data.size());
            break;
        case MessageType::kActionReply:
            if (m.text.size() > kMaxText)
                return {};
            w.U8(m.ok ? 1 : 0);
            w.U32(static_cast<std::uint32_t>(m.text.size()));
            w.Bytes(reinterpret_cast<const std::uint8_t*>(m.text.data()), m.text.size());
            break;
        // Reached only for a type value outside the enumerators, for example one cast from an
        // arbitrary byte.
        default:
            return {};
    }
    auto& bytes = w.Result();
    // The body excludes the prefix. A version 2 request carrying a 4 MiB buffer needs 8 + 8 + 1 +
    // 4 + 4 + 4 + 4194304 = 4194333 bytes, which is within the limit of 4194304 + 64.
    const std::size_t body = bytes.size() - kLengthPrefix;
    if (body > MaxBufferFor(m.version) + 64)
        return {};
    // Writes the body length into the four prefix bytes, least significant first, the same order
    // BodyLength reads.
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<std::uint8_t>(body >> (8 * i));
    return std::move(bytes);
}

// The frame's version is not known yet, so this applies the version 2 ceiling; Decode narrows it
// for version 1. The lower bound guarantees room for the 8-byte header.
std::optional<std::size_t> BodyLength(std::span<const std::uint8_t, kLengthPrefix> prefix) {
    const std::size_t n = std::size_t{prefix[0]} | std::size_t{prefix[1]} << 8 |
                          std::size_t{prefix[2]} << 16 | std::size_t{prefix[3]} << 24;
    if (n < kHeaderSize || n > kMaxFrameBody)
        return std::nullopt;
    return n;
}

std::optional<Message> Decode(std::span<const std::uint8_t> body) {
    // Checked before anything is read, so Decode is safe to call on a body that never passed
    // through BodyLength.
    if (body.size() > kMaxFrameBody)
        return std::nullopt;
    Reader r(body);
    std::uint8_t version = 0, type = 0;
    std::uint16_t reserved = 0;
    Message m;
    if (!r.U8(version) || !r.U8(type) || !r.U16(reserved) || !r.U32(m.id))
        return std::nullopt;
    if (version < kOldestVersion || version > kVersion || reserved != 0 || !KnownType(type))
        return std::nullopt;
    const std::size_t maxBuffer = MaxBufferFor(version);
    // Once the version is known the body is held to that version's limit, so a version 1 body of
    // 65 KiB fails here even though BodyLength accepted it.
    if (body.size() > maxBuffer + 64)
        return std::nullopt;
    m.version = version;
    m.type = static_cast<MessageType>(type);

    bool ok = false;
    switch (m.type) {
        case MessageType::kOpen: {
            std::uint16_t n = 0;
            ok = r.U16(n) && n <= kMaxDeviceName && r.Text(n, m.text);
            break;
        }
        case MessageType::kClose:
        case MessageType::kOpenReply:
            ok = r.U64(m.device);
            break;
        case MessageType::kRequest: {
            std::uint8_t query = 0;
            std::uint32_t n = 0;
            // query must be 0 or 1 and the data length must equal bufferLength. Each length is
            // bounded before Bytes copies it, so a bad length fails without a large allocation.
            ok = r.U64(m.device) && r.U8(query) && query <= 1 && r.U32(m.oid) &&
                 r.U32(m.bufferLength) && m.bufferLength <= maxBuffer && r.U32(n) &&
                 n == m.bufferLength && r.Bytes(n, m.data);
            // Set even when a read failed; in that case the whole message is discarded below.
            m.query = query == 1;
            break;
        }
        case MessageType::kCloseReply:
            ok = true;
            break;
        case MessageType::kRequestReply: {
            std::uint32_t n = 0;
            ok = r.U32(m.status) && r.U32(m.written) && r.U32(m.needed) && r.U32(n) &&
                 n <= maxBuffer && r.Bytes(n, m.data);
            break;
        }
        case MessageType::kAction:
        case MessageType::kErrorReply: {
            std::uint32_t n = 0;
            ok = r.U32(n) && n <= kMaxText && r.Text(n, m.text);
            break;
        }
        case MessageType::kAuthenticator:
        case MessageType::kAuthenticatorReply: {
            std::uint32_t n = 0;
            ok = r.U32(n) && n <= kMaxAuthenticatorFrame && r.Bytes(n, m.data);
            break;
        }
        case MessageType::kActionReply: {
            std::uint8_t flag = 0;
            std::uint32_t n = 0;
            ok = r.U8(flag) && flag <= 1 && r.U32(n) && n <= kMaxText && r.Text(n, m.text);
            m.ok = flag == 1;
            break;
        }
    }
    // Trailing bytes are rejected: a close body of 17 bytes instead of 16 leaves AtEnd false.
    if (!ok || !r.AtEnd())
        return std::nullopt;
    return m;
}

// Returns kNeedMore with size 0 while the prefix or body is incomplete. An out-of-range prefix is
// reported as malformed at once, so the body is never awaited or buffered.
FrameResult NextFrame(std::span<const std::uint8_t> input) {
    FrameResult result;
    if (input.size() < kLengthPrefix)
        return result;
    const auto length = BodyLength(input.first<kLengthPrefix>());
    if (!length) {
        result.status = FrameResult::kMalformed;
        return result;
    }
    // The subtraction cannot wrap, because input holds at least kLengthPrefix bytes by this point.
    if (input.size() - kLengthPrefix < *length)
        return result;
    result.message = Decode(input.subspan(kLengthPrefix, *length));
    result.status = result.message ? FrameResult::kComplete : FrameResult::kMalformed;
    // size is set even when Decode fails; a caller treats kMalformed as the end of the stream.
    result.size = kLengthPrefix + *length;
    return result;
}

}  // namespace ndis_wire

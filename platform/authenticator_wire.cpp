/*
 * Encodes and decodes the little-endian frames between the client library and the authenticator.
 * Each frame opens with a four-byte header: the version, the operation with bit 0x80 set on
 * replies, and a reserved u16 that must be 0. Requests other than hello and adapter listing then
 * carry the adapter's MAC and fields per operation; replies carry a signed result, plus a kind for
 * queries and a MAC list for listings. Encoders return an empty vector when a bound is broken, and
 * decoders return nullopt unless every field is in range and no bytes are left over.
 */
#include "platform/authenticator_wire.h"

#include "platform/le_bytes.h"

namespace ac_wire {
namespace {

class Writer {
  public:
    // Room for a typical frame up front: fewer reallocations, and GCC 12 at -O3 no longer
    // mistakes the first growth of a tiny buffer for an overflow.
    Writer() { out_.bytes().reserve(256); }
    void U8(std::uint8_t v) { out_.U8(v); }
    void U16(std::uint16_t v) { out_.U16(v); }
    void U32(std::uint32_t v) { out_.U32(v); }
    // A signed value goes on the wire as the same 32 bits, unsigned.
    void I32(std::int32_t v) { out_.U32(static_cast<std::uint32_t>(v)); }
    void Bytes(const std::uint8_t* p, std::size_t n) { out_.Bytes(p, n); }
    // False when the text is over its bound.
    bool Text(const std::string& text) {
        if (text.size() > kMaxText)
            return false;
        U16(static_cast<std::uint16_t>(text.size()));
        Bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        return true;
    }
    bool Certificate(const std::optional<std::vector<std::uint8_t>>& certificate) {
        // An absent certificate is two zero bytes (flag 0, length 0); a present one is flag 1, a
        // one-byte length and the bytes.
        if (!certificate) {
            U8(0);
            U8(0);
            return true;
        }
        if (certificate->size() > kMaxCertificate)
            return false;
        U8(1);
        U8(static_cast<std::uint8_t>(certificate->size()));
        Bytes(certificate->data(), certificate->size());
        return true;
    }
    void Header(Op op, bool reply) {
        U8(kVersion);
        // Example: an operation with value 5 sent as a reply has op byte 0x85.
        U8(static_cast<std::uint8_t>(static_cast<std::uint8_t>(op) | (reply ? 0x80 : 0)));
        U16(0);
    }
    std::vector<std::uint8_t> Take() {
        // The total size is checked only once the frame is built, so an oversized frame is dropped
        // whole as an empty vector.
        if (out_.size() > kMaxFrame)
            return {};
        return out_.Take();
    }

  private:
    LEWriter out_;
};

// A cursor over LEReader: every read checks its bounds, and the first failure sticks.
class Cursor {
  public:
    explicit Cursor(std::span<const std::uint8_t> bytes) : in_(bytes) {}

    bool U8(std::uint8_t& v) { return Step(in_.U8(pos_, v), 1); }
    bool U16(std::uint16_t& v) { return Step(in_.U16(pos_, v), 2); }
    bool U32(std::uint32_t& v) { return Step(in_.U32(pos_, v), 4); }
    bool I32(std::int32_t& v) { return Step(in_.I32(pos_, v), 4); }
    bool Bytes(std::size_t n, std::vector<std::uint8_t>& out) {
        const auto sub = in_.Sub(pos_, n);
        // Sub yields an empty span for a range past the end; an empty span is accepted only when
        // zero bytes were asked for.
        if (!ok_ || (sub.empty() && n != 0))
            return ok_ = false;
        out.assign(sub.begin(), sub.end());
        pos_ += n;
        return true;
    }
    bool Mac(ac_wire::Mac& mac) { return Step(in_.Bytes(pos_, mac.data(), mac.size()), 6); }
    bool Text(std::string& out) {
        std::uint16_t n = 0;
        std::vector<std::uint8_t> bytes;
        if (!U16(n) || n > kMaxText || !Bytes(n, bytes))
            return ok_ = false;
        out.assign(bytes.begin(), bytes.end());
        return true;
    }
    bool Certificate(std::optional<std::vector<std::uint8_t>>& out) {
        std::uint8_t present = 0, n = 0;
        // The presence flag must be 0 or 1 and the length within kMaxCertificate, whether or not a
        // certificate follows.
        if (!U8(present) || present > 1 || !U8(n) || n > kMaxCertificate)
            return ok_ = false;
        if (present == 0) {
            out.reset();
            // An absent certificate must also have length 0; a nonzero length fails the cursor.
            return n == 0 || (ok_ = false);
        }
        std::vector<std::uint8_t> bytes;
        if (!Bytes(n, bytes))
            return false;
        out = std::move(bytes);
        return true;
    }
    // Also false after any failed read, since the first failure sticks in ok_.
    bool AtEnd() const { return ok_ && pos_ == in_.size(); }

  private:
    bool Step(bool read, std::size_t n) {
        if (!ok_ || !read)
            return ok_ = false;
        pos_ += n;
        return true;
    }

    LEReader in_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

bool KnownOp(std::uint8_t op) {
    // Accepts every value from kHello through kPsk, with the reply bit already masked off.
    return op >= static_cast<std::uint8_t>(Op::kHello) && op <= static_cast<std::uint8_t>(Op::kPsk);
}

bool KnownMethod(std::uint8_t method) {
    // Any byte that is not one of the five listed methods falls out of the switch and is rejected.
    switch (static_cast<Method>(method)) {
        case Method::kLeap:
        case Method::kPeap:
        case Method::kTls:
        case Method::kTtls:
        case Method::kMd5:
            return true;
    }
    return false;
}

// Reads the header; the operation without the reply bit, or nullopt.
std::optional<Op> ReadHeader(Cursor& in, bool reply) {
    std::uint8_t version = 0, op = 0;
    std::uint16_t reserved = 0;
    if (!in.U8(version) || !in.U8(op) || !in.U16(reserved))
        return std::nullopt;
    // The reply bit must match the expected direction, so a reply frame is never decoded as a
    // request or a request as a reply.
    if (version != kVersion || reserved != 0 || ((op & 0x80) != 0) != reply)
        return std::nullopt;
    op &= 0x7F;
    if (!KnownOp(op))
        return std::nullopt;
    return static_cast<Op>(op);
}

}  // namespace

bool TakesAdapter(Op op) {
    return op != Op::kHello && op != Op::kListAdapters;
}

std::vector<std::uint8_t> EncodeRequest(const Request& r) {
    Writer w;
    w.Header(r.op, false);
    if (TakesAdapter(r.op))
        w.Bytes(r.mac.data(), r.mac.size());
    switch (r.op) {
        case Op::kHello:
        case Op::kListAdapters:
        case Op::kStop:
            break;
        case Op::kAuthenticate:
        case Op::kConfigWpa:
            w.I32(r.value);
            break;
        case Op::kQuery:
            w.U32(r.waitMs);
            break;
        case Op::kCredentials: {
            const Credentials& c = r.credentials;
            // The method byte is written before it is checked; an unknown method or an over-long
            // text or certificate discards the whole frame. On the wire the options follow in the
            // order A, B, C.
            w.U8(static_cast<std::uint8_t>(c.method));
            if (!KnownMethod(static_cast<std::uint8_t>(c.method)) || !w.Text(c.identity) ||
                !w.Text(c.password) || !w.Text(c.innerUserName) || !w.Text(c.innerPassword) ||
                !w.Text(c.domain) || !w.Certificate(c.caCertificate) ||
                !w.Certificate(c.clientCertificate)) {
                return {};
            }
            w.I32(c.optionA);
            w.I32(c.optionB);
            w.I32(c.optionC);
            break;
        }
        case Op::kPsk:
            // The one-byte key length written next is only emitted after the key passes kMaxKey.
            if (r.key.size() > kMaxKey)
                return {};
            w.U8(r.binaryKey ? 1 : 0);
            w.U8(static_cast<std::uint8_t>(r.key.size()));
            w.Bytes(r.key.data(), r.key.size());
            break;
        // An operation outside the known set yields an empty frame.
        default:
            return {};
    }
    return w.Take();
}

std::vector<std::uint8_t> EncodeReply(const Reply& r) {
    if (!KnownOp(static_cast<std::uint8_t>(r.op)))
        return {};
    Writer w;
    w.Header(r.op, true);
    w.I32(r.result);
    // Only query replies carry a kind byte, and only listing replies carry a count and MACs.
    if (r.op == Op::kQuery)
        w.U8(static_cast<std::uint8_t>(r.kind));
    if (r.op == Op::kListAdapters) {
        if (r.adapters.size() > kMaxAdapters)
            return {};
        w.U8(static_cast<std::uint8_t>(r.adapters.size()));
        for (const Mac& mac : r.adapters)
            w.Bytes(mac.data(), mac.size());
    }
    return w.Take();
}

std::optional<Request> DecodeRequest(std::span<const std::uint8_t> frame) {
    // Oversized frames are rejected before any field is read.
    if (frame.size() > kMaxFrame)
        return std::nullopt;
    Cursor in(frame);
    const auto op = ReadHeader(in, false);
    if (!op)
        return std::nullopt;
    Request r;
    r.op = *op;
    if (TakesAdapter(r.op) && !in.Mac(r.mac))
        return std::nullopt;
    bool ok = true;
    switch (r.op) {
        case Op::kHello:
        case Op::kListAdapters:
        case Op::kStop:
            break;
        case Op::kAuthenticate:
        case Op::kConfigWpa:
            ok = in.I32(r.value);
            break;
        case Op::kQuery:
            ok = in.U32(r.waitMs);
            break;
        case Op::kCredentials: {
            Credentials& c = r.credentials;
            std::uint8_t method = 0;
            ok = in.U8(method) && KnownMethod(method) && in.Text(c.identity) &&
                 in.Text(c.password) && in.Text(c.innerUserName) && in.Text(c.innerPassword) &&
                 in.Text(c.domain) && in.Certificate(c.caCertificate) &&
                 in.Certificate(c.clientCertificate) && in.I32(c.optionA) && in.I32(c.optionB) &&
                 in.I32(c.optionC);
            // The method is stored even when parsing failed, but the request is then discarded by
            // the check below.
            c.method = static_cast<Method>(method);
            break;
        }
        case Op::kPsk: {
            std::uint8_t binary = 0, n = 0;
            // The binary flag must be 0 or 1, and the key length is bounded by kMaxKey before its
            // bytes are read.
            ok = in.U8(binary) && binary <= 1 && in.U8(n) && n <= kMaxKey && in.Bytes(n, r.key);
            r.binaryKey = binary == 1;
            break;
        }
    }
    // Bytes left after the last field make the whole frame invalid.
    if (!ok || !in.AtEnd())
        return std::nullopt;
    return r;
}

std::optional<Reply> DecodeReply(std::span<const std::uint8_t> frame) {
    if (frame.size() > kMaxFrame)
        return std::nullopt;
    Cursor in(frame);
    const auto op = ReadHeader(in, true);
    if (!op)
        return std::nullopt;
    Reply r;
    r.op = *op;
    bool ok = in.I32(r.result);
    if (ok && r.op == Op::kQuery) {
        std::uint8_t kind = 0;
        // Only kinds 0 and 1 are accepted.
        ok = in.U8(kind) && kind <= 1;
        r.kind = static_cast<ReplyKind>(kind);
    }
    if (ok && r.op == Op::kListAdapters) {
        std::uint8_t count = 0;
        ok = in.U8(count);
        // The count is one byte, so at most 255 MACs are read; the loop stops at the first short
        // read, and the reply is then dropped.
        for (std::uint8_t i = 0; ok && i < count; ++i) {
            Mac mac{};
            ok = in.Mac(mac);
            r.adapters.push_back(mac);
        }
    }
    if (!ok || !in.AtEnd())
        return std::nullopt;
    return r;
}

}  // namespace ac_wire

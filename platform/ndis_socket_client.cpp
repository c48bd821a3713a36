/*
 * Implements NdisEndpoint over a Unix socket with ndis_wire messages: each call encodes one
 * message, sends the frame, reads a length prefix and then the body, and decodes the reply. One
 * mutex per client serializes the public methods; EnsureConnected, Call and Disconnect expect it
 * to be held. The connection is made lazily and counted, and each device token given to callers
 * maps to a connection number and the simulator's device id, so tokens from a lost connection keep
 * failing after a reconnect. A failed or mismatched reply drops the connection; a timeout also
 * holds off reconnecting for one timeout period.
 */
#include "platform/ndis_socket_client.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "platform/trace.h"

using ndis_wire::Message;
using ndis_wire::MessageType;

NdisSocketClient::NdisSocketClient(std::string socketPath, int timeoutMs)
    : path_(std::move(socketPath)), timeoutMs_(timeoutMs) {}

bool NdisSocketClient::Connected() const {
    std::lock_guard lock(mutex_);
    return fd_.Valid();
}

bool NdisSocketClient::EnsureConnected() {
    if (fd_.Valid())
        return true;
    // Within that period no connect is tried, so callers fail fast instead of waiting out another
    // timeout.
    if (std::chrono::steady_clock::now() < silentUntil_)
        return false;  // lastError_ still says the simulator did not answer
    // Cleared so a connect failure that leaves errno unset reports no stale reason.
    errno = 0;
    fd_ = ConnectUnixSocket(path_);
    if (!fd_.Valid()) {
        const int error = errno;
        lastError_ = "cannot connect to " + path_ +
                     (error != 0 ? std::string(": ") + std::strerror(error) : std::string());
        return false;
    }
    // A new connection number keeps devices of earlier connections from matching this one.
    ++connection_;
    return true;
}

bool NdisSocketClient::Probe() {
    std::lock_guard lock(mutex_);
    if (!EnsureConnected())
        return false;
    Message m;
    m.type = MessageType::kClose;  // of no device: the simulator only answers
    m.device = 0;
    return Call(std::move(m)).has_value();
}

std::string NdisSocketClient::LastError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

void NdisSocketClient::Disconnect() {
    if (fd_.Valid())
        Trace("W32N: lost the simulator at %s", path_.c_str());
    fd_.Reset();
    // Devices of the lost connection stay in the table until closed, so their handles keep
    // failing instead of reaching a device of a later connection.
}

std::optional<Message> NdisSocketClient::Call(Message message) {
    if (!fd_.Valid())
        return std::nullopt;
    // Ids increase with each message, so a reply to an earlier message does not match this one.
    message.id = nextId_++;
    const auto frame = ndis_wire::Encode(message);
    std::array<std::uint8_t, ndis_wire::kLengthPrefix> prefix{};
    std::vector<std::uint8_t> body;
    std::optional<Message> reply;
    const auto start = std::chrono::steady_clock::now();
    if (!frame.empty() && SendAll(fd_.Get(), frame.data(), frame.size(), timeoutMs_) &&
        ReceiveExactly(fd_.Get(), prefix.data(), prefix.size(), timeoutMs_)) {
        // When BodyLength gives nothing, no reply is decoded and the call fails as a lost
        // connection.
        if (auto length = ndis_wire::BodyLength(prefix)) {
            body.resize(*length);
            if (ReceiveExactly(fd_.Get(), body.data(), body.size(), timeoutMs_)) {
                reply = ndis_wire::Decode(body);
            }
        }
    }
    // A reply carries the request's type with the top bit set: a type of 0x05 expects 0x85.
    const auto expected = static_cast<MessageType>(static_cast<std::uint8_t>(message.type) | 0x80);
    if (!reply || reply->id != message.id || reply->type != expected) {
        if (reply && reply->type == MessageType::kErrorReply) {
            Trace("W32N: simulator refused a message: %s", reply->text.c_str());
            lastError_ = "the simulator at " + path_ + " refused: " + reply->text;
        } else if (reply) {
            lastError_ = "the simulator at " + path_ + " gave a malformed answer";
        } else {
            const auto now = std::chrono::steady_clock::now();
            // Elapsed time tells a timeout from a closed connection; with timeoutMs_ of 500, a
            // failure after 500 ms or more blocks reconnects for the next 500 ms.
            if (now - start >= std::chrono::milliseconds(timeoutMs_)) {
                lastError_ = "the simulator at " + path_ + " did not answer within " +
                             std::to_string(timeoutMs_) + " ms";
                silentUntil_ = now + std::chrono::milliseconds(timeoutMs_);
            } else {
                lastError_ = "lost the simulator at " + path_;
            }
        }
        // Every failed call drops the connection; the next call through EnsureConnected opens a
        // new one unless it is held off.
        Disconnect();
        return std::nullopt;
    }
    return reply;
}

std::uint64_t NdisSocketClient::OpenDevice(const std::string& deviceName) {
    std::lock_guard lock(mutex_);
    // Names over the wire limit are refused here, without a round trip.
    if (deviceName.size() > ndis_wire::kMaxDeviceName || !EnsureConnected())
        return 0;
    Message m;
    m.type = MessageType::kOpen;
    m.text = deviceName;
    const auto reply = Call(std::move(m));
    // A remote device of 0 means the simulator has no such device.
    if (!reply || reply->device == 0)
        return 0;
    const std::uint64_t token = nextDevice_++;
    devices_[token] = Device{connection_, reply->device};
    return token;
}

void NdisSocketClient::CloseDevice(std::uint64_t device) {
    std::lock_guard lock(mutex_);
    const auto it = devices_.find(device);
    if (it == devices_.end())
        return;
    const Device d = it->second;
    devices_.erase(it);
    // A device of an earlier connection is only forgotten, since its remote id means nothing to
    // the current one.
    if (d.connection != connection_ || !fd_.Valid())
        return;
    Message m;
    m.type = MessageType::kClose;
    m.device = d.remote;
    Call(std::move(m));
}

NdisRequestResult NdisSocketClient::Request(std::uint64_t device, bool query, DWORD oid,
                                            BYTE* buffer, DWORD bufferLength) {
    std::lock_guard lock(mutex_);
    NdisRequestResult result;
    const auto it = devices_.find(device);
    if (it == devices_.end() || it->second.connection != connection_ || !fd_.Valid()) {
        result.status = NDIS_STATUS_ADAPTER_REMOVED;
        return result;
    }
    if (buffer == nullptr && bufferLength != 0) {
        result.status = NDIS_STATUS_INVALID_LENGTH;
        return result;
    }
    if (bufferLength > ndis_wire::kMaxBuffer) {
        // Said once per request, not silently: a caller that sized its buffer from the driver's
        // answer learns why the answer never comes.
        Trace("W32N: OID 0x%08X needs a %u-byte buffer, over the simulator channel's limit of %zu",
              oid, static_cast<unsigned>(bufferLength), ndis_wire::kMaxBuffer);
        result.status = NDIS_STATUS_INVALID_LENGTH;
        // bytesNeeded carries the requested length, so the caller sees what was asked for.
        result.bytesNeeded = bufferLength;
        return result;
    }
    Message m;
    m.type = MessageType::kRequest;
    m.device = it->second.remote;
    m.query = query;
    m.oid = oid;
    m.bufferLength = bufferLength;
    if (bufferLength != 0)
        m.data.assign(buffer, buffer + bufferLength);
    const auto reply = Call(std::move(m));
    if (!reply) {
        result.status = NDIS_STATUS_ADAPTER_REMOVED;
        return result;
    }
    // A reply that gives back more than the buffer holds, or claims more bytes done than the
    // buffer has, is as bad as no reply.
    if (reply->data.size() > bufferLength ||
        (reply->status == NDIS_STATUS_SUCCESS && reply->written > bufferLength)) {
        Trace("W32N: malformed answer for OID 0x%08X", oid);
        Disconnect();
        result.status = NDIS_STATUS_ADAPTER_REMOVED;
        return result;
    }
    // Only queries copy data back, and the size check above keeps the copy within bufferLength.
    if (query && !reply->data.empty())
        std::memcpy(buffer, reply->data.data(), reply->data.size());
    result.status = reply->status;
    result.bytesWritten = reply->written;
    result.bytesNeeded = reply->needed;
    return result;
}

std::optional<Message> NdisSocketClient::SendAction(const std::string& json) {
    std::lock_guard lock(mutex_);
    // Text over the wire limit is refused before any connect.
    if (json.size() > ndis_wire::kMaxText || !EnsureConnected())
        return std::nullopt;
    Message m;
    m.type = MessageType::kAction;
    m.text = json;
    return Call(std::move(m));
}

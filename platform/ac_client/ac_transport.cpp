/*
 * Sends one request frame to the authenticator and returns its reply frame, trying first the host
 * transport set with SetHost and then the Unix socket named by NETPANEL_DRIVER. The host function
 * and its user value are guarded by a mutex; CallHost copies them out and calls the function
 * without the lock. The socket path opens a fresh connection for each call, wraps the request in
 * an ndis_wire authenticator message and accepts only a reply of the matching type and id.
 */
#include "platform/ac_client/ac_transport.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

#include "platform/authenticator_wire.h"
#include "platform/ndis_socket_protocol.h"
#include "platform/unix_socket.h"

void AcTransport::SetHost(AcTransportFn transport, void* user) {
    std::lock_guard lock(mutex_);
    host_ = transport;
    user_ = user;
}

std::optional<std::vector<std::uint8_t>> AcTransport::Call(const std::vector<std::uint8_t>& request,
                                                           std::uint32_t waitMs) {
    // An empty request reaches neither the host nor the socket.
    if (request.empty())
        return std::nullopt;
    // A host transport that is unset, fails or reports too long a reply falls through to the
    // socket rather than ending the call.
    if (auto reply = CallHost(request))
        return reply;
    return CallSocket(request, waitMs);
}

std::optional<std::vector<std::uint8_t>> AcTransport::CallHost(
    const std::vector<std::uint8_t>& request) {
    AcTransportFn transport = nullptr;
    void* user = nullptr;
    {
        // Copied under the lock and called outside it, so a host call that waits does not hold the
        // mutex against SetHost.
        std::lock_guard lock(mutex_);
        transport = host_;
        user = user_;
    }
    if (transport == nullptr)
        return std::nullopt;
    std::vector<std::uint8_t> reply(ac_wire::kMaxFrame);
    std::uint32_t length = 0;
    // The length check rejects a transport that reports more bytes than the kMaxFrame buffer it
    // was given.
    if (transport(user, request.data(), static_cast<std::uint32_t>(request.size()), reply.data(),
                  static_cast<std::uint32_t>(reply.size()), &length) != 0 ||
        length > reply.size()) {
        return std::nullopt;
    }
    reply.resize(length);
    return reply;
}

std::optional<std::vector<std::uint8_t>> AcTransport::CallSocket(
    const std::vector<std::uint8_t>& request, std::uint32_t waitMs) {
    const char* driver = std::getenv("NETPANEL_DRIVER");
    const std::string prefix = "unix:";
    // Any value without the unix: prefix means there is no socket to try.
    if (driver == nullptr || std::string(driver).rfind(prefix, 0) != 0)
        return std::nullopt;
    const std::string path = std::string(driver).substr(prefix.size());
    // A connection per call: calls of several adapters wait side by side, and a simulator that
    // restarted is found again by the next call.
    UniqueFd fd = ConnectUnixSocket(path);
    if (!fd.Valid())
        return std::nullopt;
    ndis_wire::Message message;
    message.type = ndis_wire::MessageType::kAuthenticator;
    message.id = 1;
    message.data = request;
    const auto frame = ndis_wire::Encode(message);
    // Only the first reply bytes may take the call's wait plus kSocketTimeoutMs, clamped to the
    // int range: waitMs 5000 gives 15000 ms. The send and the body get kSocketTimeoutMs each.
    const int timeoutMs = static_cast<int>(
        std::min<std::uint64_t>(std::uint64_t{waitMs} + kSocketTimeoutMs, 0x7FFFFFFF));
    std::array<std::uint8_t, ndis_wire::kLengthPrefix> lengthPrefix{};
    if (frame.empty() || !SendAll(fd.Get(), frame.data(), frame.size(), kSocketTimeoutMs) ||
        !ReceiveExactly(fd.Get(), lengthPrefix.data(), lengthPrefix.size(), timeoutMs)) {
        return std::nullopt;
    }
    const auto length = ndis_wire::BodyLength(lengthPrefix);
    if (!length)
        return std::nullopt;
    std::vector<std::uint8_t> body(*length);
    if (!ReceiveExactly(fd.Get(), body.data(), body.size(), kSocketTimeoutMs))
        return std::nullopt;
    auto reply = ndis_wire::Decode(body);
    // The reply must be an authenticator reply carrying id 1 and a nonempty frame; anything else
    // counts as no authenticator reached.
    if (!reply || reply->type != ndis_wire::MessageType::kAuthenticatorReply ||
        reply->id != message.id || reply->data.empty()) {
        return std::nullopt;
    }
    return std::move(reply->data);
}

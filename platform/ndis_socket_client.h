// The request library's socket transport: an NdisEndpoint that forwards every call to the
// simulator serving a Unix socket. It connects on the first open; when the simulator dies or
// restarts, the connection is dropped, every device opened over it fails its requests with
// NDIS_STATUS_ADAPTER_REMOVED, and the next open connects afresh.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/ndis_endpoint.h"
#include "platform/ndis_socket_protocol.h"
#include "platform/unix_socket.h"

class NdisSocketClient : public NdisEndpoint {
  public:
    explicit NdisSocketClient(std::string socketPath, int timeoutMs = 10000);

    std::uint64_t OpenDevice(const std::string& deviceName) override;
    void CloseDevice(std::uint64_t device) override;
    // Buffers above ndis_wire::kMaxBuffer fail with NDIS_STATUS_INVALID_LENGTH (and a trace line).
    NdisRequestResult Request(std::uint64_t device, bool query, DWORD oid, BYTE* buffer,
                              DWORD bufferLength) override;

    // Sends one timeline action (JSON text) and returns the simulator's answer; nullopt when the
    // simulator cannot be reached.
    std::optional<ndis_wire::Message> SendAction(const std::string& json);

    // Connects (when not connected) and makes one harmless round trip, so a simulator that is
    // missing, full or silent is found before the first adapter is opened. FALSE with the reason
    // in LastError.
    bool Probe();
    // Why the last connect or round trip failed, in words ("" while none has failed).
    std::string LastError() const;

    const std::string& SocketPath() const { return path_; }
    bool Connected() const;

  private:
    struct Device {
        std::uint64_t connection;  // which connection opened it
        std::uint64_t remote;      // the simulator's token
    };

    bool EnsureConnected();
    void Disconnect();
    // One round trip on the current connection; drops the connection on any failure.
    std::optional<ndis_wire::Message> Call(ndis_wire::Message message);

    const std::string path_;
    const int timeoutMs_;
    std::string lastError_;
    // After a simulator left a call unanswered for the whole timeout, connects are refused until
    // this time, so one silent simulator costs one timeout, not one per request.
    std::chrono::steady_clock::time_point silentUntil_{};
    mutable std::mutex mutex_;
    UniqueFd fd_;
    std::uint64_t connection_ = 0;  // bumped on every connect
    std::uint32_t nextId_ = 1;
    std::uint64_t nextDevice_ = 1;
    std::map<std::uint64_t, Device> devices_;
};

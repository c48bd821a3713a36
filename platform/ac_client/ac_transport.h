// How the library reaches the authenticator: the host's in-process transport when one is set and
// answers, else the socket of a running wlansim named by NETPANEL_DRIVER (unix:PATH). One call is
// one request frame and one reply frame; the library never waits by itself.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/ac_client/ac_client_api.h"

class AcTransport {
  public:
    void SetHost(AcTransportFn transport, void* user);

    // The reply frame, or nullopt when no authenticator could be reached. waitMs is how long the
    // authenticator may hold the call (a status query) before it answers.
    std::optional<std::vector<std::uint8_t>> Call(const std::vector<std::uint8_t>& request,
                                                  std::uint32_t waitMs);

    // How long the socket path waits for an answer beyond the call's own wait.
    static constexpr int kSocketTimeoutMs = 10000;

  private:
    std::optional<std::vector<std::uint8_t>> CallHost(const std::vector<std::uint8_t>& request);
    static std::optional<std::vector<std::uint8_t>> CallSocket(
        const std::vector<std::uint8_t>& request, std::uint32_t waitMs);

    std::mutex mutex_;
    AcTransportFn host_ = nullptr;
    void* user_ = nullptr;
};

// What the simulator's server and the in-process transport call to reach an authenticator: one
// request frame of the client library (authenticator_wire.h) in, one reply frame out. A call that
// waits (a status query) is never blocked inside: it answers "not yet" with the time after which
// to ask again, so one server thread can hold many waiting calls and the in-process transport can
// wait on the machine's clock.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

struct AuthenticatorStep {
    std::vector<std::uint8_t> reply;  // the reply frame; empty while the call still waits
    std::uint32_t retryInMs = 0;      // while waiting: ask again after at most this long
};

class AuthenticatorEndpoint {
  public:
    virtual ~AuthenticatorEndpoint() = default;

    // Handles one request frame. elapsedMs is how long this call has waited so far (0 the first
    // time); a query answers at the latest once its wait has passed. A malformed frame gets an
    // empty reply with retryInMs 0, and the caller gives up.
    virtual AuthenticatorStep Step(std::span<const std::uint8_t> request,
                                   std::uint32_t elapsedMs) = 0;
};

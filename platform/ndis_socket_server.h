// Serves an NdisEndpoint (the simulated machine) to request-library clients over a Unix socket,
// and hands timeline actions sent by `wlansim ctl` to a callback. One thread polls the listening
// socket and every client; each call into the endpoint or the action callback is made with the
// machine mutex held, so a machine that other threads also drive sees one caller at a time.
//
// Authenticator messages go to an AuthenticatorEndpoint. A call that waits (a status query) is
// held without blocking the thread: the client is not read from until it is answered, and the
// thread polls again when the authenticator said to ask again.
//
// Replies are queued per client and written without blocking. A client whose queued replies
// pass kMaxPendingOutput is not read from until it takes them, so a client that sends and never
// reads holds only its own connection back, and its memory stays bounded.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/authenticator_endpoint.h"
#include "platform/ndis_endpoint.h"
#include "platform/unix_socket.h"

struct NdisActionResult {
    bool ok = false;
    std::string message;  // what went wrong, or a short confirmation
};

// Applies one timeline action given as JSON text (an object such as {"unplug": 0}).
using NdisActionHandler = std::function<NdisActionResult(const std::string& json)>;

class NdisSocketServer {
  public:
    // The endpoint, the mutex and the authenticator must outlive the server. Without a handler,
    // actions are refused; without an authenticator, authenticator messages get an empty reply.
    NdisSocketServer(NdisEndpoint& endpoint, std::mutex& machineMutex,
                     NdisActionHandler onAction = {},
                     AuthenticatorEndpoint* authenticator = nullptr);
    ~NdisSocketServer();
    NdisSocketServer(const NdisSocketServer&) = delete;
    NdisSocketServer& operator=(const NdisSocketServer&) = delete;

    // Creates the socket (mode 0600) and starts serving. A stale socket file left by a dead server
    // is replaced; a live server or a file of another kind at path is an error.
    bool Start(const std::string& path, std::string* error);
    // Disconnects every client (closing the devices they left open) and removes the socket.
    void Stop();

    static constexpr std::size_t kMaxClients = 64;
    static constexpr std::size_t kMaxPendingOutput = 256 * 1024;

  private:
    // An authenticator call that waits for its answer.
    struct PendingCall {
        std::uint32_t id = 0;
        std::uint8_t version = 0;
        std::vector<std::uint8_t> frame;
        std::uint64_t startMs = 0;
        std::uint64_t retryAtMs = 0;
    };
    struct Client {
        UniqueFd fd;
        std::vector<std::uint8_t> input;
        std::vector<std::uint8_t> output;  // queued reply bytes not yet written
        std::size_t outputSent = 0;        // how much of output the socket took
        std::set<std::uint64_t> devices;   // opened by this client and not yet closed
        std::optional<PendingCall> pending;

        std::size_t Pending() const { return output.size() - outputSent; }
    };

    void Run();
    // Handles the complete frames in the client's input while its queued output is under the
    // limit. False: drop the client.
    bool ProcessInput(Client& client);
    // Writes what the socket takes of the client's queued output. False: drop the client.
    static bool Flush(Client& client);
    void DropClient(Client& client);
    // Asks the authenticator again for the client's waiting call; queues the reply once there
    // is one. False: drop the client.
    bool ResumePending(Client& client);
    // Milliseconds until the nearest waiting call is due (-1: none waits).
    int PollTimeoutMs() const;

    NdisEndpoint& endpoint_;
    std::mutex& machineMutex_;
    NdisActionHandler onAction_;
    AuthenticatorEndpoint* authenticator_;
    std::string path_;
    std::uint64_t socketInode_ = 0;
    std::uint64_t socketDevice_ = 0;
    UniqueFd listen_;
    UniqueFd wakeRead_;
    UniqueFd wakeWrite_;
    std::thread thread_;
    std::vector<Client> clients_;
};

// A real RADIUS/EAP authentication server for the simulated machine: hostapd with its integrated
// EAP server and RADIUS server only (no radio), listening on 127.0.0.1 at a free port with a
// random shared secret. Its configuration, user file and certificates live in a private folder.
// Start waits, bounded, until the server is ready; a server that cannot start is a clear error.
// The destructor stops it and removes the folder.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/radius/eap_peer.h"

struct RadiusUser {
    std::string identity;  // the name the user presents (inside the tunnel for PEAP and TTLS)
    std::string password;  // MD5, PEAP and TTLS; unused for TLS
    std::vector<EapPeerMethod> methods;
};

struct RadiusServerSetup {
    std::vector<RadiusUser> users;
    // The server's certificate with its key, a PKCS#12 file without a password. Empty: a throwaway
    // certificate made for the run, which no client's CA vouches for.
    std::filesystem::path serverPkcs12;
    // The authority whose client certificates the server trusts (needed for TLS); PEM or DER.
    std::filesystem::path clientCa;
};

struct RadiusServerOptions {
    std::string program = "hostapd";
    int startTimeoutMs = 5000;
};

class RadiusServer {
  public:
    // Starts the server; null with *error set ("the RADIUS server did not start: ...").
    static std::unique_ptr<RadiusServer> Start(const RadiusServerSetup& setup, std::string* error,
                                               const RadiusServerOptions& options = {});
    ~RadiusServer();
    RadiusServer(const RadiusServer&) = delete;
    RadiusServer& operator=(const RadiusServer&) = delete;

    const RadiusEndpoint& endpoint() const { return m_endpoint; }
    const std::filesystem::path& folder() const;
    int pid() const;
    // Whether the server is still running (it has not closed its output).
    bool Running();

    // The user file for the setup; identities must not hold quotes or control characters.
    static std::string UserFile(const std::vector<RadiusUser>& users);
    // Why an identity cannot go into the user file; empty when it can.
    static std::string IdentityProblem(const std::string& identity);

    struct Parts;  // the private folder, the process and its output reader
    explicit RadiusServer(std::unique_ptr<Parts> parts);

  private:
    std::unique_ptr<Parts> m_parts;
    RadiusEndpoint m_endpoint;
};

// One 802.1X exchange run by a real EAP peer (eapol_test) against a RADIUS server, configured from
// exactly what a key method handed over: identities, passwords, domain, and the certificates named
// by thumbprint (the CA from the trusted-root store, the client certificate with its key from the
// personal store). The peer runs in a private folder that is removed afterwards, bounded in time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/win_types.h"
#include "sim/radius/eap_peer_transcript.h"

struct EapPeerRequest {
    EapPeerMethod method = EapPeerMethod::kPeap;
    std::string identity;       // the name presented to the network (outer identity)
    std::string password;       // EAP-MD5
    std::string innerUserName;  // PEAP, TTLS (empty: the identity)
    std::string innerPassword;  // PEAP, TTLS
    // PEAP, TTLS, TLS: a name with a dot is the DNS suffix the server's certificate must carry,
    // checked when a CA certificate is given; a name without one (a Windows domain) is not part
    // of the exchange.
    std::string domain;
    std::vector<BYTE> caThumbprint;      // SHA-1 of a certificate in ROOT; empty: server unchecked
    std::vector<BYTE> clientThumbprint;  // SHA-1 of a certificate with its key in MY (TLS)
};

struct RadiusEndpoint {
    std::uint16_t port = 0;  // on 127.0.0.1
    std::string secret;
};

struct EapPeerOptions {
    std::string program = "eapol_test";
    int timeoutMs = 10000;                  // the whole exchange
    std::filesystem::path certificateRoot;  // the certificate stores' folder; empty: default
};

struct EapPeerOutcome {
    int status = 0;             // 16 on success, else a rejection (see eap_peer_transcript.h)
    std::vector<int> progress;  // the progress statuses in order (13, 18, 19)
    std::string detail;         // why, for the trace
    bool Succeeded() const { return status == eap_status::kAuthenticated; }
};

// The key method's code (1 LEAP, 3 PEAP, 4 TLS, 5 TTLS, 6 MD5, 7 PSK) as a peer method; none for
// LEAP and PSK, which this peer does not run.
std::optional<EapPeerMethod> EapPeerMethodOfKeyMethod(int keyMethodCode);

// Runs the exchange; onProgress (may be empty) sees each progress status as it happens.
EapPeerOutcome RunEapPeer(const EapPeerRequest& request, const RadiusEndpoint& server,
                          const EapPeerOptions& options,
                          const std::function<void(int)>& onProgress = {});

// The peer's configuration file for a request; certificate files are named as they lie in the
// private folder ("ca", "client.p12"). Texts go in as hex, so no value can break the file.
std::string EapPeerConfiguration(const EapPeerRequest& request, bool hasCa, bool hasClient);

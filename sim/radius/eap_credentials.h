// What a key method hands the client library through its credential calls, turned into the
// request of one real exchange. Certificates arrive as the certificate blobs of the store access
// (a length and up to 152 bytes of SHA-1 thumbprint); a blob whose length is out of range is
// refused rather than read past or ignored, since ignoring a CA would let any server through.
#pragma once

#include <optional>

#include "platform/ac_client/ac_client_api.h"
#include "sim/radius/eap_peer.h"

// EAP-MD5: identity and password.
EapPeerRequest Md5PeerRequest(const char* identity, const char* password);

// PEAP or TTLS: the ten-argument credential call's texts and certificates. None when a
// certificate blob is malformed.
std::optional<EapPeerRequest> TunnelPeerRequest(EapPeerMethod method, const char* identity,
                                                const AcCertificate* caCertificate,
                                                const AcCertificate* clientCertificate,
                                                const char* innerUserName,
                                                const char* innerPassword, const char* domain);

// EAP-TLS. None when a certificate blob is malformed.
std::optional<EapPeerRequest> TlsPeerRequest(const char* identity,
                                             const AcCertificate* caCertificate,
                                             const AcCertificate* clientCertificate,
                                             const char* domain);

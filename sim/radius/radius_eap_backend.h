// The authenticator's EAP decision made by a real exchange: the credentials the client library
// was given go to an EAP peer (eapol_test) that authenticates against the network's RADIUS
// server, and the peer's result becomes the verdict.
#pragma once

#include "sim/eap_backend.h"
#include "sim/radius/eap_peer.h"

class RadiusEapBackend final : public EapBackend {
  public:
    RadiusEapBackend(RadiusEndpoint server, EapPeerOptions options)
        : m_server(std::move(server)), m_options(std::move(options)) {}
    EapVerdict Authenticate(const ac_wire::Credentials& credentials) override;

    // The peer request for the credentials; none when the method is not one a peer runs (LEAP)
    // or a certificate was given without a thumbprint.
    static std::optional<EapPeerRequest> PeerRequestOf(const ac_wire::Credentials& credentials);
    // The verdict for an exchange's status number.
    static EapVerdict VerdictOfStatus(int status);

  private:
    RadiusEndpoint m_server;
    EapPeerOptions m_options;
};

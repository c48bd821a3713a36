// The EAP decision of the simulator's authenticator, kept behind one small interface so a network
// can be served by another peer (a real authentication server) instead of its description.
#pragma once

#include <functional>
#include <memory>

#include "platform/authenticator_wire.h"
#include "sim/machine_description.h"

enum class EapVerdict {
    kSuccess,
    kIdentityRejected,
    kPasswordRejected,
    kMethodRejected,
    kServerCertificateInvalid,
    kClientCertificateRejected,
};

class EapBackend {
  public:
    virtual ~EapBackend() = default;
    // Runs one EAP exchange with the credentials the client configured (complete ones: see
    // EapCredentialsComplete).
    virtual EapVerdict Authenticate(const ac_wire::Credentials& credentials) = 0;
};

// Makes the backend of a WPA-EAP network; null when it cannot serve the network.
using EapBackendFactory = std::function<std::unique_ptr<EapBackend>(const NetworkDesc& network)>;

// Whether the credentials hold what their method needs before an exchange can start: a name and
// a password (LEAP, MD5, PEAP, TTLS: the inner ones when given) or a client certificate (TLS).
// Without them the authenticator asks the client for credentials.
bool EapCredentialsComplete(const ac_wire::Credentials& credentials);

// The status number the library reports for a verdict.
std::int32_t StatusOfVerdict(EapVerdict verdict);

// Decides by the network's `eap` settings of the machine description.
class DescriptionEapBackend final : public EapBackend {
  public:
    explicit DescriptionEapBackend(EapDesc settings) : settings_(std::move(settings)) {}
    EapVerdict Authenticate(const ac_wire::Credentials& credentials) override;

  private:
    EapDesc settings_;
};

// The default factory: a DescriptionEapBackend for networks with `eap` settings.
std::unique_ptr<EapBackend> MakeDescriptionEapBackend(const NetworkDesc& network);

/*
 * Turns a client's credentials into an EapPeerRequest, runs the peer against the configured
 * server, and maps the resulting status number to a verdict through a fixed table.
 */
#include "sim/radius/radius_eap_backend.h"

#include "platform/trace.h"

namespace {

// VerdictOfStatus maps every status not listed here, including 60 and the progress numbers, to
// kGenericRejected.
constexpr struct {
    int status;
    EapVerdict verdict;
} kVerdicts[] = {
    {eap_status::kAuthenticated, EapVerdict::kSuccess},
    {eap_status::kClientIdentityRejected, EapVerdict::kIdentityRejected},
    {eap_status::kClientPasswordRejected, EapVerdict::kPasswordRejected},
    {eap_status::kEapMethodRejected, EapVerdict::kMethodRejected},
    {eap_status::kInvalidServerCertificate, EapVerdict::kServerCertificateInvalid},
    {eap_status::kTlsCertificateRejected, EapVerdict::kClientCertificateRejected},
    {eap_status::kNoAAAServer, EapVerdict::kNoServer},
    {eap_status::kSuccessButInvalidKey, EapVerdict::kInvalidKey},
};

// An absent certificate gives an empty thumbprint, meaning none; a present but empty one makes the
// whole request fail.
bool Thumbprint(const std::optional<std::vector<std::uint8_t>>& given, std::vector<BYTE>* out) {
    out->clear();
    if (!given)
        return true;
    if (given->empty())
        return false;  // a certificate named without a thumbprint must not mean "none"
    out->assign(given->begin(), given->end());
    return true;
}

}  // namespace

std::optional<EapPeerRequest> RadiusEapBackend::PeerRequestOf(
    const ac_wire::Credentials& credentials) {
    EapPeerRequest request;
    switch (credentials.method) {
        case ac_wire::Method::kPeap:
            request.method = EapPeerMethod::kPeap;
            break;
        case ac_wire::Method::kTtls:
            request.method = EapPeerMethod::kTtls;
            break;
        case ac_wire::Method::kTls:
            request.method = EapPeerMethod::kTls;
            break;
        case ac_wire::Method::kMd5:
            request.method = EapPeerMethod::kMd5;
            break;
        // Any other method gives none, which Authenticate reports as a method rejection.
        default:
            return std::nullopt;
    }
    request.identity = credentials.identity;
    // Both password fields are copied whatever the method; EapPeerConfiguration picks the one the
    // method uses.
    request.password = credentials.password;
    request.innerUserName = credentials.innerUserName;
    request.innerPassword = credentials.innerPassword;
    request.domain = credentials.domain;
    if (!Thumbprint(credentials.caCertificate, &request.caThumbprint) ||
        !Thumbprint(credentials.clientCertificate, &request.clientThumbprint)) {
        return std::nullopt;
    }
    return request;
}

EapVerdict RadiusEapBackend::VerdictOfStatus(int status) {
    for (const auto& row : kVerdicts) {
        if (row.status == status)
            return row.verdict;
    }
    return EapVerdict::kGenericRejected;
}

EapVerdict RadiusEapBackend::Authenticate(const ac_wire::Credentials& credentials) {
    const auto request = PeerRequestOf(credentials);
    if (!request) {
        Trace("RADIUS backend: credentials no EAP peer can run\n");
        // Credentials that cannot be turned into a request are rejected without starting any
        // program.
        return EapVerdict::kMethodRejected;
    }
    // No progress callback is passed; only the final status is used here.
    return VerdictOfStatus(RunEapPeer(*request, m_server, m_options).status);
}

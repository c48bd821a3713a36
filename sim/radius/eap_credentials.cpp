/*
 * Builds EapPeerRequest values from C strings and certificate blobs. A null text becomes an empty
 * string. A null certificate means none and leaves its thumbprint empty. A blob whose length is
 * zero or larger than its byte array makes the tunnel and TLS builders return none, so no request
 * is made without a CA that was meant to be checked.
 */
#include "sim/radius/eap_credentials.h"

#include <string>
#include <vector>

namespace {

std::string Text(const char* text) {
    return text != nullptr ? text : "";
}

// The thumbprint of a blob: empty for none (null), false when the length is out of range.
bool Thumbprint(const AcCertificate* certificate, std::vector<BYTE>* out) {
    out->clear();
    if (certificate == nullptr)
        return true;
    // A length of exactly sizeof bytes is accepted; zero is refused, just as an oversized length
    // is.
    if (certificate->length == 0 || certificate->length > sizeof certificate->bytes)
        return false;
    out->assign(certificate->bytes, certificate->bytes + certificate->length);
    return true;
}

bool Certificates(const AcCertificate* ca, const AcCertificate* client, EapPeerRequest* request) {
    // Because && stops at the first failure, the client blob is not examined when the CA blob is
    // refused; the request is discarded in either case.
    return Thumbprint(ca, &request->caThumbprint) && Thumbprint(client, &request->clientThumbprint);
}

}  // namespace

// MD5 carries no certificates or inner credentials, so those fields keep their defaults.
EapPeerRequest Md5PeerRequest(const char* identity, const char* password) {
    EapPeerRequest request;
    request.method = EapPeerMethod::kMd5;
    request.identity = Text(identity);
    request.password = Text(password);
    return request;
}

std::optional<EapPeerRequest> TunnelPeerRequest(EapPeerMethod method, const char* identity,
                                                const AcCertificate* caCertificate,
                                                const AcCertificate* clientCertificate,
                                                const char* innerUserName,
                                                const char* innerPassword, const char* domain) {
    EapPeerRequest request;
    request.method = method;
    request.identity = Text(identity);
    request.innerUserName = Text(innerUserName);
    request.innerPassword = Text(innerPassword);
    request.domain = Text(domain);
    // The texts are filled in before the certificates are checked, but a refused blob discards the
    // whole request.
    if (!Certificates(caCertificate, clientCertificate, &request))
        return std::nullopt;
    return request;
}

std::optional<EapPeerRequest> TlsPeerRequest(const char* identity,
                                             const AcCertificate* caCertificate,
                                             const AcCertificate* clientCertificate,
                                             const char* domain) {
    EapPeerRequest request;
    request.method = EapPeerMethod::kTls;
    request.identity = Text(identity);
    request.domain = Text(domain);
    if (!Certificates(caCertificate, clientCertificate, &request))
        return std::nullopt;
    return request;
}

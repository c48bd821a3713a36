#include "sim/radius/eap_peer_transcript.h"

namespace {

bool StartsWith(std::string_view line, std::string_view prefix) {
    return line.substr(0, prefix.size()) == prefix;
}

bool Contains(std::string_view line, std::string_view part) {
    return line.find(part) != std::string_view::npos;
}

}  // namespace

int EapPeerTranscript::Feed(std::string_view line) {
    if (StartsWith(line, "CTRL-EVENT-EAP-STARTED")) {
        m_started = true;
        return 0;
    }
    // The peer's EAP start is local; the exchange is acquired when the server first answers.
    if (StartsWith(line, "Received RADIUS message")) {
        const bool first = !m_serverAnswered;
        m_serverAnswered = true;
        return first ? eap_status::kAcquired : 0;
    }
    if (StartsWith(line, "CTRL-EVENT-EAP-PROPOSED-METHOD")) {
        if (Contains(line, "-> NAK"))
            m_refusedProposal = true;
        return 0;
    }
    if (StartsWith(line, "CTRL-EVENT-EAP-METHOD ")) {
        const bool first = !m_methodSelected;
        m_methodSelected = true;
        return first ? eap_status::kAuthenticating : 0;
    }
    if (StartsWith(line, "CTRL-EVENT-EAP-TLS-CERT-ERROR")) {
        m_certificateError = "the server's certificate failed the checks";
        return 0;
    }
    if (StartsWith(line, "CTRL-EVENT-EAP-SUCCESS")) {
        m_success = true;
        return 0;
    }
    // A failure before any method was chosen shows only as the received EAP-Failure.
    if (StartsWith(line, "CTRL-EVENT-EAP-FAILURE") ||
        StartsWith(line, "EAP: Received EAP-Failure")) {
        m_failure = true;
        return 0;
    }
    // Debug lines of the peer: the stable markers of how far the TLS part got.
    if (StartsWith(line, "EAP-PEAP: TLS done") || StartsWith(line, "EAP-TTLS: TLS done")) {
        m_tunnelUp = true;
    } else if (StartsWith(line, "OpenSSL: Handshake finished")) {
        m_handshakeDone = true;
    } else if (StartsWith(line, "OpenSSL: tls_read_pkcs12") ||
               (StartsWith(line, "TLS: Failed to") && Contains(line, "private key"))) {
        m_clientKeyFailed = true;
    } else if (StartsWith(line, "EAPOL test timed out")) {
        m_timedOut = true;
    }
    return 0;
}

int EapPeerTranscript::Outcome(int exitCode) const {
    if (m_success) {
        // MD5 derives no keys (the caller runs the peer with -n for it); for the other methods a
        // non-zero exit after EAP success means the keys did not match the server's.
        return exitCode == 0 ? eap_status::kAuthenticated : eap_status::kSuccessButInvalidKey;
    }
    if (!m_certificateError.empty())
        return eap_status::kInvalidServerCertificate;
    if (m_clientKeyFailed)
        return eap_status::kTlsCertificateRejected;
    if (!m_serverAnswered)
        return eap_status::kNoAAAServer;
    if (!m_methodSelected) {
        if (m_refusedProposal)
            return eap_status::kEapMethodRejected;
        return m_failure ? eap_status::kClientIdentityRejected : eap_status::kClientGenericRejected;
    }
    if (!m_failure)
        return eap_status::kClientGenericRejected;  // gave up or was stopped mid-exchange
    switch (m_method) {
        case EapPeerMethod::kMd5:
            return eap_status::kClientPasswordRejected;
        case EapPeerMethod::kPeap:
        case EapPeerMethod::kTtls:
            return m_tunnelUp ? eap_status::kClientPasswordRejected
                              : eap_status::kClientGenericRejected;
        case EapPeerMethod::kTls:
            return m_handshakeDone ? eap_status::kClientGenericRejected
                                   : eap_status::kTlsCertificateRejected;
    }
    return eap_status::kClientGenericRejected;
}

// Reads the output of one eapol_test run, line by line, and tells what happened in the client
// library's status numbers: the progress (connecting, acquired, authenticating) as it shows, and at
// the end success or the rejection the exchange lets us tell apart.
//
// What the peer's side of the exchange can tell:
// - no answer from the server at all (none listening, or a wrong shared secret, whose messages
//   the server drops): 67 (no authentication server);
// - the server ended the exchange right after the identity, proposing nothing: 61 (identity);
// - the server proposed only methods the peer refused (a Nak) and then failed: 63 (method). An
//   unknown identity on a server that also offers tunnelled methods to any outer identity looks
//   the same: the server proposes those methods and the peer refuses them;
// - the server's certificate failed the peer's checks (CA, name): 64 (server certificate);
// - inside an established PEAP/TTLS tunnel, or after EAP-MD5's challenge, the server failed: 62
//   (password). A wrong inner password and an unknown inner user name look the same here: the
//   server answers both with the same failure;
// - EAP-TLS failing before the handshake finished, without a fault in the server's certificate:
//   70 (the server refused the client certificate or its key);
// - EAP success whose keys do not match what the server sent: 68; any other failure: 60.
#pragma once

#include <string_view>

// The client library status numbers an exchange reports.
namespace eap_status {
inline constexpr int kAuthenticated = 16;
inline constexpr int kConnecting = 13;
inline constexpr int kAcquired = 18;
inline constexpr int kAuthenticating = 19;
inline constexpr int kClientGenericRejected = 60;
inline constexpr int kClientIdentityRejected = 61;
inline constexpr int kClientPasswordRejected = 62;
inline constexpr int kEapMethodRejected = 63;
inline constexpr int kInvalidServerCertificate = 64;
inline constexpr int kNoAAAServer = 67;
inline constexpr int kSuccessButInvalidKey = 68;
inline constexpr int kTlsCertificateRejected = 70;
}  // namespace eap_status

enum class EapPeerMethod { kPeap, kTtls, kTls, kMd5 };

class EapPeerTranscript {
  public:
    explicit EapPeerTranscript(EapPeerMethod method) : m_method(method) {}

    // Takes one line of output. Returns the progress status the line reveals (acquired when the
    // server first answered, authenticating when a method was chosen), 0 when none.
    int Feed(std::string_view line);

    // Whether the peer has finished (success or failure reported, or it gave up on time).
    bool Finished() const { return m_success || m_failure || m_timedOut; }

    // The final status once the program has exited with exitCode (-1: it was killed or never
    // exited): 16 on success, else the rejection above.
    int Outcome(int exitCode) const;

    // A short reason for traces and errors, e.g. "server certificate: unable to get issuer".
    std::string_view certificateError() const { return m_certificateError; }

  private:
    EapPeerMethod m_method;
    bool m_started = false;
    bool m_serverAnswered = false;
    bool m_refusedProposal = false;
    bool m_methodSelected = false;
    bool m_tunnelUp = false;
    bool m_handshakeDone = false;
    bool m_clientKeyFailed = false;
    bool m_success = false;
    bool m_failure = false;
    bool m_timedOut = false;
    std::string_view m_certificateError;  // a fixed text when a certificate error was seen
};

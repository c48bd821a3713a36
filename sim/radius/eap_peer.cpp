#include "sim/radius/eap_peer.h"

#include <sys/wait.h>

#include <chrono>

#include "platform/certificate_store.h"
#include "platform/hex_text.h"
#include "platform/trace.h"
#include "sim/radius/child_process.h"
#include "sim/radius/private_temp_folder.h"

namespace {

// The names under which the certificates are copied into the private folder; EapPeerConfiguration
// names the same files relative to that folder, where the peer runs.
constexpr char kCaFile[] = "ca";
constexpr char kClientFile[] = "client.p12";

// The one certificate file of a store with that thumbprint; in MY only one with its signing key.
// None when no certificate or more than one matches.
std::optional<std::filesystem::path> FindCertificateFile(CertificateStore::Kind kind,
                                                         const std::vector<BYTE>& thumbprint,
                                                         const std::filesystem::path& root) {
    const auto store = CertificateStore::Open(kind, root);
    if (!store)
        return std::nullopt;
    std::optional<std::filesystem::path> found;
    // found keeps the last match, but it is returned only when matches is exactly 1, so two
    // entries with one thumbprint give none rather than an arbitrary pick.
    int matches = 0;
    for (const CertificateRecord& record : store->Certificates()) {
        if (record.thumbprint != thumbprint)
            continue;
        // In the personal store a record without a signing key is skipped, so a bare certificate
        // cannot stand in for a client certificate with its key.
        if (kind == CertificateStore::Kind::kMy && !record.hasSignatureKey)
            continue;
        found = record.file;
        ++matches;
    }
    return matches == 1 ? found : std::nullopt;
}

// The method name as the peer's eap= setting and the trace spell it; the return after the switch
// covers a value outside the enum.
std::string_view EapName(EapPeerMethod method) {
    switch (method) {
        case EapPeerMethod::kPeap:
            return "PEAP";
        case EapPeerMethod::kTtls:
            return "TTLS";
        case EapPeerMethod::kTls:
            return "TLS";
        case EapPeerMethod::kMd5:
            return "MD5";
    }
    return "MD5";
}

// The outcome is taken by value, so the progress already recorded stays in the returned copy.
EapPeerOutcome Refused(EapPeerOutcome outcome, int status, std::string detail) {
    outcome.status = status;
    outcome.detail = std::move(detail);
    Trace("EAP peer: %s\n", outcome.detail.c_str());
    return outcome;
}

}  // namespace

// 3 gives PEAP, 4 TLS, 5 TTLS and 6 MD5; any other code, such as 1 or 7, gives none.
std::optional<EapPeerMethod> EapPeerMethodOfKeyMethod(int keyMethodCode) {
    switch (keyMethodCode) {
        case 3:
            return EapPeerMethod::kPeap;
        case 4:
            return EapPeerMethod::kTls;
        case 5:
            return EapPeerMethod::kTtls;
        case 6:
            return EapPeerMethod::kMd5;
        default:
            return std::nullopt;
    }
}

std::string EapPeerConfiguration(const EapPeerRequest& request, bool hasCa, bool hasClient) {
    std::string config = "network={\n\tkey_mgmt=WPA-EAP\n\teap=";
    config += EapName(request.method);
    config += '\n';
    const auto line = [&config](std::string_view key, std::string_view value) {
        config += '\t';
        config += key;
        config += '=';
        config += value;
        config += '\n';
    };
    switch (request.method) {
        case EapPeerMethod::kPeap:
        case EapPeerMethod::kTtls: {
            // The outer identity goes out in the clear; the inner one only inside the tunnel.
            const std::string& inner =
                request.innerUserName.empty() ? request.identity : request.innerUserName;
            // For PEAP and TTLS, identity is the outer name and innerUserName falls back to it
            // when empty; the password sent is innerPassword, never password.
            line("anonymous_identity", HexText(request.identity, HexCase::kLower));
            line("identity", HexText(inner, HexCase::kLower));
            line("password", HexText(request.innerPassword, HexCase::kLower));
            // phase2 is a quoted string fixed to MSCHAPV2, the inner method the server's user file
            // offers for tunnels.
            line("phase2", "\"auth=MSCHAPV2\"");
            break;
        }
        // TLS sends only an identity; the certificate lines added below carry the rest.
        case EapPeerMethod::kTls:
            line("identity", HexText(request.identity, HexCase::kLower));
            break;
        case EapPeerMethod::kMd5:
            line("identity", HexText(request.identity, HexCase::kLower));
            line("password", HexText(request.password, HexCase::kLower));
            break;
    }
    // MD5 never gets ca_cert or private_key, even when hasCa or hasClient is true.
    if (request.method != EapPeerMethod::kMd5) {
        if (hasCa) {
            line("ca_cert", std::string("\"") + kCaFile + "\"");
            // The suffix check is added only with a CA and only for a name with a dot: "corp" is
            // left out, while "corp.example" gives domain_suffix_match. The domain is not hex
            // encoded, so RunEapPeer refuses quotes and control characters first.
            if (request.domain.find('.') != std::string::npos)
                line("domain_suffix_match", "\"" + request.domain + "\"");
        }
        if (hasClient) {
            line("private_key", std::string("\"") + kClientFile + "\"");
            // The PKCS#12 file is given an empty password.
            line("private_key_passwd", "\"\"");
        }
    }
    config += "}\n";
    return config;
}

EapPeerOutcome RunEapPeer(const EapPeerRequest& request, const RadiusEndpoint& server,
                          const EapPeerOptions& options,
                          const std::function<void(int)>& onProgress) {
    EapPeerOutcome outcome;
    const auto progress = [&](int status) {
        outcome.progress.push_back(status);
        if (onProgress)
            onProgress(status);
    };
    // Connecting is recorded before any check, so every outcome, refused ones included, starts
    // with it.
    progress(eap_status::kConnecting);

    // A domain goes into the configuration file in quotes: refuse what could end them.
    for (const char c : request.domain) {
        if (c == '"' || static_cast<unsigned char>(c) < 0x20)
            return Refused(outcome, eap_status::kClientGenericRejected,
                           "the domain name holds a quote or a control character");
    }

    std::string error;
    const auto folder = PrivateTempFolder::Create("netpanel-eap-peer", &error);
    if (!folder)
        return Refused(outcome, eap_status::kClientGenericRejected, error);

    // A CA is used only for methods other than MD5 and only when a thumbprint was given; an empty
    // thumbprint leaves the server certificate unchecked.
    const bool wantsCa = request.method != EapPeerMethod::kMd5 && !request.caThumbprint.empty();
    if (wantsCa) {
        const auto file = FindCertificateFile(CertificateStore::Kind::kRoot, request.caThumbprint,
                                              options.certificateRoot);
        // Not found, found twice and a failed copy all give the same refusal.
        if (!file || !folder->Copy(*file, kCaFile, &error))
            return Refused(outcome, eap_status::kInvalidServerCertificate,
                           "the CA certificate is not in the trusted-root store");
    }
    const bool wantsClient =
        request.method != EapPeerMethod::kMd5 && !request.clientThumbprint.empty();
    if (wantsClient) {
        const auto file = FindCertificateFile(CertificateStore::Kind::kMy, request.clientThumbprint,
                                              options.certificateRoot);
        if (!file || !folder->Copy(*file, kClientFile, &error))
            return Refused(outcome, eap_status::kTlsCertificateRejected,
                           "the client certificate with its key is not in the personal store");
    }
    // A TLS request without a clientThumbprint is refused before any program runs.
    if (request.method == EapPeerMethod::kTls && !wantsClient)
        return Refused(outcome, eap_status::kTlsCertificateRejected,
                       "EAP-TLS without a client certificate");

    if (!folder->Write("peer.conf", EapPeerConfiguration(request, wantsCa, wantsClient), &error))
        return Refused(outcome, eap_status::kClientGenericRejected, error);

    // The peer's own time limit ends it a little before ours, so it reports its own timeout.
    const int timeoutMs = options.timeoutMs > 1000 ? options.timeoutMs : 1000;
    const int peerSeconds = timeoutMs / 1000;
    std::vector<std::string> argv = {
        options.program,      "-c" + folder->File("peer.conf").string(),
        "-a127.0.0.1",        "-p" + std::to_string(server.port),
        "-s" + server.secret, "-t" + std::to_string(peerSeconds)};
    if (request.method == EapPeerMethod::kMd5)
        argv.push_back("-n");  // EAP-MD5 derives no keys to compare
    // The certificate files are named relative to the folder: run the peer there.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs + 1000);
    auto child = ChildProcess::Spawn(argv, &error, folder->path());
    if (!child)
        return Refused(outcome, eap_status::kClientGenericRejected, error);

    EapPeerTranscript transcript(request.method);
    std::string line;
    ChildProcess::ReadResult read;
    // Lines are read until the child closes its output or the deadline passes; only non-zero
    // statuses from Feed are recorded.
    while ((read = child->ReadLine(deadline, &line)) == ChildProcess::ReadResult::kLine) {
        if (const int status = transcript.Feed(line); status != 0)
            progress(status);
    }
    int exitCode = -1;
    // The exit is waited for only after the output ended. A timeout or an exit by signal leaves
    // -1, and the child is then terminated.
    if (read == ChildProcess::ReadResult::kEnd) {
        if (const auto status = child->WaitExit(deadline); status && WIFEXITED(*status))
            exitCode = WEXITSTATUS(*status);
    }
    if (exitCode < 0)
        child->Terminate(200);
    // A certificate error wins over the timeout text; after an ordinary run the detail stays
    // empty.
    outcome.status = transcript.Outcome(exitCode);
    if (!transcript.certificateError().empty())
        outcome.detail = std::string(transcript.certificateError());
    else if (read == ChildProcess::ReadResult::kTimeout)
        outcome.detail = "the exchange did not finish in time";
    Trace("EAP peer: %s exchange ended with status %d\n",
          std::string(EapName(request.method)).c_str(), outcome.status);
    return outcome;
}

// One real PEAP-MSCHAPv2 exchange: eapol_test against hostapd on the loopback address, with a PKI
// made at start. Run with --benchmark_repetitions=N to get the median of N runs.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/hex_text.h"
#include "sim/radius/eap_peer.h"
#include "sim/radius/radius_server.h"
#include "tests/support/test_pki.h"

namespace {

namespace fs = std::filesystem;

// Converts a certificate's hex thumbprint text into the bytes EapPeerRequest takes to pin the CA.
std::vector<BYTE> Sha1(const testcerts::Issued& issued) {
    std::vector<std::uint8_t> bytes;
    ParseHexBytes(testcerts::Thumbprint(issued), &bytes);
    return {bytes.begin(), bytes.end()};
}

void BM_PeapExchange(benchmark::State& state) {
    // mkdtemp replaces the XXXXXX in place, so it writes through the string's own buffer.
    std::string pattern = (fs::temp_directory_path() / "npbenchXXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const fs::path folder = pattern;
    // The PKI, the server files and the RADIUS server are made once before the loop, so each timed
    // iteration is only the exchange.
    const testcerts::TestPki pki;
    std::string error;
    if (!pki.WriteServerFiles(folder) || !pki.FillStores(folder / "certificates", folder, &error)) {
        state.SkipWithError(("cannot make the PKI: " + error).c_str());
        return;
    }
    RadiusServerSetup setup;
    setup.users = {{"alice", "inner-pass", {EapPeerMethod::kPeap}}};
    setup.serverPkcs12 = folder / "server.p12";
    auto server = RadiusServer::Start(setup, &error);
    if (!server) {
        state.SkipWithError(error.c_str());
        return;
    }
    EapPeerRequest request;
    request.method = EapPeerMethod::kPeap;
    // The outer identity stays anonymous; alice and her password travel only in the inner method.
    request.identity = "anonymous";
    request.innerUserName = "alice";
    request.innerPassword = "inner-pass";
    request.caThumbprint = Sha1(pki.authority);
    EapPeerOptions options;
    options.certificateRoot = folder / "certificates";
    for (auto _ : state) {
        const EapPeerOutcome outcome = RunEapPeer(request, server->endpoint(), options);
        if (!outcome.Succeeded()) {
            state.SkipWithError(("exchange failed: " + outcome.detail).c_str());
            // The loop stops after the first failure, so failed exchanges are not timed.
            break;
        }
    }
    // The server is stopped before the folder holding its server.p12 is removed.
    server.reset();
    std::error_code ignored;
    // The error_code overload keeps a failed cleanup from throwing.
    fs::remove_all(folder, ignored);
}
// Real time is measured, because the exchange waits on the server rather than on this thread's
// CPU.
BENCHMARK(BM_PeapExchange)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

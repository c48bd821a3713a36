/*
 * Feeds EapPeerTranscript the event lines an EAP peer prints, then checks the final status it
 * derives from them together with the peer's exit code. The table test maps each shape of
 * transcript, from success to failures at different stages, to its expected status. The other
 * tests check two things: Feed returns a nonzero progress status only for certain events and only
 * once each, and markers count only at the start of a line.
 */
#include "sim/radius/eap_peer_transcript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Event lines as the peer prints them, shortened to what the reading depends on.
constexpr char kLocalStart[] = "CTRL-EVENT-EAP-STARTED EAP authentication started";
// This line shows the server replied, which separates a refusal from the NoServer case, where only
// a timeout follows the start.
constexpr char kServerAnswered[] = "Received RADIUS message";
constexpr char kProposedPeap[] = "CTRL-EVENT-EAP-PROPOSED-METHOD vendor=0 method=25";
// Unlike kProposedPeap, the peer refuses this proposal, and the MethodRefused case turns that into
// a status of its own.
constexpr char kRefusedPeap[] = "CTRL-EVENT-EAP-PROPOSED-METHOD vendor=0 method=25 -> NAK";
constexpr char kPeapSelected[] = "CTRL-EVENT-EAP-METHOD EAP vendor 0 method 25 (PEAP) selected";
constexpr char kTlsSelected[] = "CTRL-EVENT-EAP-METHOD EAP vendor 0 method 13 (TLS) selected";
constexpr char kMd5Selected[] = "CTRL-EVENT-EAP-METHOD EAP vendor 0 method 4 (MD5) selected";
constexpr char kCertError[] =
    "CTRL-EVENT-EAP-TLS-CERT-ERROR reason=1 depth=1 subject='/CN=CA' err='self-signed'";
constexpr char kTunnelUp[] = "EAP-PEAP: TLS done, proceed to Phase 2";
constexpr char kHandshakeDone[] = "OpenSSL: Handshake finished - resumed=0";
constexpr char kSuccess[] = "CTRL-EVENT-EAP-SUCCESS EAP authentication completed successfully";
constexpr char kFailure[] = "CTRL-EVENT-EAP-FAILURE EAP authentication failed";
constexpr char kTimedOut[] = "EAPOL test timed out";
// Refused before a method was chosen, the peer prints no failure event, only this.
constexpr char kFailureReceived[] = "EAP: Received EAP-Failure";

// One transcript: the method requested, the lines fed in order, the peer's exit code (-1 when it
// was stopped), and the status Outcome must return.
struct Case {
    const char* name;
    EapPeerMethod method;
    std::vector<std::string> lines;
    int exitCode;
    int status;
};

class TranscriptCases : public testing::TestWithParam<Case> {};

TEST_P(TranscriptCases, EndsWithTheStatusTheExchangeShows) {
    const Case& c = GetParam();
    EapPeerTranscript transcript(c.method);
    for (const std::string& line : c.lines)
        transcript.Feed(line);
    // Outcome takes the exit code apart from the lines, so the same kSuccess line gives 16 with
    // exit 0 but 68 with exit 252.
    EXPECT_EQ(transcript.Outcome(c.exitCode), c.status);
}

using M = EapPeerMethod;
// The status depends on how far the transcript got. For PEAP, a failure after kTunnelUp gives 62,
// like a wrong MD5 password, but a failure without it gives 60. For TLS, a certificate error gives
// 64, a failure after kHandshakeDone gives 60, and a failure with neither gives 70. The last
// lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, TranscriptCases,
    testing::Values(Case{"PeapSuccess",
                         M::kPeap,
                         {kLocalStart, kServerAnswered, kPeapSelected, kTunnelUp, kSuccess},
                         0,
                         16},
                    // EAP success whose keys the peer found wrong.
                    Case{"SuccessWithBadKeys",
                         M::kPeap,
                         {kLocalStart, kServerAnswered, kPeapSelected, kSuccess},
                         252,
                         68},
                    Case{"NoServer", M::kPeap, {kLocalStart, kTimedOut}, 252, 67},
                    Case{"IdentityRefusedAtOnce",
                         M::kMd5,
                         {kLocalStart, kServerAnswered, kFailureReceived},
                         252,
                         61},
                    Case{"MethodRefused",
                         M::kMd5,
                         {kLocalStart, kServerAnswered, kRefusedPeap, kFailure},
                         252,
                         63},
                    Case{"Md5Password",
                         M::kMd5,
                         {kLocalStart, kServerAnswered, kMd5Selected, kFailure},
                         252,
                         62},
                    Case{"InnerPassword",
                         M::kPeap,
                         {kLocalStart, kServerAnswered, kPeapSelected, kTunnelUp, kFailure},
                         252,
                         62},
                    Case{"TunnelNeverUp",
                         M::kPeap,
                         {kLocalStart, kServerAnswered, kPeapSelected, kFailure},
                         252,
                         60},
                    Case{"ServerCertificate",
                         M::kTls,
                         {kLocalStart, kServerAnswered, kTlsSelected, kCertError, kFailure},
                         252,
                         64},
                    Case{"ClientCertificate",
                         M::kTls,
                         {kLocalStart, kServerAnswered, kTlsSelected, kFailure},
                         252,
                         70},
                    Case{"TlsAfterHandshake",
                         M::kTls,
                         {kLocalStart, kServerAnswered, kTlsSelected, kHandshakeDone, kFailure},
                         252,
                         60},
                    // Killed mid-exchange: no verdict from the peer, a failure all the same.
                    Case{"StoppedMidway",
                         M::kPeap,
                         {kLocalStart, kServerAnswered, kProposedPeap, kPeapSelected},
                         -1,
                         60}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(EapPeerTranscript, ReportsProgressOnceAndOnlyForItsEvents) {
    EapPeerTranscript transcript(EapPeerMethod::kPeap);
    std::vector<int> progress;
    for (const char* line :
         {kLocalStart, kServerAnswered, kProposedPeap, kPeapSelected, kPeapSelected, kTunnelUp,
          "EAP-MSCHAPV2: Received challenge", kSuccess}) {
        if (const int status = transcript.Feed(line); status != 0)
            progress.push_back(status);
    }
    // Of the eight lines, only two give a nonzero status, 18 and then 19, so neither the repeated
    // kPeapSelected nor the MSCHAPv2 line adds a third; kSuccess makes Finished true.
    EXPECT_EQ(progress, (std::vector<int>{18, 19}));
    EXPECT_TRUE(transcript.Finished());
}

TEST(EapPeerTranscript, MarkersCountOnlyAtTheStartOfALine) {
    EapPeerTranscript transcript(EapPeerMethod::kMd5);
    // Here the success text follows "identity=", as it could inside a printed identity, so it must
    // not finish the transcript.
    transcript.Feed(std::string("identity=") + kSuccess);
    transcript.Feed(std::string(" ") + kServerAnswered);
    EXPECT_FALSE(transcript.Finished());
    // The server-reply marker behind a space is ignored too, so even with exit code 0 the outcome
    // is 67, the same as the NoServer case.
    EXPECT_EQ(transcript.Outcome(0), 67);
}

}  // namespace

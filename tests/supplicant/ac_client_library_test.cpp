// The 802.1X client library as the supplicant loads it (dlopen through GetAcClientLibrary),
// against the simulator's authenticator in this process, and through a socket server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/authenticator_wire.h"
#include "platform/ndis_socket_server.h"
#include "platform/trace.h"
#include "supplicant/ac_client_library.h"
#include "tests/sim/sim_test_util.h"
#include "tests/support/ac_session.h"

namespace {

using namespace ndis;

// The machine each AcClientTest builds: three adapters, the second marked not present so iteration
// must skip it, and four networks whose keys and accounts the cases below either match or miss.
constexpr char kMachine[] = R"json({
  "adapters": [
    { "model": "generic", "mac": "00:0B:6B:12:34:56" },
    { "model": "generic", "mac": "00:0B:6B:00:00:02", "present": false },
    { "model": "generic", "mac": "00:0B:6B:00:00:03" }
  ],
  "networks": [
    { "ssid": "Home", "bssid": "00:0F:66:00:00:03", "security": "wpa-psk",
      "psk": "correct horse battery" },
    { "ssid": "IEEE", "bssid": "00:0F:66:00:00:06", "security": "wpa-psk", "psk": "password" },
    { "ssid": "Corp", "bssid": "00:0F:66:00:00:04", "security": "wpa-eap",
      "eap": { "method": "peap", "identity": "demo", "password": "demo-password",
               "domain": "CORP", "server_ca_sha1": "01:02:03:04" } },
    { "ssid": "Certs", "bssid": "00:0F:66:00:00:05", "security": "wpa-eap",
      "eap": { "method": "tls", "client_cert_sha1": ["AABBCC", "ddeeff"] } }
  ]
})json";

// Adapter 0's address as bytes; sessions open the adapter by this value, and iteration is expected
// to report it first.
const AcSession::Mac kMac = {0x00, 0x0B, 0x6B, 0x12, 0x34, 0x56};

// Throws instead of returning null, so a test whose library did not load fails at its first call
// rather than dereferencing a null table.
const AcClientLibrary& Library() {
    const AcClientLibrary* library = GetAcClientLibrary();
    if (library == nullptr)
        throw std::runtime_error("the client library did not load");
    return *library;
}

// Builds the machine from kMachine before each test and keeps a device handle on adapter 0, the
// adapter Configure and Associated use unless told otherwise.
class AcClientTest : public SimTest {
  protected:
    void SetUp() override {
        SimTest::SetUp();
        Build(kMachine);
        handle_ = machine_->OpenDevice(machine_->DeviceName(0));
    }

    // Configures an adapter's driver for a WPA network, as applying a profile does (adapter 0
    // unless another device handle is given).
    void Configure(const std::string& ssid, DWORD authMode, std::uint64_t handle = 0) {
        // A handle of 0 selects the fixture's adapter 0, so 0 cannot name a real device here.
        handle = handle != 0 ? handle : handle_;
        Set(handle, OID_802_11_INFRASTRUCTURE_MODE, U32(kInfrastructure));
        Set(handle, OID_802_11_AUTHENTICATION_MODE, U32(authMode));
        Set(handle, OID_802_11_WEP_STATUS, U32(kEncryption2Enabled));
        // The SSID goes last, once mode, authentication and encryption are in place; running this
        // sequence again on an associated adapter drops its keys, as
        // ReconfiguringTheDriverDropsTheKeys shows.
        Set(handle, OID_802_11_SSID, SsidRecord(ssid));
    }
    bool Associated() { return machine_->AdapterState(0).associated; }

    std::uint64_t handle_ = 0;
};

// Walks from the global context to an iterator to adapter contexts, checking each kind, and
// collects the addresses in the iterator's order.
TEST_F(AcClientTest, IteratesThePresentAdaptersWithTheirAddresses) {
    const AcClientLibrary& lib = Library();
    AC_HANDLE global = lib.GlobalOpenContextA("a_string");
    ASSERT_EQ(lib.ContextType(global), AC_CONTEXT_GLOBAL);
    AC_HANDLE iterator = lib.IterateAdapters(global);
    ASSERT_EQ(lib.ContextType(iterator), AC_CONTEXT_ITERATOR);
    std::vector<AcSession::Mac> macs;
    while (AC_HANDLE adapter = lib.IterateAdaptersNext(iterator)) {
        EXPECT_EQ(lib.ContextType(adapter), AC_CONTEXT_ADAPTER);
        AcSession::Mac mac{};
        // A null result means success here; errors come back as status contexts.
        EXPECT_EQ(lib.AdapterGetMacAddress(adapter, mac.data()), nullptr);
        macs.push_back(mac);
        lib.ContextRelease(adapter);
    }
    // The unplugged adapter is not listed; the end stays the end.
    EXPECT_EQ(macs, (std::vector<AcSession::Mac>{kMac, {0x00, 0x0B, 0x6B, 0x00, 0x00, 0x03}}));
    EXPECT_EQ(lib.IterateAdaptersNext(iterator), nullptr);
    lib.ContextRelease(iterator);
    lib.ContextRelease(global);
}

// Every case shares the first statuses 13, 18, 19; a rejected key then ends at 62, an accepted one
// adds 12 and 69, and only a case ending in 69 leaves the adapter associated.
TEST_F(AcClientTest, PreSharedKeyIsCheckedByItsPmkAndTheKeysLetTheDriverJoin) {
    struct Case {
        const char* name;
        const char* ssid;
        bool binary;
        std::string key;
        std::vector<std::int32_t> statuses;
    };
    // The published PMK of the passphrase "password" for the SSID "IEEE"; it holds a byte 0x00
    // nowhere but is passed whole, as any binary key is.
    const std::vector<std::uint8_t> pmk = {0xf4, 0x2c, 0x6f, 0xc5, 0x2d, 0xf0, 0xeb, 0xef,
                                           0x9e, 0xbb, 0x4b, 0x90, 0xb3, 0x8a, 0x5f, 0x90,
                                           0x2e, 0x83, 0xfe, 0x1b, 0x13, 0x5a, 0x70, 0xe2,
                                           0x3a, 0xed, 0x76, 0x2e, 0x97, 0x10, 0xa1, 0x2e};
    // Still 32 bytes but with a last byte of 0; it is expected to fail as a mismatch (62), not as
    // a key of the wrong length (59).
    std::vector<std::uint8_t> otherPmk = pmk;
    otherPmk[31] = 0;
    // A five-character passphrase is accepted when set and fails only in the exchange, like a
    // wrong one.
    const std::vector<Case> cases = {
        {"passphrase", "Home", false, "correct horse battery", {13, 18, 19, 12, 69}},
        {"wrong passphrase", "Home", false, "correct horse battery!", {13, 18, 19, 62}},
        {"too short to be a passphrase", "Home", false, "short", {13, 18, 19, 62}},
        {"binary PMK", "IEEE", true, std::string(pmk.begin(), pmk.end()), {13, 18, 19, 12, 69}},
        {"wrong binary PMK",
         "IEEE",
         true,
         std::string(otherPmk.begin(), otherPmk.end()),
         {13, 18, 19, 62}},
        {"passphrase of that PMK", "IEEE", false, "password", {13, 18, 19, 12, 69}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reconfiguring drops keys, so even after a case that joined, the adapter starts this case
        // unassociated.
        Configure(c.ssid, kAuthWPAPSK);
        EXPECT_FALSE(Associated()) << "WPA-PSK must not associate without keys";
        AcSession session(Library());
        ASSERT_TRUE(session.Open(kMac));
        const auto configured =
            c.binary ? session.PskBinary({c.key.begin(), c.key.end()}) : session.Psk(c.key);
        // AC_CONTEXT_NONE means no status context came back, which is how these calls report
        // success.
        EXPECT_EQ(configured.type, AC_CONTEXT_NONE);
        // Taken after the keys are set, so only the exchange run by Authenticate is timed.
        const std::uint64_t start = machine_->NowMs();
        EXPECT_EQ(session.Authenticate().type, AC_CONTEXT_NONE);
        EXPECT_EQ(session.Statuses(), c.statuses);
        // The steps take machine time, on the virtual clock.
        EXPECT_GE(machine_->NowMs() - start, 900u);
        EXPECT_EQ(Associated(), c.statuses.back() == 69);
    }
}

TEST_F(AcClientTest, EapAnswersTheRejectionThatFits) {
    const AcCertificate rightCa = AcSession::Certificate({1, 2, 3, 4});
    const AcCertificate wrongCa = AcSession::Certificate({9, 9, 9, 9});
    struct Case {
        const char* name;
        std::string identity, user, password, domain;
        const AcCertificate* ca;
        std::int32_t outcome;
    };
    // The domain corp is expected to match the network's CORP, and an empty inner name works when
    // the outer identity carries domain and name; an unknown user or a wrong domain gives 61, a
    // wrong password 62, a CA other than 01:02:03:04 gives 64.
    const std::vector<Case> cases = {
        {"right password", "anonymous", "demo", "demo-password", "corp", &rightCa, 12},
        {"outer identity when no inner name", "CORP\\demo", "", "demo-password", "CORP", nullptr,
         12},
        {"wrong password", "demo", "demo", "guess", "CORP", nullptr, 62},
        {"unknown user", "demo", "eve", "demo-password", "CORP", nullptr, 61},
        {"wrong domain", "demo", "demo", "demo-password", "HOME", nullptr, 61},
        {"server certificate from another CA", "demo", "demo", "demo-password", "CORP", &wrongCa,
         64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Configure("Corp", kAuthWPA);
        AcSession session(Library());
        ASSERT_TRUE(session.Open(kMac));
        EXPECT_EQ(session.Wpa(true).type, AC_CONTEXT_NONE);
        EXPECT_EQ(session.Peap(c.identity, c.user, c.password, c.domain, c.ca).type,
                  AC_CONTEXT_NONE);
        session.Authenticate();
        const auto seen = session.Statuses();
        // Asserted first so that seen[3] is in range.
        ASSERT_GE(seen.size(), 4u);
        EXPECT_EQ((std::vector<std::int32_t>(seen.begin(), seen.begin() + 3)),
                  (std::vector<std::int32_t>{13, 18, 19}));
        EXPECT_EQ(seen[3], c.outcome);
        EXPECT_EQ(Associated(), c.outcome == 12);
    }
}

// One session runs three attempts, each after new credentials; only the last status of each is
// checked.
TEST_F(AcClientTest, TlsAcceptsOnlyTheListedClientCertificatesAndOnlyTheRightMethod) {
    const AcCertificate listed = AcSession::Certificate({0xDD, 0xEE, 0xFF});
    const AcCertificate other = AcSession::Certificate({0x01});
    Configure("Certs", kAuthWPA);
    AcSession session(Library());
    ASSERT_TRUE(session.Open(kMac));
    session.Tls("someone", &other);
    session.Authenticate();
    EXPECT_EQ(session.Statuses().back(), 70);
    // The network lists ddeeff in lowercase and the bytes DD EE FF are expected to match it; the
    // empty identity does not stop the attempt.
    session.Tls("", &listed);
    session.Authenticate();
    EXPECT_EQ(session.Statuses().back(), 69);
    EXPECT_TRUE(Associated());
    // PEAP credentials on a TLS network: the method is rejected.
    session.Peap("demo", "demo", "pw", "");
    session.Authenticate();
    EXPECT_EQ(session.Statuses().back(), 63);
}

// Statuses returns only what arrived since its last call, so the second read shows the same
// attempt resuming at 19 once the password is set, with no new Authenticate.
TEST_F(AcClientTest, MissingCredentialsAreAskedForAndTheAttemptWaitsForThem) {
    Configure("Corp", kAuthWPA);
    AcSession session(Library());
    ASSERT_TRUE(session.Open(kMac));
    session.Peap("demo", "demo", "", "CORP");  // no password
    session.Authenticate();
    EXPECT_EQ(session.Statuses(), (std::vector<std::int32_t>{13, 18, -3}));
    // Still nothing to go on: the attempt waits without asking again.
    EXPECT_EQ(session.Query().status, 33);
    session.Peap("demo", "demo", "demo-password", "CORP");
    EXPECT_EQ(session.Statuses(), (std::vector<std::int32_t>{19, 12, 69}));
    EXPECT_TRUE(Associated());
}

// Three answers on one session: an idle query that waits out its time, a Stop reported once, and
// an unplug reported without waiting.
TEST_F(AcClientTest, IdleStopAndUnplugAnswers) {
    Configure("Home", kAuthWPAPSK);
    AcSession session(Library());
    ASSERT_TRUE(session.Open(kMac));
    // Idle: no status change, after the whole wait on the machine's clock.
    std::uint64_t start = machine_->NowMs();
    EXPECT_EQ(session.Query(5000).status, 33);
    // Exactly 5000 virtual milliseconds: the query used its whole wait and no more.
    EXPECT_EQ(machine_->NowMs() - start, 5000u);

    session.Psk("correct horse battery");
    session.Authenticate();
    EXPECT_EQ(session.Statuses().back(), 69);
    ASSERT_TRUE(Associated());
    // Stop: reported once, and the keys are gone with it.
    EXPECT_EQ(session.Stop().type, AC_CONTEXT_NONE);
    EXPECT_FALSE(Associated());
    // The first query after Stop gives 10 and the next 33, so the stop is delivered once.
    EXPECT_EQ(session.Query().status, 10);
    EXPECT_EQ(session.Query().status, 33);

    // Unplugged during an attempt: adapter removed, at once.
    session.Authenticate();
    EXPECT_EQ(session.Query().status, 13);
    std::string error;
    // Only the kind is set; on failure Apply fills error, which the assertion prints.
    TimelineAction unplug;
    unplug.kind = TimelineAction::Kind::kUnplug;
    ASSERT_TRUE(machine_->Apply(unplug, &error)) << error;
    start = machine_->NowMs();
    EXPECT_EQ(session.Query().status, 2);
    // Equal, not just later: the removal is answered without advancing the clock.
    EXPECT_EQ(machine_->NowMs(), start);
    EXPECT_EQ(session.Authenticate().status, 2);
}

// Two sessions on adapters 0 and 2 run attempts at once; reading them alternately must not mix
// their statuses.
TEST_F(AcClientTest, AdaptersAuthenticateIndependently) {
    const AcSession::Mac other = {0x00, 0x0B, 0x6B, 0x00, 0x00, 0x03};
    Configure("Home", kAuthWPAPSK);
    Configure("Corp", kAuthWPA, machine_->OpenDevice(machine_->DeviceName(2)));
    AcSession first(Library()), second(Library());
    ASSERT_TRUE(first.Open(kMac));
    ASSERT_TRUE(second.Open(other));
    first.Psk("correct horse battery");
    second.Peap("demo", "demo", "guess", "CORP");
    first.Authenticate();
    second.Authenticate();
    // Queried in turn, each adapter reports its own attempt, in its own order.
    std::vector<std::int32_t> a, b;
    // The second attempt has four statuses to the first's five, so it is read only while i < 4.
    for (int i = 0; i < 5; ++i) {
        a.push_back(first.Query().status);
        if (i < 4)
            b.push_back(second.Query().status);
    }
    EXPECT_EQ(a, (std::vector<std::int32_t>{13, 18, 19, 12, 69}));
    EXPECT_EQ(b, (std::vector<std::int32_t>{13, 18, 19, 62}));
    EXPECT_TRUE(machine_->AdapterState(0).associated);
    EXPECT_FALSE(machine_->AdapterState(2).associated);
}

// After reconfiguring the same network, the session reruns the exchange by itself with the
// credentials it still holds.
TEST_F(AcClientTest, ReconfiguringTheDriverDropsTheKeys) {
    Configure("Home", kAuthWPAPSK);
    AcSession session(Library());
    ASSERT_TRUE(session.Open(kMac));
    session.Psk("correct horse battery");
    session.Authenticate();
    ASSERT_EQ(session.Statuses().back(), 69);
    ASSERT_TRUE(Associated());
    Configure("Home", kAuthWPAPSK);
    EXPECT_FALSE(Associated());
    // As a client does after the new association, the exchange starts over with the credentials
    // it holds, and the keys come back.
    EXPECT_EQ(session.Statuses(), (std::vector<std::int32_t>{13, 18, 19, 12, 69}));
    EXPECT_TRUE(Associated());
}

// An attempt started before the driver was configured for the network (authentication racing a
// profile being applied) is not left connecting for ever: once the configuration names the
// network, the exchange runs.
TEST_F(AcClientTest, AnAttemptStartedBeforeTheConfigurationFollowsIt) {
    AcSession session(Library());
    ASSERT_TRUE(session.Open(kMac));
    session.Psk("correct horse battery");
    session.Authenticate();
    // The attempt begins with 13, then a 1000 ms wait brings no change (33) while the driver is
    // unconfigured.
    EXPECT_EQ(session.Query().status, 13);
    EXPECT_EQ(session.Query(1000).status, 33);
    Configure("Home", kAuthWPAPSK);
    EXPECT_EQ(session.Statuses(), (std::vector<std::int32_t>{13, 18, 19, 12, 69}));
    EXPECT_TRUE(Associated());
}

// Every bad call must return a status context whose number fits the error and which StatusFormatA
// can turn into text.
TEST_F(AcClientTest, BadHandlesGiveStatusContextsNeverACrash) {
    const AcClientLibrary& lib = Library();
    AcSession session(lib);
    ASSERT_TRUE(session.Open(kMac));
    AC_HANDLE global = lib.GlobalOpenContextA("a_string");
    // A copy of the adapter handle released twice; the second release must be ignored, and the
    // copy later reads as AC_CONTEXT_NONE.
    AC_HANDLE stale = lib.ContextCopyHandle(session.adapter());
    lib.ContextRelease(stale);
    lib.ContextRelease(stale);  // twice: ignored
    const auto forged = reinterpret_cast<AC_HANDLE>(std::uintptr_t{0x12345});
    struct Case {
        const char* name;
        AC_HANDLE result;
        std::int32_t status;
    };
    std::uint8_t mac[6];
    // All calls run while the vector is built, before any check. A released, unknown or global
    // handle where an adapter is expected gives 46; an adapter where a global or iterator is
    // expected gives 49 or 50.
    const std::vector<Case> cases = {
        {"null adapter", lib.AdapterAuthenticate(nullptr, 1), 52},
        {"released adapter", lib.AdapterQuery(stale, 5000), 46},
        {"forged handle", lib.AdapterGetMacAddress(forged, mac), 46},
        {"global as adapter", lib.AdapterAuthenticateStop(global), 46},
        {"adapter as global", lib.IterateAdapters(session.adapter()), 49},
        {"adapter as iterator", lib.IterateAdaptersNext(session.adapter()), 50},
        {"null MAC buffer", lib.AdapterGetMacAddress(session.adapter(), nullptr), 51},
        {"null key", lib.ContextConfigWpaPskBinary(session.adapter(), nullptr, 32), 51},
        {"binary key of the wrong length", lib.ContextConfigWpaPskBinary(session.adapter(), mac, 6),
         59},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lib.ContextType(c.result), AC_CONTEXT_STATUS);
        EXPECT_EQ(lib.StatusNumber(c.result), c.status);
        char text[64];
        EXPECT_GT(lib.StatusFormatA(c.result, text, sizeof text), 0);
        lib.ContextRelease(c.result);
    }
    EXPECT_EQ(lib.ContextType(stale), AC_CONTEXT_NONE);
    char text[16];
    EXPECT_EQ(lib.StatusFormatA(global, text, sizeof text), -1);
    char tiny[4];
    AC_HANDLE status = lib.AdapterAuthenticate(nullptr, 1);
    // A four-byte buffer takes three characters and the terminator, and the call returns 3.
    EXPECT_EQ(lib.StatusFormatA(status, tiny, sizeof tiny), 3);
    EXPECT_EQ(tiny[3], '\0');
    lib.ContextRelease(status);
    lib.ContextRelease(global);
}

// Destroying the machine must wake a thread blocked in Query with 42, the same number a call gets
// with no authenticator at all.
TEST_F(AcClientTest, AMachineGoingAwayEndsAQueryThatWaitsOnIt) {
    AcSession session(Library());
    ASSERT_TRUE(session.Open(kMac));
    // A thread that takes no part in the virtual clock: its wait never ends by itself.
    std::atomic<std::int32_t> status{0};
    std::thread waiting([&] { status = session.Query(5000).status; });
    // Spins until a call is counted as waiting, so the reset happens while the query is blocked
    // rather than before it starts.
    while (machine_->authenticator().WaitingCalls() == 0)
        std::this_thread::yield();
    machine_.reset();  // must not wait for the query
    waiting.join();
    EXPECT_EQ(status, 42);
}

// With the machine gone and the variable unset, even opening the global context returns status
// context 42.
TEST_F(AcClientTest, WithoutAReachableAuthenticatorEveryCallFails) {
    machine_.reset();  // takes its transport back
    ::unsetenv("NETPANEL_DRIVER");
    const AcClientLibrary& lib = Library();
    AC_HANDLE global = lib.GlobalOpenContextA("a_string");
    EXPECT_EQ(lib.ContextType(global), AC_CONTEXT_STATUS);
    EXPECT_EQ(lib.StatusNumber(global), 42);
    lib.ContextRelease(global);
}

// An empty folder yields null and a trace naming the missing library; with the built library under
// the last fallback name, that name is bound and its table answers a null adapter with 52.
TEST(AcClientBindingTest, FallsBackThroughTheThreeNames) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("np_ac_binding_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::vector<std::string> traces;
    SetTraceCapture([&](std::string_view text) { traces.emplace_back(text); });
    // No library at all: null, and the trace says which.
    EXPECT_EQ(BindAcClientLibrary({dir}, false), nullptr);
    ASSERT_FALSE(traces.empty());
    EXPECT_EQ(traces.back(), "ACAPI: Delay Load Exception: DLL not found: libAegisE5.so\n");
    // Only the last fallback present: it is the one bound, and it works.
    const char* built = std::getenv("NETPANEL_TEST_BINARY_DIR");
    ASSERT_NE(built, nullptr);
    std::filesystem::copy_file(std::filesystem::path(built) / "lib" / "libAegisE5.so",
                               dir / "libAegisE4.so");
    const auto binding = BindAcClientLibrary({dir}, false);
    // The capture's lambda refers to the local traces vector, so it is removed before that vector
    // goes away.
    SetTraceCapture({});
    ASSERT_NE(binding, nullptr);
    EXPECT_STREQ(binding->name(), "libAegisE4.so");
    AC_HANDLE status = binding->table().AdapterAuthenticate(nullptr, 1);
    EXPECT_EQ(binding->table().StatusNumber(status), 52);
    binding->table().ContextRelease(status);
    std::filesystem::remove_all(dir);
}

}  // namespace

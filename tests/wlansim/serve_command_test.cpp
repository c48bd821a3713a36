// `wlansim serve` and `wlansim ctl` as separate processes, with the request channel of an adapter
// attached over the socket.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "adapter/nic_io_control.h"
#include "platform/ndis_socket_client.h"
#include "platform/os_version.h"
#include "platform/platform_state_scope.h"
#include "platform/unix_socket.h"
#include "sim/app/serve_command.h"
#include "tests/support/ac_session.h"
#include "tests/support/channel_fixture.h"

// Declared so that posix_spawn can hand this process's own environment to the child, including
// NETPANEL_DRIVER when ServeAuthenticatorTest has set it.
extern char** environ;

namespace {

// The net_cfg_instance_id written into each machine file; the adapter is opened under this name by
// SetDeviceName and as "\\Device\\" plus this name.
constexpr char kGuid[] = "{11111111-2222-3333-4444-555555555555}";
// The same six bytes as the "mac" text in the machine files, so an address read back over the
// socket can be compared with it.
const std::vector<BYTE> kMac = {0x00, 0x0B, 0x6B, 0x12, 0x34, 0x56};

// Uses NETPANEL_TEST_BINARY_DIR when it is set; otherwise it climbs three levels from this
// executable, e.g. <build>/tests/wlansim/<test> gives <build>, then appends sim/app/wlansim.
std::string WlansimPath() {
    if (const char* dir = std::getenv("NETPANEL_TEST_BINARY_DIR")) {
        return std::string(dir) + "/sim/app/wlansim";
    }
    // Run by hand: this program lives in <build>/tests/wlansim.
    const auto self = std::filesystem::read_symlink("/proc/self/exe");
    return (self.parent_path().parent_path().parent_path() / "sim/app/wlansim").string();
}

// Holds a temporary directory with the socket and machine file, and the pid of one `wlansim serve`
// child; TearDown kills a child that is still running, so a failed assertion leaves no server
// behind.
class ServeProcessTest : public testing::Test {
  protected:
    void SetUp() override {
        // A fatal assertion in SetUp skips the test body when the temporary directory could not be
        // made.
        ASSERT_FALSE(dir_.Path().empty());
        socket_ = dir_.File("s.sock");
        machine_ = dir_.File("machine.json");
        // One XP machine with a single KA-410 adapter; index 0 is the only valid adapter for the
        // ctl actions below.
        std::ofstream(machine_) << R"({"os": "xp", "adapters": [{"model": "KA-410",
            "mac": "00:0B:6B:12:34:56", "net_cfg_instance_id": ")"
                                << kGuid << R"("}]})";
        // The OS comes only from the platform version set here, and the family cache is reset so
        // it is computed again from that version.
        unsetenv("NETPANEL_OS");
        SetMachinePlatformVersion(*PlatformVersionFromName("xp"));
        ResetOSFamilyCache();
        // From here on, the adapter requests of this process go through socket_; state_ puts the
        // transport back afterwards.
        W32N_UseSocketTransport(socket_);
    }
    void TearDown() override {
        // pid_ stays positive only while a child runs; Stop sets it to -1, so a child stopped in
        // the test body is not killed or waited for twice.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    // Starts `wlansim serve` and waits until it accepts connections.
    void StartServe() {
        // The strings in args must outlive posix_spawn, because argv points into them; data()
        // gives the non-const char* that argv needs.
        const std::string binary = WlansimPath();
        std::vector<std::string> args = {binary,
                                         "serve",
                                         machine_,
                                         "--socket",
                                         socket_,
                                         "--home",
                                         dir_.File("home"),
                                         "--capture",
                                         dir_.File("capture.jsonl")};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        // posix_spawn needs a null entry to mark the end of argv.
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard output goes to /dev/null so it does not mix with test output; its
        // standard error is left as it is.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        ASSERT_EQ(::posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // Polls up to 500 times at 10 ms, about 5 s in all, until a connection succeeds.
        for (int i = 0; i < 500; ++i) {
            if (ConnectUnixSocket(socket_).Valid())
                return;
            int status = 0;
            // WNOHANG returns 0 while the child still runs, so a child that has already exited
            // fails at once instead of using up the whole wait.
            ASSERT_EQ(::waitpid(pid_, &status, WNOHANG), 0) << "wlansim serve exited early";
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Reached only when all 500 connection attempts failed and the child was still running
        // each time.
        FAIL() << "wlansim serve never listened on " << socket_;
    }
    // Sends the signal, blocks until the child exits and returns the raw wait status, which
    // callers read with WIFEXITED and WEXITSTATUS.
    int Stop(int signal) {
        ::kill(pid_, signal);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }
    // Calls RunCtl on this fixture's socket; the tests expect 0 for an action that was carried out
    // and 1 when it is refused or the server cannot be reached.
    int Ctl(std::vector<std::string> action) { return RunCtl(CtlOptions{socket_, action}); }

    // Declared first, so it is destroyed last, after the temporary directory.
    PlatformStateScope state_;  // the transport and the platform version put back after the test
    TempDir dir_;
    std::string socket_;
    std::string machine_;
    // -1 means no child has been started or the last one has been stopped.
    pid_t pid_ = -1;
};

TEST_F(ServeProcessTest, AdapterFollowsUnplugPlugKillAndRestart) {
    StartServe();
    CNICIOControl nic;
    nic.SetDeviceName(kGuid);
    BYTE mac[6] = {};
    // This first read opens the adapter through the socket, so it checks that the server answers
    // with the MAC address from the machine file.
    ASSERT_TRUE(nic.ReadCurrentAddress(mac));
    EXPECT_EQ(std::vector<BYTE>(mac, mac + 6), kMac);

    EXPECT_EQ(Ctl({"unplug", "0"}), 0);
    // After an unplug the read fails and the adapter closes; the second failed read shows that it
    // does not reopen while the adapter stays unplugged.
    EXPECT_FALSE(nic.ReadCurrentAddress(mac));
    EXPECT_FALSE(nic.IsOpen());
    EXPECT_FALSE(nic.ReadCurrentAddress(mac));
    EXPECT_EQ(Ctl({"plug", "0"}), 0);
    // After the plug, the next read reopens the adapter on its own.
    EXPECT_TRUE(nic.ReadCurrentAddress(mac));
    // The machine has only adapter 0, so adapter 7 is refused with exit status 1.
    EXPECT_EQ(Ctl({"unplug", "7"}), 1) << "no such adapter";

    // Killed outright: the socket file stays, requests fail, the adapter closes.
    Stop(SIGKILL);
    // SIGKILL gives the server no chance to remove its socket file, so the failures here come from
    // a file with no listener behind it.
    EXPECT_FALSE(nic.ReadCurrentAddress(mac));
    EXPECT_FALSE(nic.IsOpen());
    EXPECT_EQ(Ctl({"plug", "0"}), 1) << "nothing to reach";

    // The new server listens on the same path, and the closed adapter connects to it on its next
    // request.
    StartServe();
    EXPECT_TRUE(nic.ReadCurrentAddress(mac)) << "the next probe reconnects";
    EXPECT_EQ(std::vector<BYTE>(mac, mac + 6), kMac);

    // Unlike SIGKILL, SIGTERM lets the server exit with status 0 and remove its socket.
    const int status = Stop(SIGTERM);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(std::filesystem::exists(socket_)) << "serve removes its socket on SIGTERM";

    std::ifstream capture(dir_.File("capture.jsonl"));
    std::stringstream text;
    text << capture.rdbuf();
    // The capture written by the server through --capture must record a request for this OID; the
    // whole capture is printed if it does not.
    EXPECT_NE(text.str().find("\"oid\":\"0x01010102\""), std::string::npos) << text.str();
}

// ActionFromWords turns command words into one JSON action text; the expected texts show that
// dashes and underscores are both accepted in action names, that keys come out in sorted order,
// that the hex OID becomes the number 218169602, that traffic takes adapter, tx and rx in that
// order, and that a single JSON word is passed through in compact form.
TEST(CtlActionTest, WordsBecomeTimelineActions) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"unplug", "0"}, R"({"unplug":0})"},
        {{"plug", "1"}, R"({"plug":1})"},
        {{"set-rssi", "00:0F:66:00:00:01", "-80"},
         R"({"set_rssi":{"bssid":"00:0F:66:00:00:01","rssi":-80}})"},
        {{"set_rssi", "00:0F:66:00:00:01", "-80"},
         R"({"set_rssi":{"bssid":"00:0F:66:00:00:01","rssi":-80}})"},
        {{"remove-network", "00:0F:66:00:00:01"}, R"({"remove_network":"00:0F:66:00:00:01"})"},
        {{"fail-oid", "0", "0x0D010102", "2"},
         R"({"fail_oid":{"adapter":0,"count":2,"oid":218169602}})"},
        {{"service", "WZCSVC", "stopped"}, R"({"service":{"name":"WZCSVC","state":"stopped"}})"},
        {{"traffic", "0", "1000", "2000"},
         R"({"traffic":{"adapter":0,"rx_bps":2000,"tx_bps":1000}})"},
        {{"add-network", R"({"ssid":"Lab","bssid":"00:0F:66:00:00:02"})"},
         R"({"add_network":{"bssid":"00:0F:66:00:00:02","ssid":"Lab"}})"},
        {{R"({"unplug": 0})"}, R"({"unplug":0})"},
    };
    for (const auto& [words, expected] : cases) {
        std::string error;
        const auto json = ActionFromWords(words, &error);
        ASSERT_TRUE(json) << words[0] << ": " << error;
        EXPECT_EQ(*json, expected);
    }
    // An empty list, a missing argument, an extra argument, an unknown word, an add-network value
    // that is not an object and a broken JSON word must each fail and leave an error text.
    const std::vector<std::vector<std::string>> bad = {
        {}, {"unplug"}, {"unplug", "0", "1"}, {"warp", "9"}, {"add-network", "[1]"}, {"{oops"},
    };
    for (const auto& words : bad) {
        std::string error;
        EXPECT_FALSE(ActionFromWords(words, &error)) << (words.empty() ? "" : words[0]);
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace

namespace {

// The client library of this process reaches `wlansim serve` through its socket when no machine
// is simulated in-process; the exchange is the one the in-process authenticator runs, in real
// time (a step is a few hundred ms).
class ServeAuthenticatorTest : public ServeProcessTest {
  protected:
    // Overwrites the machine file that the base SetUp wrote, this time with a generic adapter and
    // one WPA-EAP network; NETPANEL_DRIVER is set before StartServe, so this process and the
    // spawned server both see it.
    void SetUp() override {
        ServeProcessTest::SetUp();
        std::ofstream(machine_) << R"({"os": "xp", "adapters": [{"model": "generic",
            "mac": "00:0B:6B:12:34:56", "net_cfg_instance_id": ")"
                                << kGuid << R"("}], "networks": [
            {"ssid": "Corp", "bssid": "00:0F:66:00:00:04", "security": "wpa-eap",
             "eap": {"method": "peap", "identity": "demo", "password": "demo-password"}}]})";
        ::setenv("NETPANEL_DRIVER", ("unix:" + socket_).c_str(), 1);
    }
    // Unsets the variable before the base TearDown kills any server, so it does not leak into
    // later tests.
    void TearDown() override {
        ::unsetenv("NETPANEL_DRIVER");
        ServeProcessTest::TearDown();
    }

    // Configures the driver for WPA on "Corp" over the request socket.
    void Configure(NdisSocketClient& client, std::uint64_t device) {
        // Each call is a set request (false, not a query) carrying data; only the returned status
        // is kept.
        auto set = [&](DWORD oid, std::vector<BYTE> data) {
            return client.Request(device, false, oid, data.data(), static_cast<DWORD>(data.size()))
                .status;
        };
        ASSERT_EQ(set(0x0D010108, {1, 0, 0, 0}), NDIS_STATUS_SUCCESS);  // infrastructure
        ASSERT_EQ(set(0x0D010118, {3, 0, 0, 0}), NDIS_STATUS_SUCCESS);  // WPA
        ASSERT_EQ(set(0x0D01011B, {4, 0, 0, 0}), NDIS_STATUS_SUCCESS);  // TKIP
        // The SSID block: a 4-byte little-endian length of 4, then "Corp", zero-filled to 36
        // bytes.
        std::vector<BYTE> ssid = {4, 0, 0, 0, 'C', 'o', 'r', 'p'};
        ssid.resize(36, 0);
        ASSERT_EQ(set(0x0D010102, ssid), NDIS_STATUS_SUCCESS);
    }
    // True only when the query succeeds and its first state byte is 0.
    static bool Connected(NdisSocketClient& client, std::uint64_t device) {
        BYTE state[4] = {};
        const auto result = client.Request(device, true, 0x00010114, state, sizeof state);
        return result.status == NDIS_STATUS_SUCCESS && state[0] == 0;  // 0: connected
    }
};

}  // namespace

TEST_F(ServeAuthenticatorTest, PeapThroughTheSocket) {
    StartServe();
    NdisSocketClient client(socket_);
    // A device handle of 0 means the open failed.
    const std::uint64_t device = client.OpenDevice(std::string("\\Device\\") + kGuid);
    ASSERT_NE(device, 0u);
    Configure(client, device);
    // Configuring the driver alone does not connect it; the authentication below must run first.
    EXPECT_FALSE(Connected(client, device));
    const AcClientLibrary* library = GetAcClientLibrary();
    ASSERT_NE(library, nullptr);
    AcSession session(*library);
    // The session finds the adapter by the MAC address from the machine file.
    ASSERT_TRUE(session.Open({0x00, 0x0B, 0x6B, 0x12, 0x34, 0x56}));

    session.Wpa(true);
    session.Peap("demo", "demo", "guess", "");
    session.Authenticate();
    // With the wrong password "guess" the status sequence ends in 62, and the link stays down.
    EXPECT_EQ(session.Statuses(), (std::vector<std::int32_t>{13, 18, 19, 62}));
    EXPECT_FALSE(Connected(client, device));

    session.Peap("demo", "demo", "demo-password", "");
    session.Authenticate();
    // With the password from the machine file the sequence shares its first three statuses with
    // the failed run, ends in 69, and the link comes up.
    EXPECT_EQ(session.Statuses(), (std::vector<std::int32_t>{13, 18, 19, 12, 69}));
    EXPECT_TRUE(Connected(client, device));

    // A simulator that went away: the calls fail with a status, never hang.
    Stop(SIGKILL);
    // Once the server has been killed, a query returns status 42 instead of blocking.
    EXPECT_EQ(session.Query(100).status, 42);
}

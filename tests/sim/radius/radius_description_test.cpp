// The "eap" settings that choose a RADIUS server for a network, and the machine that runs it.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/registry_api.h"
#include "sim/machine_description.h"
#include "sim/sim_machine.h"
#include "tests/support/test_pki.h"

namespace {

namespace fs = std::filesystem;

// Puts an eap object into a machine with one KA-410 adapter and one WPA-EAP network named Corp, so
// every error path starts at networks[0].eap.
std::string Machine(const std::string& eap) {
    return R"({"adapters": [{"model": "KA-410"}], "networks": [{"ssid": "Corp",
        "bssid": "00:0F:66:00:00:09", "security": "wpa-eap", "eap": )" +
           eap + "}]}";
}

TEST(RadiusDescription, ReadsTheServerAndItsUsers) {
    MachineDescription desc;
    std::string error;
    ASSERT_TRUE(ParseMachineDescription(Machine(R"({"method": "peap", "server": "radius",
        "server_pkcs12": "s.p12", "client_ca": "ca.pem",
        "users": [{"identity": "alice", "password": "pw", "methods": ["peap", "ttls"]},
                  {"identity": "jo", "methods": ["tls"]}]})"),
                                        &desc, &error))
        << error;
    const EapDesc& eap = *desc.networks[0].eap;
    EXPECT_EQ(eap.server, EapServer::kRadius);
    ASSERT_EQ(eap.users.size(), 2u);
    EXPECT_EQ(eap.users[0].methods, (std::vector<std::string>{"peap", "ttls"}));
    EXPECT_EQ(eap.users[1].identity, "jo");
    EXPECT_EQ(eap.serverPkcs12, "s.p12");

    // desc is reused and networks[0] now shows the simulated server, so a second parse replaces
    // the first; with no "server" key, the network uses the simulated server.
    ASSERT_TRUE(ParseMachineDescription(Machine(R"({"method": "leap"})"), &desc, &error));
    EXPECT_EQ(desc.networks[0].eap->server, EapServer::kSimulated);
}

TEST(RadiusDescription, RefusesWhatTheServerCannotRun) {
    // Covers a method or user method the RADIUS server cannot run, missing users or password, a
    // quote in an identity, TLS users without client_ca, users given without the RADIUS server,
    // and an unknown server name.
    const struct {
        const char* eap;
        const char* error;
    } cases[] = {
        {R"({"method": "leap", "server": "radius", "users": []})",
         "networks[0].eap.server: the RADIUS server has no LEAP"},
        {R"({"method": "md5", "server": "radius", "users": [{"identity": "a", "password": "p",
            "methods": ["leap"]}]})",
         "networks[0].eap.users[0].methods[0]: the RADIUS server has no LEAP"},
        {R"({"method": "md5", "server": "radius"})", "networks[0].eap.users: required"},
        {R"({"method": "md5", "server": "radius", "users": [{"identity": "a",
            "methods": ["md5"]}]})",
         "networks[0].eap.users[0].password: required"},
        {R"({"method": "md5", "server": "radius", "users": [{"identity": "a\"b", "password": "p",
            "methods": ["md5"]}]})",
         "networks[0].eap.users[0].identity: must not hold quotes"},
        {R"({"method": "tls", "server": "radius", "server_pkcs12": "s.p12",
            "users": [{"identity": "jo", "methods": ["tls"]}]})",
         "networks[0].eap.client_ca: required for tls users"},
        {R"({"method": "peap", "users": []})", "networks[0].eap.users: only for server radius"},
        {R"({"method": "peap", "server": "cloud"})", "networks[0].eap.server: must be one of"},
    };
    for (const auto& c : cases) {
        MachineDescription desc;
        std::string error;
        EXPECT_FALSE(ParseMachineDescription(Machine(c.eap), &desc, &error)) << c.eap;
        // rfind at position 0 tests for a prefix, so the field path and message must match while
        // any text after them, such as the list after "must be one of", may vary.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
}

class RadiusMachine : public testing::Test {
  protected:
    void SetUp() override {
        // Keeps registry data in memory and writes the PKI server files into a fresh mkdtemp
        // folder, which TearDown removes.
        UseMemoryHives();
        std::string pattern = (fs::temp_directory_path() / "npradmXXXXXX").string();
        // mkdtemp fills in the XXXXXX in place, so pattern holds the created folder's name
        // afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        ASSERT_TRUE(pki_.WriteServerFiles(folder_));
    }
    void TearDown() override {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing during teardown.
        fs::remove_all(folder_, ignored);
    }
    // A PEAP network's server, with that server key (none: one made for the run).
    static std::string Eap(const fs::path& serverKey) {
        // An empty path leaves server_pkcs12 out entirely rather than writing an empty value.
        const std::string key =
            serverKey.empty() ? "" : R"("server_pkcs12": ")" + serverKey.string() + R"(", )";
        return R"({"method": "peap", "server": "radius", )" + key +
               R"("users": [{"identity": "alice", "password": "pw", "methods": ["peap"]}]})";
    }
    std::unique_ptr<SimMachine> Build(const std::string& eap, std::string* error) {
        MachineDescription desc;
        if (!ParseMachineDescription(Machine(eap), &desc, error))
            return nullptr;
        SimMachineOptions options;
        options.writeDriverFiles = false;
        options.install = false;
        return SimMachine::Create(std::move(desc), error, options);
    }

    fs::path folder_;
    testcerts::TestPki pki_;
};

TEST_F(RadiusMachine, RunsTheServerForTheNetworkWhileTheMachineLives) {
    std::string error;
    auto machine = Build(Eap({}), &error);
    ASSERT_NE(machine, nullptr) << error;
    MacAddress corp{}, other{};
    ASSERT_TRUE(ParseMacAddress("00:0F:66:00:00:09", &corp));
    ASSERT_TRUE(ParseMacAddress("00:0F:66:00:00:01", &other));
    // The server is looked up by the network's BSSID, and a BSSID of no described network gets
    // none.
    const RadiusServer* server = machine->RadiusServerFor(corp);
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(machine->RadiusServerFor(other), nullptr);
    EapPeerRequest request;
    request.identity = "anonymous";
    request.innerUserName = "alice";
    request.innerPassword = "pw";
    // With no CA thumbprint, the peer does not check the server's certificate made for the run, so
    // PEAP with alice's password must give 16, the status the success cases expect.
    EXPECT_EQ(RunEapPeer(request, server->endpoint(), {}).status, 16);
    // The pid and folder are copied out before the reset, because server belongs to the machine.
    const int pid = server->pid();
    const fs::path folder = server->folder();
    machine.reset();
    // Destroying the machine must end the server process and remove its folder.
    EXPECT_NE(::kill(pid, 0), 0);
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(RadiusMachine, AServerThatFailsToStartFailsTheMachine) {
    std::string error;
    // A server key path that does not exist keeps the server from starting, and Create must then
    // fail with an error naming the network's BSSID.
    EXPECT_EQ(Build(Eap(folder_ / "absent.p12"), &error), nullptr);
    EXPECT_EQ(error.rfind("network 00:0F:66:00:00:09: the RADIUS server did not start", 0), 0u)
        << error;
}

}  // namespace

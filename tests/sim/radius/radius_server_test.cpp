// The server's life: private files while it runs, nothing left after it, and a server that cannot
// start is a clear error within its time limit, never a hang.
#include "sim/radius/radius_server.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "tests/support/test_pki.h"

namespace {

namespace fs = std::filesystem;
using M = EapPeerMethod;

// Each test gets its own folder, made by mkdtemp and removed in TearDown. The PKI writes the
// server's key and CA files into it.
class RadiusServerTest : public testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "npradsrvXXXXXX").string();
        // mkdtemp fills in the XXXXXX in place, so after the call pattern holds the real name. A
        // failure here ends the test before the folder is used.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        // The error_code overload does not throw, so a folder that is already gone does not fail
        // the teardown.
        fs::remove_all(folder_, ignored);
    }
    // Each call writes the PKI files again and returns a setup that points at them. The setup has
    // one password user for PEAP and one user with an empty password for TLS.
    RadiusServerSetup ServerSetup() {
        EXPECT_TRUE(pki_.WriteServerFiles(folder_));
        RadiusServerSetup setup;
        setup.users = {{"alice", "pw", {M::kPeap}}, {"jo", "", {M::kTls}}};
        setup.serverPkcs12 = folder_ / "server.p12";
        setup.clientCa = folder_ / "client_ca.pem";
        return setup;
    }

    fs::path folder_;
    testcerts::TestPki pki_;
};

// The server works in its own folder, not in folder_. That folder must be 0700, hold five files of
// 0600, and vanish together with the process once the server object is destroyed.
TEST_F(RadiusServerTest, KeepsItsFilesPrivateAndLeavesNothingBehind) {
    std::string error;
    auto server = RadiusServer::Start(ServerSetup(), &error);
    ASSERT_NE(server, nullptr) << error;
    EXPECT_NE(server->endpoint().port, 0);
    EXPECT_GE(server->endpoint().secret.size(), 32u);
    EXPECT_TRUE(server->Running());
    const fs::path folder = server->folder();
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    int files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        ASSERT_EQ(::stat(entry.path().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << entry.path();
        ++files;
    }
    EXPECT_EQ(files, 5);  // configuration, users, clients, server key, client CA
    const int pid = server->pid();
    // The checks right after this line need the destructor to have stopped the process and removed
    // the folder before it returns.
    server.reset();
    EXPECT_FALSE(fs::exists(folder));
    // Signal 0 only tests whether the process exists, so a nonzero return means it has gone.
    EXPECT_NE(::kill(pid, 0), 0) << "the server still runs";
}

TEST_F(RadiusServerTest, AServerThatCannotStartIsAClearErrorInTime) {
    // A program that never says it is ready: a script that only waits.
    const fs::path silent = folder_ / "silent";
    // The script would take 30 seconds, so the 3-second check shows that the 300 ms start timeout
    // cut it short.
    std::ofstream(silent) << "#!/bin/sh\nexec sleep 30\n";
    // owner_all replaces the file's permissions with read, write and execute for the owner, so the
    // script can be started.
    fs::permissions(silent, fs::perms::owner_all);
    std::ofstream(folder_ / "garbage.p12") << "not a key";

    RadiusServerSetup damagedKey = ServerSetup();
    damagedKey.serverPkcs12 = folder_ / "garbage.p12";
    RadiusServerSetup missingFile = ServerSetup();
    missingFile.clientCa = folder_ / "absent.pem";
    RadiusServerSetup quotedUser = ServerSetup();
    quotedUser.users.push_back({"ev\"il", "pw", {M::kMd5}});
    RadiusServerOptions quick;
    // Only neverReady uses this short timeout. The other cases keep the defaults and must fail
    // quickly on their own.
    quick.startTimeoutMs = 300;
    RadiusServerOptions neverReady = quick;
    neverReady.program = silent.string();
    RadiusServerOptions noProgram;
    noProgram.program = "netpanel-no-such-server";

    const struct {
        const char* name;
        RadiusServerSetup setup;
        RadiusServerOptions options;
        const char* says;
    } cases[] = {
        {"damaged server key", damagedKey, {}, "hostapd exited"},
        {"missing client CA", missingFile, {}, "absent.pem"},
        {"quote in an identity", quotedUser, {}, "double quote"},
        {"never ready", ServerSetup(), neverReady, "not ready within 300 ms"},
        {"no such program", ServerSetup(), noProgram, "netpanel-no-such-server"},
    };
    for (const auto& c : cases) {
        const auto started = std::chrono::steady_clock::now();
        std::string error;
        EXPECT_EQ(RadiusServer::Start(c.setup, &error, c.options), nullptr) << c.name;
        EXPECT_NE(error.find("the RADIUS server did not start: "), std::string::npos) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
        // Every case, including those with default options, has to report its failure within 3
        // seconds.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3)) << c.name;
    }
}

}  // namespace

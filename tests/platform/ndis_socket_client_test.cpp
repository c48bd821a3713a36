#include "platform/ndis_socket_client.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/ndis_socket_server.h"
#include "tests/support/channel_fixture.h"

namespace {

// A socket that takes connections into its backlog and never answers, as a hung simulator does.
UniqueFd SilentListener(const std::string& path) {
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (!fd.Valid() ||
        ::bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd.Get(), 8) != 0) {
        return {};
    }
    return fd;
}

// Each way of failing to reach the simulator is one failure with its reason in words.
TEST(NdisSocketClientTest, FailuresSayWhy) {
    TempDir dir;
    ASSERT_FALSE(dir.Path().empty());

    NdisSocketClient missing(dir.File("none.sock"), 200);
    EXPECT_FALSE(missing.Probe());
    EXPECT_EQ(missing.LastError(),
              "cannot connect to " + dir.File("none.sock") + ": No such file or directory");
    EXPECT_EQ(missing.OpenDevice("\\Device\\X"), 0u);

    // A full simulator answers "too many clients"; that answer reaches the caller.
    FakeNdisEndpoint endpoint;
    std::mutex machineMutex;
    NdisSocketServer server(endpoint, machineMutex);
    std::string error;
    ASSERT_TRUE(server.Start(dir.File("full.sock"), &error)) << error;
    std::vector<UniqueFd> others;
    for (std::size_t i = 0; i < NdisSocketServer::kMaxClients; ++i)
        others.push_back(ConnectUnixSocket(dir.File("full.sock")));
    NdisSocketClient crowded(dir.File("full.sock"), 5000);
    EXPECT_FALSE(crowded.Probe());
    EXPECT_EQ(crowded.LastError(),
              "the simulator at " + dir.File("full.sock") + " refused: too many clients");
    others.clear();

    // A silent simulator costs one timeout; until as long again has passed, calls fail at once
    // instead of waiting out the timeout each.
    const UniqueFd listener = SilentListener(dir.File("silent.sock"));
    ASSERT_TRUE(listener.Valid());
    NdisSocketClient silent(dir.File("silent.sock"), 300);
    EXPECT_FALSE(silent.Probe());
    EXPECT_EQ(silent.LastError(),
              "the simulator at " + dir.File("silent.sock") + " did not answer within 300 ms");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(silent.OpenDevice("\\Device\\X"), 0u);
    EXPECT_FALSE(silent.Probe());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    EXPECT_NE(silent.LastError().find("did not answer"), std::string::npos);
}

}  // namespace

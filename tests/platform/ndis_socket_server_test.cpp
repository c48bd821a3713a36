/*
 * Runs an NdisSocketServer on a Unix socket in a temporary directory, in front of a
 * FakeNdisEndpoint whose device "0001" answers kOid with kMac. Three kinds of client drive it:
 * RawClient, which writes frames by hand; NdisSocketClient; and the W32N_ library calls, once
 * W32N_UseSocketTransport points them at the socket. The tests cover the socket file's mode and
 * removal, malformed frames, per-client device ownership, a client that stops reading, large and
 * version 1 replies, actions, authenticator calls, and servers that restart or are killed. Every
 * RawClient read gives up after 2 s, so a stalled server fails a test rather than hanging it.
 */
#include "platform/ndis_socket_server.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <fstream>

#include "platform/ndis_request.h"
#include "platform/ndis_socket_client.h"
#include "platform/ndis_socket_protocol.h"
#include "tests/support/channel_fixture.h"

namespace {

using ndis_wire::Message;
using ndis_wire::MessageType;

// The OID that SetUp tells the fake endpoint to answer with success and kMac.
constexpr DWORD kOid = 0x01010102;
const std::vector<BYTE> kMac = {0x00, 0x0B, 0x6B, 0x12, 0x34, 0x56};

// Speaks the wire protocol directly, to send what a well-behaved client never would.
class RawClient {
  public:
    // Connects at construction; Connected then reports false if nothing was listening at the path.
    explicit RawClient(const std::string& path) : fd_(ConnectUnixSocket(path)) {}
    bool Connected() const { return fd_.Valid(); }
    bool Send(const std::vector<std::uint8_t>& bytes) {
        // Sends every byte or fails, with a limit of 2000 ms.
        return SendAll(fd_.Get(), bytes.data(), bytes.size(), 2000);
    }
    std::optional<Message> Receive() {
        // Reads the 4-byte prefix and checks it with BodyLength before sizing the body buffer, so
        // an out-of-range length never allocates. It then reads exactly that many bytes and
        // decodes them. A short read within 2000 ms, a bad length or a bad body each yield
        // nothing.
        std::array<std::uint8_t, 4> prefix{};
        if (!ReceiveExactly(fd_.Get(), prefix.data(), 4, 2000))
            return std::nullopt;
        const auto length = ndis_wire::BodyLength(prefix);
        if (!length)
            return std::nullopt;
        std::vector<std::uint8_t> body(*length);
        if (!ReceiveExactly(fd_.Get(), body.data(), body.size(), 2000))
            return std::nullopt;
        return ndis_wire::Decode(body);
    }
    std::optional<Message> Call(const Message& m) {
        if (!Send(ndis_wire::Encode(m)))
            return std::nullopt;
        return Receive();
    }
    // Writes as much of the bytes, from offset on, as the socket takes without blocking; returns
    // the new offset.
    std::size_t SendWithoutBlocking(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
        // MSG_DONTWAIT makes send fail as soon as the socket buffer is full, which ends the loop.
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE in the test process.
        while (offset < bytes.size()) {
            const ssize_t n = ::send(fd_.Get(), bytes.data() + offset, bytes.size() - offset,
                                     MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n <= 0)
                break;
            offset += static_cast<std::size_t>(n);
        }
        return offset;
    }
    // True once the server has closed the connection.
    bool ClosedByPeer() {
        // Any failure to read one byte within 2000 ms counts as closed, so this check belongs at a
        // point where the server has nothing more to send.
        std::uint8_t byte;
        return !ReceiveExactly(fd_.Get(), &byte, 1, 2000);
    }

  private:
    UniqueFd fd_;
};

Message OpenMessage(const std::string& name) {
    Message m;
    m.type = MessageType::kOpen;
    m.text = name;
    return m;
}

// A query of length bytes on the device for kOid. The data is zero-filled because Encode rejects
// data whose size differs from bufferLength.
Message QueryMessage(std::uint64_t device, DWORD length) {
    Message m;
    m.type = MessageType::kRequest;
    m.device = device;
    m.oid = kOid;
    m.bufferLength = length;
    m.data.assign(length, 0);
    return m;
}

class NdisSocketServerTest : public testing::Test {
  protected:
    // Each test gets its own socket path in a fresh directory. The fake endpoint gets device
    // "0001", which answers kOid with success and kMac.
    void SetUp() override {
        ASSERT_FALSE(dir_.Path().empty());
        path_ = dir_.File("sim.sock");
        endpoint_.AddDevice("0001");
        endpoint_.SetAnswer(kOid, {NDIS_STATUS_SUCCESS, kMac, 0});
    }
    // Resets the library transport after every test, including the tests that switched it to the
    // socket with W32N_UseSocketTransport.
    void TearDown() override { W32N_ResetTransport(); }

    // Uses EXPECT rather than ASSERT, so the server is returned either way. A failed Start is
    // reported, and the test's later calls then fail on their own.
    std::unique_ptr<NdisSocketServer> StartServer(NdisActionHandler onAction = {}) {
        auto server = std::make_unique<NdisSocketServer>(endpoint_, mutex_, std::move(onAction));
        std::string error;
        EXPECT_TRUE(server->Start(path_, &error)) << error;
        return server;
    }

    FakeNdisEndpoint endpoint_;
    std::mutex mutex_;
    TempDir dir_;
    std::string path_;
};

TEST_F(NdisSocketServerTest, SocketIsPrivateAndRemovedOnStop) {
    auto server = StartServer();
    // lstat checks the socket itself, not a link target. The socket must be owner read and write
    // only, and it must be gone after Stop.
    struct stat st {};
    ASSERT_EQ(::lstat(path_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    server->Stop();
    EXPECT_NE(::lstat(path_.c_str(), &st), 0);
}

TEST_F(NdisSocketServerTest, StartRefusesALiveServerAndOtherFiles) {
    auto first = StartServer();
    NdisSocketServer second(endpoint_, mutex_);
    std::string error;
    // A second server on a live server's path fails with an error that says the path is already in
    // use. Its Stop must leave the first server's socket in place, which the connect that follows
    // confirms.
    EXPECT_FALSE(second.Start(path_, &error));
    EXPECT_NE(error.find("already"), std::string::npos) << error;
    second.Stop();  // must not remove the live server's socket
    EXPECT_TRUE(RawClient(path_).Connected());
    first->Stop();

    // With the first server stopped, a regular file now sits at the path; Start must refuse it and
    // leave it in place. A 200-character file name makes the path longer than sockaddr_un's
    // sun_path holds, so that Start fails too.
    std::ofstream(path_) << "not a socket";
    EXPECT_FALSE(second.Start(path_, &error));
    EXPECT_TRUE(std::filesystem::exists(path_)) << "a regular file is never deleted";
    EXPECT_FALSE(second.Start(dir_.File(std::string(200, 'x')), &error));
}

TEST_F(NdisSocketServerTest, MalformedFramesDropOnlyTheirClient) {
    auto server = StartServer();
    RawClient good(path_);
    auto opened = good.Call(OpenMessage("0001"));
    ASSERT_TRUE(opened && opened->device != 0);

    const std::vector<std::vector<std::uint8_t>> attacks = {
        {0xFF, 0xFF, 0xFF, 0xFF},                             // length far beyond the bound
        {0x02, 0x00, 0x00, 0x00, 0x01, 0x01},                 // shorter than a header
        {0x08, 0x00, 0x00, 0x00, 9, 1, 0, 0, 0, 0, 0, 0},     // unknown version
        {0x08, 0x00, 0x00, 0x00, 1, 0x81, 0, 0, 0, 0, 0, 0},  // a reply sent to the server
    };
    // Each attack goes on a fresh connection, which must get one error reply and then be closed.
    // Meanwhile the good connection keeps its device and still gets kMac afterwards.
    for (const auto& attack : attacks) {
        RawClient bad(path_);
        ASSERT_TRUE(bad.Send(attack));
        auto reply = bad.Receive();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->type, MessageType::kErrorReply);
        EXPECT_TRUE(bad.ClosedByPeer());
    }

    auto answer = good.Call(QueryMessage(opened->device, 6));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, NDIS_STATUS_SUCCESS);
    EXPECT_EQ(answer->data, kMac);
}

TEST_F(NdisSocketServerTest, AClientThatNeverReadsDoesNotStallOthers) {
    // Replies of 60000 bytes each, so a handful of unread replies is enough to fill the hog's
    // socket buffers.
    endpoint_.SetAnswer(kOid, {NDIS_STATUS_SUCCESS, std::vector<BYTE>(60000, 0x11), 0});
    auto server = StartServer();
    RawClient hog(path_);
    auto hogDevice = hog.Call(OpenMessage("0001"));
    ASSERT_TRUE(hogDevice && hogDevice->device != 0);
    // Large queries whose replies the hog never takes: far more than the socket buffers hold.
    const auto query = ndis_wire::Encode(QueryMessage(hogDevice->device, 60000));
    // 100 copies of the same encoded query, placed back to back.
    std::vector<std::uint8_t> flood;
    for (int i = 0; i < 100; ++i)
        flood.insert(flood.end(), query.begin(), query.end());
    std::size_t sent = 0;
    // Up to 50 nonblocking rounds 2 ms apart, about 100 ms in all. Each round resumes from the
    // offset where the last one stopped. At least 5 whole queries must go out, which leaves 5 ×
    // 60000 = 300000 bytes of replies waiting unread.
    for (int round = 0; round < 50; ++round) {
        sent = hog.SendWithoutBlocking(flood, sent);
        ::usleep(2000);
    }
    // Replies to these alone are more than the hog's socket holds.
    EXPECT_GE(sent / query.size(), 5u);

    // Every other client is still answered at once (each receive gives up after 2 s; the server
    // used to block up to 5 s on every reply to the hog).
    for (int i = 0; i < 3; ++i) {
        // Each of these clients opens its own device and queries it, so every one needs the server
        // to answer promptly despite the hog.
        RawClient other(path_);
        auto opened = other.Call(OpenMessage("0001"));
        ASSERT_TRUE(opened && opened->device != 0) << "client " << i;
        auto answer = other.Call(QueryMessage(opened->device, 60000));
        ASSERT_TRUE(answer) << "client " << i;
        EXPECT_EQ(answer->status, NDIS_STATUS_SUCCESS);
    }

    // The hog still gets its replies, in order, once it reads.
    auto first = hog.Receive();
    // The first reply the hog reads answers its first query, so it carries the full 60000 bytes.
    ASSERT_TRUE(first);
    EXPECT_EQ(first->type, MessageType::kRequestReply);
    EXPECT_EQ(first->data.size(), 60000u);
}

TEST_F(NdisSocketServerTest, ListsLargerThanTheOldCapArriveAndTheLimitIsReported) {
    // About what a 500-network scan with information elements takes.
    constexpr DWORD kBigOid = 0x0D010217;
    // 500 × 300 = 150000 bytes, well over 64 KiB. The i * 7 pattern, truncated to a byte, makes a
    // dropped or shifted chunk show up in the comparison.
    std::vector<BYTE> list(500 * 300);
    for (std::size_t i = 0; i < list.size(); ++i)
        list[i] = static_cast<BYTE>(i * 7);
    endpoint_.SetAnswer(kBigOid, {NDIS_STATUS_SUCCESS, list, 0});
    auto server = StartServer();
    NdisSocketClient client(path_, 2000);
    const auto device = client.OpenDevice("0001");
    ASSERT_NE(device, 0u);

    std::vector<BYTE> buffer(list.size());
    auto result =
        client.Request(device, true, kBigOid, buffer.data(), static_cast<DWORD>(buffer.size()));
    EXPECT_EQ(result.status, NDIS_STATUS_SUCCESS);
    EXPECT_EQ(buffer, list);

    // Over the channel's limit: a clear failure that names the size needed, and the connection
    // stays usable.
    std::vector<BYTE> tooBig(ndis_wire::kMaxBuffer + 1);
    // kMaxBuffer + 1 bytes cannot be framed. The client reports NDIS_STATUS_INVALID_LENGTH with
    // bytesNeeded equal to the length asked for, and then a 6-byte query on the same client still
    // succeeds.
    result =
        client.Request(device, true, kBigOid, tooBig.data(), static_cast<DWORD>(tooBig.size()));
    EXPECT_EQ(result.status, NDIS_STATUS_INVALID_LENGTH);
    EXPECT_EQ(result.bytesNeeded, tooBig.size());
    std::vector<BYTE> mac(6);
    EXPECT_EQ(client.Request(device, true, kOid, mac.data(), 6).status, NDIS_STATUS_SUCCESS);
    EXPECT_EQ(mac, kMac);
}

TEST_F(NdisSocketServerTest, VersionOneClientsAreAnsweredInVersionOne) {
    auto server = StartServer();
    // Sends its open as version 1 and expects the reply in version 1, still with a real device id.
    RawClient old(path_);
    auto open = OpenMessage("0001");
    open.version = 1;
    auto opened = old.Call(open);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->version, 1);
    EXPECT_NE(opened->device, 0u);
}

TEST_F(NdisSocketServerTest, ClientsCannotUseEachOthersDevices) {
    auto server = StartServer();
    RawClient a(path_), b(path_);
    auto opened = a.Call(OpenMessage("0001"));
    ASSERT_TRUE(opened && opened->device != 0);
    // b sends a's device id over its own connection. The server answers as if the device were
    // unknown to b: NDIS_STATUS_ADAPTER_REMOVED, with no data.
    auto stolen = b.Call(QueryMessage(opened->device, 6));
    ASSERT_TRUE(stolen);
    EXPECT_EQ(stolen->status, NDIS_STATUS_ADAPTER_REMOVED);
    EXPECT_TRUE(stolen->data.empty()) << "nothing read for b";
}

TEST_F(NdisSocketServerTest, DisconnectClosesTheClientsDevices) {
    auto server = StartServer();
    {
        // Two opens on one connection; leaving the block destroys a, which hangs up.
        RawClient a(path_);
        ASSERT_TRUE(a.Call(OpenMessage("0001")));
        ASSERT_TRUE(a.Call(OpenMessage("0001")));
        EXPECT_EQ(endpoint_.OpenCount(), 2u);
    }
    // The server notices the hang-up on its own thread; a later round trip orders us after it.
    RawClient probe(path_);
    // Opening a device the endpoint lacks still gets a reply, and a reply is all this step needs.
    ASSERT_TRUE(probe.Call(OpenMessage("absent")));
    // Then polls up to 200 times at 5 ms, 1 s in all, until both devices are closed.
    for (int i = 0; i < 200 && endpoint_.OpenCount() != 0; ++i)
        ::usleep(5000);
    EXPECT_EQ(endpoint_.OpenCount(), 0u);
}

TEST_F(NdisSocketServerTest, ActionsReachTheHandler) {
    std::vector<std::string> seen;
    // The handler records each JSON text and fails only text that contains "bogus"; its reason
    // comes back in reply->text.
    auto server = StartServer([&](const std::string& json) {
        seen.push_back(json);
        if (json.find("bogus") != std::string::npos)
            return NdisActionResult{false, "no bogus"};
        return NdisActionResult{true, "ok"};
    });
    NdisSocketClient client(path_);
    auto reply = client.SendAction(R"({"unplug": 0})");
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->ok);
    reply = client.SendAction(R"({"bogus": 1})");
    ASSERT_TRUE(reply);
    EXPECT_FALSE(reply->ok);
    EXPECT_EQ(reply->text, "no bogus");
    server->Stop();
    EXPECT_EQ(seen, (std::vector<std::string>{R"({"unplug": 0})", R"({"bogus": 1})"}));
    // With the server stopped there is nothing to connect to, so SendAction returns nothing.
    EXPECT_FALSE(client.SendAction("{}")) << "no simulator to reach";

    // A server started without a handler still answers actions, but with ok false.
    auto silent = StartServer();
    reply = client.SendAction("{}");
    ASSERT_TRUE(reply);
    EXPECT_FALSE(reply->ok);
}

// Restarting the server while the library holds a handle: the handle's requests fail, closing it
// is harmless, and a fresh open reaches the new server.
TEST_F(NdisSocketServerTest, RestartedServerFailsOldHandlesAndAcceptsNewOpens) {
    auto server = StartServer();
    // From here on, W32N_ calls go over the socket to this server.
    W32N_UseSocketTransport(path_);
    const HANDLE handle = W32N_OpenAdapterA("0001");
    ASSERT_NE(handle, 0);
    BYTE mac[6];
    W32N_REQUEST request{};
    request.Oid = kOid;
    request.InformationBuffer = mac;
    request.InformationBufferLength = 6;
    ASSERT_EQ(W32N_MakeNdisRequest(handle, &request, nullptr, TRUE), NDIS_STATUS_SUCCESS);

    // Destroying the server cuts the handle's connection. The request fails with ADAPTER_REMOVED,
    // and a new open returns 0.
    server.reset();
    EXPECT_EQ(W32N_MakeNdisRequest(handle, &request, nullptr, TRUE), NDIS_STATUS_ADAPTER_REMOVED);
    EXPECT_EQ(W32N_OpenAdapterA("0001"), 0) << "nothing to reconnect to";

    // A new server at the same path does not revive the old handle. That handle keeps failing
    // until it is closed, and only a fresh open works again.
    server = StartServer();
    EXPECT_EQ(W32N_MakeNdisRequest(handle, &request, nullptr, TRUE), NDIS_STATUS_ADAPTER_REMOVED);
    W32N_CloseAdapter(handle);
    const HANDLE again = W32N_OpenAdapterA("0001");
    ASSERT_NE(again, 0);
    EXPECT_EQ(W32N_MakeNdisRequest(again, &request, nullptr, TRUE), NDIS_STATUS_SUCCESS);
    EXPECT_EQ(std::vector<BYTE>(mac, mac + 6), kMac);
    W32N_CloseAdapter(again);
}

// The same with a server process killed outright: its socket file stays behind, and the
// replacement server must take over the path.
TEST_F(NdisSocketServerTest, KilledServerProcessIsReplaced) {
    // The child writes one byte on this pipe once Start returns, 1 on success. The parent waits
    // for it, so it uses the server only after the server is listening.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // After fork the child has its own copy of the fixture, device "0001" included. It pauses
    // forever with its server running until it is killed.
    if (child == 0) {
        ::close(ready[0]);
        NdisSocketServer server(endpoint_, mutex_);
        const bool ok = server.Start(path_, nullptr);
        const char byte = ok ? 1 : 0;
        (void)!::write(ready[1], &byte, 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(byte, 1);

    W32N_UseSocketTransport(path_);
    const HANDLE handle = W32N_OpenAdapterA("0001");
    ASSERT_NE(handle, 0);
    BYTE mac[6];
    W32N_REQUEST request{};
    request.Oid = kOid;
    request.InformationBuffer = mac;
    request.InformationBufferLength = 6;
    EXPECT_EQ(W32N_MakeNdisRequest(handle, &request, nullptr, TRUE), NDIS_STATUS_SUCCESS);

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // SIGKILL skips Stop, so the socket file stays at the path. waitpid has already reaped the
    // child, so this request meets a dead server.
    EXPECT_EQ(W32N_MakeNdisRequest(handle, &request, nullptr, TRUE), NDIS_STATUS_ADAPTER_REMOVED);
    EXPECT_TRUE(std::filesystem::exists(path_)) << "a killed server leaves its socket";

    // A server in this process must take over the leftover path. The old handle still fails, and
    // only a fresh open works.
    auto server = StartServer();
    EXPECT_EQ(W32N_MakeNdisRequest(handle, &request, nullptr, TRUE), NDIS_STATUS_ADAPTER_REMOVED);
    W32N_CloseAdapter(handle);
    const HANDLE again = W32N_OpenAdapterA("0001");
    ASSERT_NE(again, 0);
    EXPECT_EQ(W32N_MakeNdisRequest(again, &request, nullptr, TRUE), NDIS_STATUS_SUCCESS);
    W32N_CloseAdapter(again);
}

}  // namespace

namespace {

// Answers every frame with its own bytes reversed, after making the caller wait a number of
// times; counts the calls.
class FakeAuthenticator : public AuthenticatorEndpoint {
  public:
    // waits is the number of calls answered with a retry before the real reply.
    explicit FakeAuthenticator(int waits) : waits_(waits) {}
    AuthenticatorStep Step(std::span<const std::uint8_t> request,
                           std::uint32_t elapsedMs) override {
        ++calls;
        lastElapsedMs = elapsedMs;
        AuthenticatorStep step;
        // Each of the first waits calls returns an empty reply with retryInMs 20. Every later call
        // replies with the request's bytes reversed.
        if (waits_-- > 0) {
            step.retryInMs = 20;
            return step;
        }
        step.reply.assign(request.rbegin(), request.rend());
        return step;
    }
    // Atomic because the test reads these while the server may still be calling Step.
    std::atomic<int> calls{0};
    std::atomic<std::uint32_t> lastElapsedMs{0};

  private:
    std::atomic<int> waits_;
};

// Id 7 is checked in the reply, showing that the server echoes the request's id.
Message AuthenticatorMessage(std::vector<std::uint8_t> frame) {
    Message m;
    m.type = MessageType::kAuthenticator;
    m.id = 7;
    m.data = std::move(frame);
    return m;
}

}  // namespace

TEST_F(NdisSocketServerTest, AuthenticatorCallsWaitWithoutHoldingOthersBack) {
    // Three waits of 20 ms each, then the reply on the fourth call. The elapsed time passed to
    // that call must therefore be at least 3 × 20 = 60 ms.
    FakeAuthenticator authenticator(3);
    NdisSocketServer server(endpoint_, mutex_, {}, &authenticator);
    std::string error;
    ASSERT_TRUE(server.Start(path_, &error)) << error;
    RawClient waiting(path_);
    // Only sends here; the reply is read after another client has been served.
    ASSERT_TRUE(waiting.Send(ndis_wire::Encode(AuthenticatorMessage({1, 2, 3}))));
    // Another client is served while the call waits.
    RawClient other(path_);
    const auto opened = other.Call(OpenMessage("0001"));
    ASSERT_TRUE(opened);
    EXPECT_NE(opened->device, 0u);
    const auto reply = waiting.Receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->type, MessageType::kAuthenticatorReply);
    EXPECT_EQ(reply->id, 7u);
    EXPECT_EQ(reply->data, (std::vector<std::uint8_t>{3, 2, 1}));
    EXPECT_EQ(authenticator.calls, 4);
    EXPECT_GE(authenticator.lastElapsedMs, 60u);  // asked again after each wait it was given
}

TEST_F(NdisSocketServerTest, AuthenticatorMessagesWithoutAnAuthenticatorGetAnEmptyReply) {
    auto server = StartServer();
    RawClient client(path_);
    // With no authenticator, the server still answers with kAuthenticatorReply, with no data,
    // rather than an error reply.
    const auto reply = client.Call(AuthenticatorMessage({1, 2, 3}));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->type, MessageType::kAuthenticatorReply);
    EXPECT_TRUE(reply->data.empty());
    // The connection stays usable.
    EXPECT_TRUE(client.Call(OpenMessage("0001")));
}

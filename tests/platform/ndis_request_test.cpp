/*
 * Tests W32N_OpenAdapterA, W32N_MakeNdisRequest and W32N_CloseAdapter against a fake endpoint,
 * once over the in-process transport and once over the socket transport. Checks cover rejection of
 * bad names, handles and requests before they reach the endpoint, and large buffers up to the
 * socket channel's limit. They also cover handles left stale when the in-process endpoint is
 * swapped, and choosing the socket path from the NETPANEL_DRIVER environment variable.
 */
#include "platform/ndis_request.h"

#include <gtest/gtest.h>

#include "platform/ndis_socket_protocol.h"
#include "tests/support/channel_fixture.h"

namespace {

constexpr DWORD kOid = 0x0D010217;

// Builds a query request for kOid over the given buffer; callers change single fields to make bad
// requests.
W32N_REQUEST Query(void* buffer, DWORD length) {
    W32N_REQUEST request{};
    request.RequestType = NdisRequestQueryInformation;
    request.Oid = kOid;
    request.InformationBuffer = buffer;
    request.InformationBufferLength = length;
    return request;
}

class NdisRequestTest : public ChannelTest {
  protected:
    void SetUp() override {
        ChannelTest::SetUp();
        endpoint_.AddDevice("0001");
        // Every test starts with device 0001 present and kOid answering with 70000 bytes of 0x5A.
        endpoint_.SetAnswer(kOid, {NDIS_STATUS_SUCCESS, std::vector<BYTE>(70000, 0x5A), 0});
    }
};

TEST_P(NdisRequestTest, BadHandlesAndRequestsFailWithoutReachingTheDriver) {
    EXPECT_EQ(W32N_OpenAdapterA(""), 0);
    EXPECT_EQ(W32N_OpenAdapterA(nullptr), 0);
    EXPECT_EQ(W32N_OpenAdapterA("0002"), 0);
    BYTE buffer[4];
    auto request = Query(buffer, 4);
    EXPECT_NE(W32N_MakeNdisRequest(12345, &request, nullptr, TRUE), NDIS_STATUS_SUCCESS);
    EXPECT_FALSE(W32N_CloseAdapter(12345));

    const HANDLE handle = W32N_OpenAdapterA("0001");
    ASSERT_NE(handle, 0);
    EXPECT_NE(W32N_MakeNdisRequest(handle, nullptr, nullptr, TRUE), NDIS_STATUS_SUCCESS);
    auto nullBuffer = Query(nullptr, 4);
    EXPECT_NE(W32N_MakeNdisRequest(handle, &nullBuffer, nullptr, TRUE), NDIS_STATUS_SUCCESS);
    auto badType = Query(buffer, 4);
    // A RequestType value the request call must refuse.
    badType.RequestType = 7;
    EXPECT_NE(W32N_MakeNdisRequest(handle, &badType, nullptr, TRUE), NDIS_STATUS_SUCCESS);
    EXPECT_TRUE(W32N_CloseAdapter(handle));
    EXPECT_FALSE(W32N_CloseAdapter(handle));
    auto afterClose = Query(buffer, 4);
    EXPECT_NE(W32N_MakeNdisRequest(handle, &afterClose, nullptr, TRUE), NDIS_STATUS_SUCCESS);
    // Only the one valid close reached the endpoint; none of the failed calls above did.
    EXPECT_EQ(endpoint_.Closes(), 1);
}

TEST_P(NdisRequestTest, LargeBuffersTravelUpToTheChannelLimit) {
    const HANDLE handle = W32N_OpenAdapterA("0001");
    ASSERT_NE(handle, 0);
    // Past the 64 KiB that version 1 of the socket protocol carried: a busy hall's scan list.
    endpoint_.SetAnswer(kOid, {NDIS_STATUS_SUCCESS, std::vector<BYTE>(200000, 0x5A), 0});
    std::vector<BYTE> buffer(200000);
    auto request = Query(buffer.data(), 200000);
    EXPECT_EQ(W32N_MakeNdisRequest(handle, &request, nullptr, TRUE), NDIS_STATUS_SUCCESS);
    EXPECT_EQ(request.BytesWritten, 200000u);
    EXPECT_EQ(buffer.back(), 0x5A);

    // Beyond the socket channel's limit the socket transport refuses, the in-process one passes
    // it on.
    const std::size_t over = ndis_wire::kMaxBuffer + 1;
    endpoint_.SetAnswer(kOid, {NDIS_STATUS_SUCCESS, std::vector<BYTE>(over, 0x5B), 0});
    buffer.assign(over, 0);
    request = Query(buffer.data(), static_cast<DWORD>(over));
    const DWORD status = W32N_MakeNdisRequest(handle, &request, nullptr, TRUE);
    // The socket transport refuses before sending and leaves the buffer as it was. A following
    // short query then gets BUFFER_TOO_SHORT with BytesNeeded equal to the oversize answer, which
    // shows the connection is still usable.
    if (GetParam() == Transport::kSocket) {
        EXPECT_EQ(status, NDIS_STATUS_INVALID_LENGTH);
        EXPECT_EQ(buffer.back(), 0);
        request = Query(buffer.data(), 4);
        EXPECT_EQ(W32N_MakeNdisRequest(handle, &request, nullptr, TRUE),
                  NDIS_STATUS_BUFFER_TOO_SHORT)
            << "the connection survives a refused buffer";
        EXPECT_EQ(request.BytesNeeded, over);
    } else {
        EXPECT_EQ(status, NDIS_STATUS_SUCCESS);
        EXPECT_EQ(buffer.back(), 0x5B);
    }
    W32N_CloseAdapter(handle);
}

TEST_P(NdisRequestTest, SwitchingTransportRetiresOpenHandles) {
    const HANDLE handle = W32N_OpenAdapterA("0001");
    ASSERT_NE(handle, 0);
    FakeNdisEndpoint other;
    other.AddDevice("0001");
    other.SetAnswer(kOid, {NDIS_STATUS_SUCCESS, {1, 2, 3, 4}, 0});
    // Installing a new in-process endpoint retires handles opened on the previous one: they report
    // the adapter removed but can still be closed.
    W32N_SetInProcessEndpoint(&other);
    BYTE buffer[4];
    auto request = Query(buffer, 4);
    EXPECT_EQ(W32N_MakeNdisRequest(handle, &request, nullptr, TRUE), NDIS_STATUS_ADAPTER_REMOVED);
    EXPECT_TRUE(W32N_CloseAdapter(handle));
    EXPECT_EQ(other.Closes(), 0) << "the new endpoint never hears of the old handle";

    const HANDLE fresh = W32N_OpenAdapterA("0001");
    ASSERT_NE(fresh, 0);
    // Reuses the 4-byte request; the new endpoint's 4-byte answer fits it.
    EXPECT_EQ(W32N_MakeNdisRequest(fresh, &request, nullptr, TRUE), NDIS_STATUS_SUCCESS);
    W32N_SetInProcessEndpoint(nullptr);
    // With no in-process endpoint installed, opening fails.
    EXPECT_EQ(W32N_OpenAdapterA("0001"), 0);
}

// Each TEST_P runs once per transport, with the test name taken from TransportName.
INSTANTIATE_TEST_SUITE_P(BothTransports, NdisRequestTest,
                         testing::Values(Transport::kInProcess, Transport::kSocket), TransportName);

TEST(NdisRequestEnvironmentTest, DriverVariableSelectsTheSocket) {
    TempDir dir;
    const std::string path = dir.File("env.sock");
    FakeNdisEndpoint endpoint;
    endpoint.AddDevice("0001");
    std::mutex mutex;
    NdisSocketServer server(endpoint, mutex);
    ASSERT_TRUE(server.Start(path, nullptr));

    unsetenv("NETPANEL_DRIVER");
    // W32N_ResetTransport makes the next call choose its transport again from the environment.
    W32N_ResetTransport();
    EXPECT_EQ(W32N_OpenAdapterA("0001"), 0) << "no transport chosen";

    // A unix: prefix names the socket path; the overwrite flag 1 replaces any earlier value.
    setenv("NETPANEL_DRIVER", ("unix:" + path).c_str(), 1);
    EXPECT_EQ(W32N_SocketPathFromEnvironment(), path);
    W32N_ResetTransport();
    const HANDLE handle = W32N_OpenAdapterA("0001");
    EXPECT_NE(handle, 0);
    W32N_CloseAdapter(handle);

    setenv("NETPANEL_DRIVER", "tcp:1.2.3.4", 1);
    // Any other scheme yields an empty path.
    EXPECT_EQ(W32N_SocketPathFromEnvironment(), "");
    // The variable is cleared and the transport reset so later tests do not inherit the socket.
    unsetenv("NETPANEL_DRIVER");
    W32N_ResetTransport();
}

}  // namespace

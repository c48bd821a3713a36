// Requests per second and round-trip time of the request channel, in-process and over the Unix
// socket to a server in this process, against an endpoint that answers at once.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>

#include "platform/ndis_request.h"
#include "platform/ndis_socket_server.h"

namespace {

// Answers every query with a fixed byte pattern the size of the buffer.
class InstantEndpoint : public NdisEndpoint {
  public:
    // Every device name is given device id 1, so any open against this endpoint succeeds.
    std::uint64_t OpenDevice(const std::string&) override { return 1; }
    void CloseDevice(std::uint64_t) override {}
    NdisRequestResult Request(std::uint64_t, bool query, DWORD, BYTE* buffer,
                              DWORD length) override {
        // Only a query with a non-empty buffer is filled. A set leaves the buffer as sent.
        if (query && length != 0)
            std::memset(buffer, 0x5A, length);
        return {NDIS_STATUS_SUCCESS, length, 0};
    }
};

class SocketServerFixture {
  public:
    // server_ is built from endpoint_ and mutex_, which are declared before it and so already
    // exist. Moving server_ above them would hand it unconstructed members.
    SocketServerFixture() : server_(endpoint_, mutex_) {
        std::string pattern = (std::filesystem::temp_directory_path() / "npbenchXXXXXX").string();
        // If the folder cannot be made, dir_ and path_ stay empty. BM_RequestOverSocket reads the
        // empty Path() as a failed setup.
        if (::mkdtemp(pattern.data()) == nullptr)
            return;
        dir_ = pattern;
        path_ = dir_ + "/sim.sock";
        // A failed start clears only path_. dir_ is kept, so the destructor still removes the
        // folder.
        if (!server_.Start(path_, nullptr))
            path_.clear();
    }
    ~SocketServerFixture() {
        // The server is stopped before the folder that holds its socket file is deleted.
        server_.Stop();
        std::error_code ignored;
        if (!dir_.empty())
            std::filesystem::remove_all(dir_, ignored);
    }
    const std::string& Path() const { return path_; }
    InstantEndpoint& Endpoint() { return endpoint_; }

  private:
    InstantEndpoint endpoint_;
    std::mutex mutex_;
    NdisSocketServer server_;
    std::string dir_;
    std::string path_;
};

void RunRequests(benchmark::State& state) {
    const HANDLE handle = W32N_OpenAdapterA("\\Device\\{bench}");
    if (handle == 0) {
        state.SkipWithError("open failed");
        return;
    }
    // range(0) is the buffer size per request: 6, 1024 or 65536 bytes.
    std::vector<BYTE> buffer(static_cast<std::size_t>(state.range(0)));
    W32N_REQUEST request{};
    for (auto _ : state) {
        // The request is refilled on every iteration, so nothing a previous call wrote into it
        // carries over.
        request.RequestType = NdisRequestQueryInformation;
        request.Oid = 0x01010102;
        request.InformationBuffer = buffer.data();
        request.InformationBufferLength = static_cast<DWORD>(buffer.size());
        if (W32N_MakeNdisRequest(handle, &request, nullptr, TRUE) != NDIS_STATUS_SUCCESS) {
            state.SkipWithError("request failed");
            break;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    W32N_CloseAdapter(handle);
    // Items are requests made. Bytes are iterations times buffer size, so 1000 iterations at 1024
    // give 1,024,000 bytes.
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_RequestInProcess(benchmark::State& state) {
    InstantEndpoint endpoint;
    // The endpoint lives on this stack frame, so it is unset again before it goes out of scope.
    W32N_SetInProcessEndpoint(&endpoint);
    RunRequests(state);
    W32N_SetInProcessEndpoint(nullptr);
}
BENCHMARK(BM_RequestInProcess)->Arg(6)->Arg(1024)->Arg(65536);

void BM_RequestOverSocket(benchmark::State& state) {
    SocketServerFixture server;
    if (server.Path().empty()) {
        state.SkipWithError("no server");
        return;
    }
    W32N_UseSocketTransport(server.Path());
    RunRequests(state);
    W32N_ResetTransport();
}
// UseRealTime times by wall clock, so the time spent waiting for the socket reply is counted.
BENCHMARK(BM_RequestOverSocket)->Arg(6)->Arg(1024)->Arg(65536)->UseRealTime();

// Open and close of a device, the work of one failed-then-recovered liveness probe.
void BM_OpenCloseOverSocket(benchmark::State& state) {
    SocketServerFixture server;
    W32N_UseSocketTransport(server.Path());
    for (auto _ : state) {
        const HANDLE handle = W32N_OpenAdapterA("\\Device\\{bench}");
        if (handle == 0) {
            state.SkipWithError("open failed");
            break;
        }
        W32N_CloseAdapter(handle);
    }
    W32N_ResetTransport();
    // One item is one open-and-close pair.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OpenCloseOverSocket)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

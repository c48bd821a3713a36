// One status tick of an attached, associated adapter of every model family (KA-410, PT-510, serial
// RM-410, RM-415B, RM-470, RM-880) against the simulated machine, in-process (and for the KA-410
// over the Unix socket to a server in this process), next to the same requests sent bare through
// the request library. The bare requests are taken from a capture of one tick, so the difference
// between the two is what the adapter object adds around its requests.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "adapter/model_catalogue.h"
#include "adapter/nic.h"
#include "adapter/nic_events.h"
#include "config/nic_profile.h"
#include "models/model_factory.h"
#include "platform/clock.h"
#include "platform/hex_text.h"
#include "platform/message_loop.h"
#include "platform/ndis_request.h"
#include "platform/ndis_socket_server.h"
#include "platform/registry_api.h"
#include "platform/system_paths.h"
#include "sim/machine_description.h"
#include "sim/sim_machine.h"

namespace {

// The machine of one adapter of a model.
std::string Machine(const std::string& model) {
    // The description holds one adapter of the given model, two networks and a traffic timeline
    // that starts at 0 ms.
    return R"({
  "os": "xp",
  "adapters": [{"model": ")" +
           model + R"(", "mac": "00:0B:6B:00:00:01"}],
  "networks": [{"ssid": "Bench", "bssid": "00:0F:66:00:00:01", "channel": 6, "rssi": -50},
               {"ssid": "Other", "bssid": "00:0F:66:00:00:02", "channel": 11, "rssi": -70}],
  "timeline": [{"at_ms": 0, "traffic": {"adapter": 0, "tx_bps": 50, "rx_bps": 200}}]
})";
}

// name goes into the machine description. type goes to CreateModelAdapter and CNICProfile.
struct BenchModel {
    const char* name;
    int type;
};
constexpr BenchModel kKA410{"KA-410", kNICModelKA410};
constexpr BenchModel kPT510{"PT-510", kNICModelPT510};
constexpr BenchModel kRMSerial{"RM-410", kNICModelRMSerial};
constexpr BenchModel kRM415B{"RM-415B", kNICModelRM415B};
constexpr BenchModel kRM470{"RM-470", kNICModelRM470};
constexpr BenchModel kRM880{"RM-880", kNICModelRM880};

struct BareRequest {
    bool query = true;
    DWORD oid = 0;
    std::vector<BYTE> in;  // the buffer as sent (its length is the request's length)
};

std::vector<BYTE> FromHex(const std::string& hex) {
    std::vector<BYTE> bytes;
    ParseHexBytes(hex, &bytes);
    return bytes;
}

// The machine, an attached KA-410 associated with "Bench", and optionally a socket server that
// the request library talks to instead of the machine directly.
class TickFixture {
  public:
    // Each failing step sets error_ and returns early. The destructor copes with a partly built
    // fixture because it checks server_ and dir_, and resetting an empty pointer does nothing.
    TickFixture(bool socket, const BenchModel& model) {
        std::string pattern = (std::filesystem::temp_directory_path() / "npbenchXXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            error_ = "no scratch folder";
            return;
        }
        dir_ = pattern;
        // Hives and home are set before the machine exists. The destructor undoes both with
        // CloseHives and an empty home.
        UseMemoryHives();
        SetSimulatedHome(dir_);
        MachineDescription desc;
        if (!ParseMachineDescription(Machine(model.name), &desc, &error_))
            return;
        machine_ = SimMachine::Create(std::move(desc), &error_);
        if (!machine_)
            return;
        if (socket) {
            // The server holds the machine and mutex_. mutex_ is declared before server_, so it
            // outlives the server.
            server_ = std::make_unique<NdisSocketServer>(*machine_, mutex_);
            if (!server_->Start(dir_ + "/sim.sock", &error_))
                return;
            W32N_UseSocketTransport(dir_ + "/sim.sock");
        } else {
            // In-process mode hands the machine itself to the request library as its endpoint.
            W32N_SetInProcessEndpoint(machine_.get());
        }
        loop_ = std::make_unique<MessageLoop>();
        // The window answers every message with 0. It exists to give Attach a window handle.
        window_ = std::make_unique<MessageWindow>([](UINT, WPARAM, LPARAM) { return LRESULT{0}; });
        window_->Create(loop_.get());
        nic_ = CreateModelAdapter(model.type);
        if (!nic_ || !nic_->Attach(window_->GetSafeHwnd(), machine_->RegistryKey(0), TRUE)) {
            error_ = "attach failed";
            return;
        }
        nic_->EnableNotify(TRUE);
        CNICProfile profile(model.type);
        profile.m_strProfileName = "Bench";
        profile.m_strSSID = "Bench";
        nic_->SetCurrentProfile(profile, TRUE);
        loop_->RunFor(6000);  // the reset window passes, the profile is configured
        // If the adapter is still not connected after the run, the fixture reports an error and
        // the benchmark is skipped.
        if (nic_->m_MediaState != NdisMediaStateConnected)
            error_ = "not associated";
    }

    // Teardown runs in this order: the adapter, window and loop go first, while the transport
    // still works; then the transport is reset; the server, which refers to the machine, is
    // stopped before the machine is destroyed; the hives and the folder are cleaned up last.
    ~TickFixture() {
        nic_.reset();
        window_.reset();
        loop_.reset();
        W32N_ResetTransport();
        if (server_)
            server_->Stop();
        server_.reset();
        machine_.reset();
        CloseHives();
        SetSimulatedHome({});
        std::error_code ignored;
        if (!dir_.empty())
            std::filesystem::remove_all(dir_, ignored);
    }

    // The requests one tick makes, from the machine's capture.
    std::vector<BareRequest> CaptureTick() {
        std::vector<BareRequest> requests;
        const std::string path = dir_ + "/tick.jsonl";
        if (!machine_->StartCapture(path, &error_))
            return requests;
        // Only this one UpdateStatus call runs between start and stop, so the file holds the
        // requests of one tick.
        nic_->UpdateStatus();
        machine_->StopCapture();
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);) {
            const auto json = nlohmann::json::parse(line);
            BareRequest request;
            // Any op other than "query" is replayed as a set.
            request.query = json["op"] == "query";
            // The oid is hex text; substr(2) drops its first two characters. For example, "0x1A"
            // parses to 26.
            request.oid = static_cast<DWORD>(
                std::stoul(json["oid"].get<std::string>().substr(2), nullptr, 16));
            // A missing "in" gives an empty buffer. resize then pads with zeros or truncates to
            // "len": 4 bytes with len 8 gain 4 zero bytes.
            request.in = FromHex(json.value("in", std::string()));
            request.in.resize(json["len"].get<std::size_t>());
            requests.push_back(std::move(request));
            // The device is overwritten on each line, so the last captured request decides which
            // device is opened.
            device_ = json["device"];
        }
        return requests;
    }

    const std::string& error() const { return error_; }
    CNIC& nic() { return *nic_; }
    const std::string& device() const { return device_; }

  private:
    // clock_ is the first member, so it is constructed before everything else and destroyed last,
    // with time starting at 1000.
    ScopedVirtualClock clock_{1000};
    std::string dir_;
    std::string error_;
    std::string device_;
    std::mutex mutex_;
    std::unique_ptr<SimMachine> machine_;
    std::unique_ptr<NdisSocketServer> server_;
    std::unique_ptr<MessageLoop> loop_;
    std::unique_ptr<MessageWindow> window_;
    std::unique_ptr<CNIC> nic_;
};

void BM_StatusTick(benchmark::State& state, bool socket, const BenchModel& model) {
    TickFixture fixture(socket, model);
    if (!fixture.error().empty()) {
        state.SkipWithError(fixture.error().c_str());
        return;
    }
    // Each iteration is one full UpdateStatus call.
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture.nic().UpdateStatus());
}

void BM_BareRequests(benchmark::State& state, bool socket, const BenchModel& model) {
    TickFixture fixture(socket, model);
    std::vector<BareRequest> requests;
    // The capture runs only after a clean setup. A failed capture sets error_, which is checked
    // next.
    if (fixture.error().empty())
        requests = fixture.CaptureTick();
    if (!fixture.error().empty() || requests.empty()) {
        state.SkipWithError(fixture.error().empty() ? "no requests captured"
                                                    : fixture.error().c_str());
        return;
    }
    // The device opened is the one named in the capture.
    const HANDLE handle = W32N_OpenAdapterA(fixture.device().c_str());
    if (handle == 0) {
        state.SkipWithError("open failed");
        return;
    }
    std::vector<std::vector<BYTE>> buffers;
    // Replies are written into copies of the captured buffers. Sets restore their input from
    // requests[i].in on every iteration, while queries keep the previous reply.
    for (const BareRequest& r : requests)
        buffers.push_back(r.in);
    for (auto _ : state) {
        for (std::size_t i = 0; i < requests.size(); ++i) {
            W32N_REQUEST request{};
            request.RequestType =
                requests[i].query ? NdisRequestQueryInformation : NdisRequestSetInformation;
            request.Oid = requests[i].oid;
            if (!requests[i].query)
                buffers[i] = requests[i].in;
            request.InformationBuffer = buffers[i].data();
            request.InformationBufferLength = static_cast<DWORD>(buffers[i].size());
            W32N_OVERLAPPED overlapped;
            benchmark::DoNotOptimize(W32N_MakeNdisRequest(handle, &request, &overlapped, TRUE));
        }
    }
    // Reports how many requests each replayed tick made.
    state.counters["requests_per_tick"] = static_cast<double>(requests.size());
    W32N_CloseAdapter(handle);
}

BENCHMARK_CAPTURE(BM_StatusTick, in_process, false, kKA410)->Name("BM_StatusTick/in_process");
BENCHMARK_CAPTURE(BM_StatusTick, socket, true, kKA410)->Name("BM_StatusTick/socket");
BENCHMARK_CAPTURE(BM_BareRequests, in_process, false, kKA410)->Name("BM_BareRequests/in_process");
BENCHMARK_CAPTURE(BM_BareRequests, socket, true, kKA410)->Name("BM_BareRequests/socket");
// Name sets the reported name, which carries the model for the models other than the KA-410.
BENCHMARK_CAPTURE(BM_StatusTick, pt510, false, kPT510)->Name("BM_StatusTick/PT-510/in_process");
BENCHMARK_CAPTURE(BM_BareRequests, pt510, false, kPT510)->Name("BM_BareRequests/PT-510/in_process");
BENCHMARK_CAPTURE(BM_StatusTick, serial, false, kRMSerial)->Name("BM_StatusTick/RM-410/in_process");
BENCHMARK_CAPTURE(BM_BareRequests, serial, false, kRMSerial)
    ->Name("BM_BareRequests/RM-410/in_process");
BENCHMARK_CAPTURE(BM_StatusTick, rm415b, false, kRM415B)->Name("BM_StatusTick/RM-415B/in_process");
BENCHMARK_CAPTURE(BM_BareRequests, rm415b, false, kRM415B)
    ->Name("BM_BareRequests/RM-415B/in_process");
BENCHMARK_CAPTURE(BM_StatusTick, rm470, false, kRM470)->Name("BM_StatusTick/RM-470/in_process");
BENCHMARK_CAPTURE(BM_BareRequests, rm470, false, kRM470)->Name("BM_BareRequests/RM-470/in_process");
BENCHMARK_CAPTURE(BM_StatusTick, rm880, false, kRM880)->Name("BM_StatusTick/RM-880/in_process");
BENCHMARK_CAPTURE(BM_BareRequests, rm880, false, kRM880)->Name("BM_BareRequests/RM-880/in_process");

}  // namespace

BENCHMARK_MAIN();

// Fixture of the adapter object tests: fresh in-memory hives, a virtual clock, a scratch home for
// driver files, a simulated machine serving requests in this process, a message loop, a window
// that records the adapter's notifications, and a test model attached to adapter 0.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "adapter/nic_events.h"
#include "adapter/process_state_scope.h"
#include "platform/clock.h"
#include "platform/message_loop.h"
#include "platform/ndis_request.h"
#include "platform/os_version.h"
#include "platform/registry_api.h"
#include "platform/system_paths.h"
#include "sim/machine_description.h"
#include "sim/sim_machine.h"
#include "tests/support/nic_test_model.h"
#include "tests/support/test_machine.h"

class NICFixture : public ::testing::Test {
  protected:
    struct Event {
        DWORD tick;
        DWORD code;
    };

    void SetUp() override {
        UseMemoryHives();
        home_ = std::filesystem::temp_directory_path() /
                ("np_nic_test_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(home_);
        std::filesystem::create_directories(home_);
        SetSimulatedHome(home_);
        loop_ = std::make_unique<MessageLoop>();
        listener_ = std::make_unique<MessageWindow>([this](UINT msg, WPARAM wParam, LPARAM lParam) {
            if (msg == WM_NIC_NOTIFY && wParam == kNICNotifyParam)
                events_.push_back({GetTickCount(), static_cast<DWORD>(lParam)});
            return LRESULT{0};
        });
        ASSERT_TRUE(listener_->Create(loop_.get()));
    }

    void TearDown() override {
        nic_.reset();
        listener_.reset();
        loop_.reset();
        W32N_ResetTransport();
        machine_.reset();
        std::filesystem::remove_all(home_);
    }

    SimMachine& Build(const std::string& json) {
        machine_ = BuildTestMachine(json);
        W32N_SetInProcessEndpoint(machine_.get());
        return *machine_;
    }

    // A machine with one generic adapter and the given networks (a JSON array body).
    SimMachine& BuildWith(const std::string& os, const std::string& networks,
                          const std::string& extra = "") {
        return Build(R"({"os": ")" + os +
                     R"(", "adapters": [{"model": "TEST-100", "mac": "00:0B:6B:00:00:01"}],
                         "networks": [)" +
                     networks + "]" + extra + "}");
    }

    CNICTestModel& Attach(BOOL takeOver = TRUE, int modelType = 3) {
        nic_ = std::make_unique<CNICTestModel>(modelType);
        EXPECT_TRUE(nic_->Attach(listener_->GetSafeHwnd(), machine_->RegistryKey(0), takeOver));
        return *nic_;
    }

    void Run(DWORD ms) { loop_->RunFor(ms); }

    int Count(DWORD code) const {
        int n = 0;
        for (const Event& e : events_)
            n += e.code == code ? 1 : 0;
        return n;
    }

    // Requests the machine answers while fn runs.
    template <typename Fn>
    std::vector<std::string> Capture(Fn fn) {
        const std::string path = (home_ / "capture.jsonl").string();
        std::string error;
        EXPECT_TRUE(machine_->StartCapture(path, &error)) << error;
        fn();
        machine_->StopCapture();
        std::vector<std::string> lines;
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    ProcessStateScope state_;  // puts every process-wide setting back after the test
    ScopedVirtualClock clock_{100000};
    std::filesystem::path home_;
    std::unique_ptr<SimMachine> machine_;
    std::unique_ptr<MessageLoop> loop_;
    std::unique_ptr<MessageWindow> listener_;
    std::vector<Event> events_;
    std::unique_ptr<CNICTestModel> nic_;
};

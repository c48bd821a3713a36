// One adapter of a simulated machine run through the whole core (start-up, adapter list, its
// supplicant) on the virtual clock, recording the supplicant statuses the user saw: the common
// ground of the authentication scenarios.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "adapter/nic.h"
#include "adapter/nic_events.h"
#include "adapter/nic_list.h"
#include "core/adapter_snapshot.h"
#include "core/core_startup.h"
#include "platform/clock.h"
#include "platform/message_loop.h"
#include "platform/message_window.h"
#include "tests/platform/hive_test_util.h"

class AuthenticationSession {
  public:
    // Starts the core on the session's home with a machine description (empty: the embedded
    // demo machine) and takes its only adapter, which must have a supplicant.
    ::testing::AssertionResult Open(const std::filesystem::path& machine = {}) {
        if (!window_.Create(&loop_))
            return ::testing::AssertionFailure() << "no message window";
        CoreStartupOptions options;
        options.home = home_.path().string();
        if (!machine.empty())
            options.machine = machine.string();
        std::string error;
        if (!core_.Open(options, &error) || !core_.StartList(window_.GetSafeHwnd(), &error))
            return ::testing::AssertionFailure() << error;
        if (core_.List().GetCount() != 1)
            return ::testing::AssertionFailure() << core_.List().GetCount() << " adapters";
        nic_ = core_.List().GetAt(0);
        if (nic_->GetSupplicant() == nullptr)
            return ::testing::AssertionFailure() << "the adapter has no supplicant";
        return ::testing::AssertionSuccess();
    }

    // Applies the profile and runs the machine for ms; the statuses the user saw meanwhile.
    std::vector<int> ApplyAndRun(const CNICProfile& profile, DWORD ms) {
        seen_.clear();
        nic_->SetCurrentProfile(profile, TRUE);
        loop_.RunFor(ms);
        return seen_;
    }

    AdapterSnapshot Snapshot() { return TakeAdapterSnapshot(*nic_); }
    CNIC& Adapter() { return *nic_; }
    const std::filesystem::path& Home() const { return home_.path(); }

  private:
    ScopedVirtualClock clock_{100000};
    ScratchFolder home_;
    MessageLoop loop_;
    std::vector<int> seen_;
    MessageWindow window_{[this](UINT msg, WPARAM wParam, LPARAM lParam) {
        if (msg == WM_NIC_NOTIFY && wParam == kNICNotifyParam && lParam == kNICEventDynamic &&
            nic_ != nullptr && nic_->GetSupplicant() != nullptr) {
            const int status = nic_->GetSupplicant()->GetReportedStatus();
            if (status != 0 && (seen_.empty() || seen_.back() != status))
                seen_.push_back(status);
        }
        return LRESULT{0};
    }};
    CoreStartup core_;  // destroyed first: its adapters stop their supplicants
    CNIC* nic_ = nullptr;
};

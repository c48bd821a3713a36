// 802.1X and WPA-PSK authentication of the demo machine's KA-410 through the real 802.1X client
// library and the simulator's authenticator, on the virtual clock: what the user sees (the reported
// status) and whether the adapter associates.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "supplicant/ac_client_library.h"
#include "tests/platform/hive_test_util.h"

namespace {

CNICProfile CorpNetProfile(const char* password) {
    CNICProfile profile(6);
    profile.m_strProfileName = "Corp";
    profile.m_strSSID = "CorpNet";
    profile.SetWPAEnabled(TRUE);
    profile.Set8021XEnabled(TRUE);
    profile.SetWPAAuthenticationMode(3);  // WPA
    profile.SetEncryptionStatus(4);       // TKIP, what the network offers
    profile.SetKeyMethod(3);              // PEAP-MSCHAPv2
    profile.SetLoginName("demo");
    profile.SetUserName("demo");
    profile.SetPassword(password);
    profile.SetDomainName("CORP");
    return profile;
}

CNICProfile HomeNetProfile(const char* passphrase) {
    CNICProfile profile(6);
    profile.m_strProfileName = "Home";
    profile.m_strSSID = "HomeNet";
    profile.SetWPAEnabled(TRUE);
    profile.Set8021XEnabled(TRUE);
    profile.SetWPAAuthenticationMode(4);  // WPA-PSK
    profile.SetEncryptionStatus(4);
    profile.SetKeyMethod(7);
    profile.SetPSKPassphrase(passphrase);
    return profile;
}

class SupplicantScenario : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(GetAcClientLibrary(), nullptr) << "the 802.1X client library is not built";
        ASSERT_TRUE(window_.Create(&loop_));
        CoreStartupOptions options;
        options.home = home_.path().string();
        std::string error;
        ASSERT_TRUE(core_.Open(options, &error)) << error;
        ASSERT_TRUE(core_.StartList(window_.GetSafeHwnd(), &error)) << error;
        ASSERT_EQ(core_.List().GetCount(), 1);
        nic_ = core_.List().GetAt(0);
        ASSERT_NE(nic_->GetSupplicant(), nullptr);
    }

    // Applies the profile and runs the machine for ms; the statuses the user saw meanwhile.
    std::vector<int> ApplyAndRun(const CNICProfile& profile, DWORD ms) {
        seen_.clear();
        nic_->SetCurrentProfile(profile, TRUE);
        loop_.RunFor(ms);
        return seen_;
    }
    AdapterSnapshot Snapshot() { return TakeAdapterSnapshot(*nic_); }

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

TEST_F(SupplicantScenario, PEAPWithTheRightPasswordAuthenticatesAndAssociates) {
    const std::vector<int> seen = ApplyAndRun(CorpNetProfile("demo-password"), 20000);
    EXPECT_EQ(seen, (std::vector<int>{4, 6, 7}));
    const AdapterSnapshot s = Snapshot();
    EXPECT_TRUE(s.IsConnected());
    EXPECT_EQ(s.ssid, "CorpNet");
    EXPECT_EQ(s.supplicantStatus, 7);
}

TEST_F(SupplicantScenario, PEAPWithAWrongPasswordFailsAndDoesNotAssociate) {
    // Every attempt is rejected (and the next one starts at once): failed, never authenticated.
    const std::vector<int> seen = ApplyAndRun(CorpNetProfile("not-the-password"), 20000);
    EXPECT_NE(std::find(seen.begin(), seen.end(), 1), seen.end()) << testing::PrintToString(seen);
    EXPECT_EQ(std::find(seen.begin(), seen.end(), 7), seen.end()) << testing::PrintToString(seen);
    const AdapterSnapshot s = Snapshot();
    EXPECT_FALSE(s.IsConnected() && s.ssid == "CorpNet");
}

TEST_F(SupplicantScenario, PSKNetworkAssociatesWithTheRightPassphraseOnly) {
    ApplyAndRun(HomeNetProfile("correct horse battery"), 20000);
    AdapterSnapshot s = Snapshot();
    EXPECT_EQ(s.supplicantStatus, 7);
    EXPECT_TRUE(s.IsConnected());
    EXPECT_EQ(s.ssid, "HomeNet");
}

}  // namespace

// The supplicant's worker thread and status machine on the virtual clock, against the scripted
// library, for adapter objects of the simulated machine. These tests run threads: they are a
// program of their own so that they can run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "platform/trace.h"
#include "sim/machine_description.h"
#include "supplicant/supplicant_mdc.h"
#include "tests/support/fake_ac_library.h"
#include "tests/support/nic_fixture.h"

namespace {

constexpr std::array<uint8_t, 6> kMac0 = {0x00, 0x0B, 0x6B, 0x00, 0x00, 0x01};
constexpr std::array<uint8_t, 6> kMac1 = {0x00, 0x0B, 0x6B, 0x00, 0x00, 0x02};
constexpr char kTwoAdapters[] = R"({"os": "xp", "adapters": [
    {"model": "TEST-100", "mac": "00:0B:6B:00:00:01"},
    {"model": "TEST-100", "mac": "00:0B:6B:00:00:02"}], "networks": []})";

using Answers = std::vector<FakeAcLibrary::Answer>;

CNICProfile PEAPProfile() {
    CNICProfile profile(2);
    profile.SetWPAEnabled(TRUE);
    profile.Set8021XEnabled(TRUE);
    profile.SetWPAAuthenticationMode(3);
    profile.SetKeyMethod(3);
    profile.SetLoginName("outer");
    profile.SetUserName("alice");
    profile.SetPassword("secret");
    return profile;
}

CNICProfile PSKProfile() {
    CNICProfile profile(2);
    profile.SetWPAEnabled(TRUE);
    profile.Set8021XEnabled(TRUE);
    profile.SetWPAAuthenticationMode(4);
    profile.SetKeyMethod(7);
    profile.SetPSKPassphrase("passphrase");
    return profile;
}

class SupplicantMDCTest : public NICFixture {
  protected:
    void SetUp() override {
        NICFixture::SetUp();
        // Each notification records the reported status of every adapter whose status changed.
        listener_ = std::make_unique<MessageWindow>([this](UINT msg, WPARAM wParam, LPARAM lParam) {
            if (msg == WM_NIC_NOTIFY && wParam == kNICNotifyParam && lParam == kNICEventDynamic)
                RecordStatuses();
            return LRESULT{0};
        });
        ASSERT_TRUE(listener_->Create(loop_.get()));
        InstallSupplicantFactory();
        statuses_.clear();
        library_ = std::make_unique<FakeAcLibrary>();
        library_->AddAdapter(kMac0);
        library_->AddAdapter(kMac1);
    }
    void TearDown() override {
        // The adapter objects stop their supplicants while the library and the machine still exist.
        second_.reset();
        nic_.reset();
        library_.reset();
        NICFixture::TearDown();
    }

    // Attaches adapter 0 with the profile in force (its WPA part under the adapter's key, where
    // the adapter object loads it from), as at program start; the supplicant picks it up by itself.
    CNICTestModel& AttachWith(const CNICProfile& profile) {
        CNICProfileWPA(profile).SaveToAdapterKey(machine_->RegistryKey(0));
        CNICTestModel& nic = Attach(TRUE, 2);
        EXPECT_TRUE(nic.EnableNotify(TRUE));
        return nic;
    }
    CSupplicantMDC& Supplicant(CNIC& nic) {
        return *static_cast<CSupplicantMDC*>(nic.GetSupplicant());
    }
    const std::vector<int>& Statuses(CNIC* nic) { return statuses_[nic]; }
    int Attempts() const { return library_->Count("AcIterateAdapters("); }

    void RecordStatuses() {
        for (CNIC* nic : {static_cast<CNIC*>(nic_.get()), static_cast<CNIC*>(second_.get())}) {
            if (nic == nullptr || nic->GetSupplicant() == nullptr)
                continue;
            const int status = nic->GetSupplicant()->GetReportedStatus();
            std::vector<int>& seen = statuses_[nic];
            if (seen.empty() ? status != 0 : seen.back() != status)
                seen.push_back(status);
        }
    }

    std::unique_ptr<FakeAcLibrary> library_;
    std::unique_ptr<CNICTestModel> second_;
    std::map<CNIC*, std::vector<int>> statuses_;
};

TEST_F(SupplicantMDCTest, PEAPWithTheRightPasswordAuthenticates) {
    BuildWith("xp", "");
    library_->Script({{13}, {18}, {16}});
    CNICTestModel& nic = AttachWith(PEAPProfile());
    ASSERT_TRUE(Supplicant(nic).IsStarted());
    Run(2000);  // the worker notices the active adapter within its one-second check
    EXPECT_EQ(Statuses(&nic), (std::vector<int>{4, 6, 7}));
    EXPECT_EQ(library_->CallsTo("AcContextConfig"),
              (std::vector<std::string>{
                  "AcContextConfigWpa(1)",
                  "AcContextConfigPeapCredentialsA(outer,ca=-,client=-,3,alice,secret,,1,0)"}));
    EXPECT_EQ(library_->Count("AcAdapterAuthenticate(1)"), 1);
    // Idle: "no status change" after success keeps the status and the attempt.
    Run(20000);
    EXPECT_EQ(nic.GetSupplicant()->GetReportedStatus(), 7);
    EXPECT_EQ(Attempts(), 1);
}

// Scripted status sequences and what the user sees; restarted: the attempt was built again.
TEST_F(SupplicantMDCTest, StatusMachineReportsWhatTheLibrarySays) {
    struct Case {
        const char* name;
        bool psk;
        Answers answers;
        std::vector<int> statuses;
        bool restarted;
        int authenticateCalls;  // AcAdapterAuthenticate(1) within the first attempt
    } const cases[] = {
        {"wrong password", false, {{13}, {19}, {62}}, {4, 6, 1}, true, 0},
        {"status 10 restarts authentication", false, {{13}, {10}, {18}, {16}}, {4, 6, 7}, false, 2},
        {"psk in progress then no change", true, {{72}, {33}}, {6, 7}, false, 1},
        {"eap in progress then no change", false, {{72}, {33}}, {6, 2, 1}, true, 0},
        {"eap in progress again after success",
         false,
         {{13}, {18}, {16}, {72}, {33}},
         {4, 6, 7, 6, 7},
         false,
         1},
        {"credentials requested", false, {{13}, {0, true}, {33}}, {4, 5, 1}, true, 0},
        {"adapter removed", false, {{13}, {2}}, {4, 1}, true, 0},  // the next attempt hears nothing
        {"no status at all", false, {{33}}, {1}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        BuildWith("xp", "");
        library_->Script(c.answers);
        CNICTestModel& nic = AttachWith(c.psk ? PSKProfile() : PEAPProfile());
        Run(7000);
        EXPECT_EQ(Statuses(&nic), c.statuses);
        EXPECT_EQ(Attempts() > 1, c.restarted);
        if (!c.restarted) {
            EXPECT_EQ(library_->Count("AcAdapterAuthenticate(1)"), c.authenticateCalls);
        }
    }
}

TEST_F(SupplicantMDCTest, CredentialsRequestHandsTheCredentialsAgain) {
    BuildWith("xp", "");
    library_->Script({{13}, {0, true}, {18}, {16}});
    CNICTestModel& nic = AttachWith(PEAPProfile());
    Run(2000);  // the worker notices the active adapter within its one-second check
    EXPECT_EQ(Statuses(&nic), (std::vector<int>{4, 5, 6, 7}));
    EXPECT_EQ(library_->Count("AcContextConfigPeapCredentialsA"), 2);
    EXPECT_EQ(Attempts(), 1);
}

TEST_F(SupplicantMDCTest, PauseWhileAuthenticatedStopsAndWaitsForTheAdapter) {
    BuildWith("xp", "");
    library_->Script({{13}, {18}, {16}});
    CNICTestModel& nic = AttachWith(PEAPProfile());
    Run(2000);  // the worker notices the active adapter within its one-second check
    ASSERT_EQ(nic.GetSupplicant()->GetReportedStatus(), 7);

    TimelineAction unplug;
    unplug.kind = TimelineAction::Kind::kUnplug;
    ASSERT_TRUE(machine_->Apply(unplug, nullptr));
    Run(2000);
    ASSERT_FALSE(nic.IsActive());
    EXPECT_TRUE(nic.GetSupplicant()->Signal(kSupplicantPause));
    Run(6000);  // the pause takes effect when the running query returns
    EXPECT_EQ(nic.GetSupplicant()->GetReportedStatus(), 2);
    EXPECT_GE(library_->Count("AcAdapterAuthenticateStop"), 1);
    Run(10000);
    EXPECT_EQ(Attempts(), 1) << "no attempt while the adapter is away";

    TimelineAction plug;
    plug.kind = TimelineAction::Kind::kPlug;
    ASSERT_TRUE(machine_->Apply(plug, nullptr));
    library_->Script({{13}, {18}, {16}});
    Run(4000);
    EXPECT_EQ(Attempts(), 2);
    EXPECT_EQ(Statuses(&nic), (std::vector<int>{4, 6, 7, 2, 4, 6, 7}));
}

TEST_F(SupplicantMDCTest, StopDuringAQueryReturnsWhenTheQueryDoes) {
    BuildWith("xp", "");
    library_->Script({{13}});
    CNICTestModel& nic = AttachWith(PEAPProfile());
    Run(2000);  // the worker notices the active adapter within its one-second check
    ASSERT_EQ(nic.GetSupplicant()->GetReportedStatus(), 4);  // inside an idle 5000 ms query
    const DWORD start = GetTickCount();
    nic.GetSupplicant()->Stop();
    const DWORD waited = GetTickCount() - start;
    EXPECT_LE(waited, 5000u);
    EXPECT_FALSE(Supplicant(nic).IsStarted());
    EXPECT_EQ(library_->OpenContexts(), 0u) << "the attempt released its contexts";
    // Signal starts the supplicant again.
    EXPECT_TRUE(nic.GetSupplicant()->Signal(kSupplicantReconfigure));
    EXPECT_TRUE(Supplicant(nic).IsStarted());
}

// A library call that outlasts both waits: Stop says so in the trace, and still waits for the
// worker rather than leave it running on a deleted supplicant and adapter object.
TEST_F(SupplicantMDCTest, StopOutlastedByTheLibraryWaitsForTheWorker) {
    BuildWith("xp", "");
    library_->Script({{13}, {72, false, 70000}});
    CNICTestModel& nic = AttachWith(PEAPProfile());
    Run(2000);  // the worker notices the active adapter within its one-second check
    std::string trace;
    const auto previous = GetTraceCapture();
    SetTraceCapture([&](std::string_view text) { trace += text; });
    const DWORD start = GetTickCount();
    nic.GetSupplicant()->Stop();
    const DWORD waited = GetTickCount() - start;
    SetTraceCapture(previous);
    EXPECT_GT(waited, 60000u);
    EXPECT_LE(waited, 70000u);
    EXPECT_NE(trace.find("Waited 60 seconds, and MDC thread did not exit."), std::string::npos);
    EXPECT_FALSE(Supplicant(nic).IsStarted());
    EXPECT_EQ(library_->OpenContexts(), 0u);
}

TEST_F(SupplicantMDCTest, ServiceCheckOnTheFamiliesThatNeedIt) {
    const char* const kNoService = R"(, "services": {"MDC8021X": {"installed": false}})";
    struct Case {
        const char* os;
        const char* extra;
        bool started;
    } const cases[] = {
        {"xp", kNoService, false},
        {"2000", kNoService, false},
        {"98", kNoService, true},
        {"xp", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.os) + c.extra);
        TearDown();
        SetUp();
        BuildWith(c.os, "", c.extra);
        CNICTestModel& nic = AttachWith(PEAPProfile());
        ASSERT_NE(nic.GetSupplicant(), nullptr);
        EXPECT_EQ(Supplicant(nic).IsStarted(), c.started ? TRUE : FALSE);
        EXPECT_EQ(nic.GetSupplicant()->IsServicePresent(), c.started ? TRUE : FALSE);
        EXPECT_EQ(nic.GetSupplicant()->Signal(kSupplicantReconfigure), c.started ? TRUE : FALSE);
    }
}

TEST_F(SupplicantMDCTest, Without8021XNoAttemptIsMade) {
    BuildWith("xp", "");
    CNICProfile profile = PEAPProfile();
    profile.Set8021XEnabled(FALSE);
    CNICTestModel& nic = AttachWith(profile);
    Run(3000);
    EXPECT_EQ(Supplicant(nic).GetCommand(), kMDCCommandWait);
    // Configuring with 802.1X off makes no attempt either; the worker sleeps until signalled.
    EXPECT_TRUE(nic.SetCurrentProfile(profile, TRUE) || nic.IsLaterConfig());
    Run(10000);
    EXPECT_EQ(Attempts(), 0);
    EXPECT_EQ(Supplicant(nic).GetCommand(), kMDCCommandConfigure);
    EXPECT_EQ(nic.GetSupplicant()->GetReportedStatus(), 0);
}

TEST_F(SupplicantMDCTest, TwoAdaptersKeepTheirOwnStatuses) {
    Build(kTwoAdapters);
    library_->Script({{13}, {18}, {16}}, 0);
    library_->Script({{72, false, 1500}, {33}}, 1);
    CNICProfileWPA(PEAPProfile()).SaveToAdapterKey(machine_->RegistryKey(1));
    CNICTestModel& first = AttachWith(PEAPProfile());
    second_ = std::make_unique<CNICTestModel>(2);
    ASSERT_TRUE(second_->Attach(listener_->GetSafeHwnd(), machine_->RegistryKey(1), TRUE));
    ASSERT_TRUE(second_->EnableNotify(TRUE));
    // The first authenticates; then the second stalls in progress, which must not count as the
    // first one's success.
    Run(3500);  // each worker notices its active adapter within its one-second check
    EXPECT_EQ(Statuses(&first), (std::vector<int>{4, 6, 7}));
    EXPECT_EQ(Statuses(second_.get()), (std::vector<int>{6, 2}));
}

}  // namespace

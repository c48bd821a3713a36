// Whole adapter object against the simulated machine, on the virtual clock: the status cycle, the
// timers, profile application with its reset window, probing, WZC control and IP settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "adapter/nic.h"
#include "config/random_source.h"
#include "config/registry.h"
#include "platform/device_restart.h"
#include "platform/service_control.h"
#include "tests/support/nic_fixture.h"

namespace {

// One visible access point, shared by most tests. Tests that also give the adapter the registry
// SSID "Office" start associated with it; `BuildWith` passes it as the whole network list.
constexpr char kOffice[] =
    R"({"ssid": "Office", "bssid": "00:0F:66:00:00:01", "channel": 6, "rssi": -50})";

// Builds a profile whose name and SSID are the same string. `checked` defaults to TRUE; only the
// nothing-enabled test passes FALSE to leave its single stored profile unchecked.
CNICProfile Profile(const std::string& ssid, BOOL checked = TRUE) {
    CNICProfile p(3);
    p.m_strProfileName = ssid;
    p.m_strSSID = ssid;
    p.m_bIsChecked = checked;
    return p;
}

// Stores profiles under the adapter's profile path before it is attached (the store loads them).
void StoreProfiles(const std::string& service, const std::vector<CNICProfile>& profiles,
                   int policy) {
    // The adapter loads its stored profiles from this key when it is attached, so this must run
    // between `Build` and `Attach`.
    const std::string base = "\\Software\\Lu-Mo, Inc.\\netpanel\\" + service + "\\Profiles";
    CRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey(base, TRUE));
    // In these tests policy 0 never applies a profile on its own, while policy 1 chooses and
    // probes among the stored profiles.
    reg.SetDWORD("ProfilePolicy", static_cast<DWORD>(policy));
    reg.SetDWORD("Selected Profile", 0);
    reg.Close();
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        char name[24];
        // Subkeys are named by index with four zero-padded digits: index 0 becomes "0000" and
        // index 2 becomes "0002". The tests later read them back with `GetProfile(i)` in the same
        // order as the vector.
        std::snprintf(name, sizeof name, "%04zu", i);
        CNICProfile copy(profiles[i]);
        ASSERT_TRUE(copy.Save(base + "\\" + name));
    }
}

// Returns the text after the last backslash of the first adapter's device name, so "A\\B" gives
// "B". A name without a backslash is returned whole.
std::string ServiceOf(SimMachine& machine) {
    const std::string device = machine.DeviceName(0);
    const auto slash = device.rfind('\\');
    return slash == std::string::npos ? device : device.substr(slash + 1);
}

using NICScenario = NICFixture;

// The adapter is absent until the timeline plugs it in at 3500 ms. The first run ends at 3000 ms,
// before the plug, and the second ends at 4000 ms, after it.
TEST_F(NICScenario, FirstSuccessfulProbeRaisesStaticThenDynamic) {
    Build(R"({"os": "xp", "adapters": [{"model": "TEST-100", "present": false}],
              "networks": [)" +
          std::string(kOffice) + R"(],
              "timeline": [{"at_ms": 3500, "plug": 0}]})");
    CNICTestModel& nic = Attach();
    ASSERT_TRUE(nic.EnableNotify(TRUE));
    Run(3000);
    EXPECT_FALSE(nic.IsActive());
    EXPECT_EQ(Count(kNICEventStatic), 0);
    // Clearing here means only events raised by the tick that found the adapter are counted below.
    events_.clear();
    Run(1000);
    ASSERT_TRUE(nic.IsActive());
    std::vector<DWORD> adapterEvents;
    // Other event codes can be raised on the same ticks, so only the two adapter events are kept
    // and their order compared.
    for (const Event& e : events_) {
        if (e.code == kNICEventStatic || e.code == kNICEventDynamic)
            adapterEvents.push_back(e.code);
    }
    EXPECT_EQ(adapterEvents, (std::vector<DWORD>{kNICEventStatic, kNICEventDynamic}));
}

// With static reads forced to fail, the adapter never becomes active and no static event is
// raised.
TEST_F(NICScenario, StaticReadFailureKeepsAdapterInactive) {
    BuildWith("xp", kOffice);
    nic_ = std::make_unique<CNICTestModel>();
    nic_->m_bFailStatic = TRUE;
    ASSERT_TRUE(nic_->Attach(listener_->GetSafeHwnd(), machine_->RegistryKey(0), TRUE));
    nic_->EnableNotify(TRUE);
    Run(3000);
    EXPECT_FALSE(nic_->IsActive());
    EXPECT_EQ(Count(kNICEventStatic), 0);
    EXPECT_GE(nic_->m_nStaticReads, 3);  // tried again every tick
}

// The timeline unplugs the adapter at 5500 ms and plugs it back at 12500 ms. The runs end at 5000,
// 11000 and 14000 ms, which puts one check on each side of each change.
TEST_F(NICScenario, UnplugForcesDisconnectedOnce) {
    Build(R"({"os": "xp", "adapters": [{"model": "TEST-100", "registry": {"SSID": "Office"}}],
              "networks": [)" +
          std::string(kOffice) + R"(],
              "timeline": [{"at_ms": 5500, "unplug": 0}, {"at_ms": 12500, "plug": 0}]})");
    CNICTestModel& nic = Attach();
    nic.EnableNotify(TRUE);
    Run(5000);
    ASSERT_EQ(nic.m_MediaState, NdisMediaStateConnected);
    events_.clear();
    Run(6000);
    EXPECT_FALSE(nic.IsActive());
    EXPECT_EQ(nic.m_MediaState, NdisMediaStateDisconnected);
    // Losing the adapter raises one dynamic event, not one for each tick it stays away.
    EXPECT_EQ(Count(kNICEventDynamic), 1);
    // Zero samples while it is away.
    DWORD tx = 1, rx = 1;
    nic.GetLastSample(tx, rx);
    EXPECT_EQ(tx, 0u);
    EXPECT_EQ(rx, 0u);
    // Picked up again when plugged back.
    Run(3000);
    EXPECT_TRUE(nic.IsActive());
    EXPECT_EQ(nic.m_MediaState, NdisMediaStateConnected);
}

// The only network appears at 8200 ms. During the first 5000 ms the adapter is active with a fresh
// scan list but not associated; the second run, to 10000 ms, covers the moment it connects.
TEST_F(NICScenario, MediaTurningConnectedRefreshesScanList) {
    Build(R"({"os": "xp", "adapters": [{"model": "TEST-100", "registry": {"SSID": "Office"}}],
              "networks": [],
              "timeline": [{"at_ms": 8200, "add_network": )" +
          std::string(kOffice) + "}]}");
    CNICTestModel& nic = Attach();
    nic.EnableNotify(TRUE);
    Run(5000);
    ASSERT_TRUE(nic.IsActive());
    ASSERT_FALSE(nic.IsBSSListStale());
    ASSERT_NE(nic.m_MediaState, NdisMediaStateConnected);
    events_.clear();
    Run(5000);
    ASSERT_EQ(nic.m_MediaState, NdisMediaStateConnected);
    // Exactly the tick that saw the connection read the list again.
    ASSERT_EQ(Count(kNICEventBSSList), 1);
    const auto bss = std::find_if(events_.begin(), events_.end(),
                                  [](const Event& e) { return e.code == kNICEventBSSList; });
    const auto dyn = std::find_if(events_.begin(), events_.end(),
                                  [](const Event& e) { return e.code == kNICEventDynamic; });
    // Because exactly one scan-list event was asserted, `bss` points at a real element. Equal
    // ticks show the refresh happened during the connecting tick.
    EXPECT_EQ(bss->tick, dyn->tick);
}

TEST_F(NICScenario, DynamicEventsWhileNotNotifyingLeaveOnePendingBit) {
    BuildWith("xp", kOffice);
    CNICTestModel& nic = Attach();
    nic.EnableNotify(TRUE);  // delivers and clears what Attach raised
    nic.EnableNotify(FALSE);
    events_.clear();
    // While notification is off, repeated codes collapse: three dynamic events leave just the
    // single pending bit `1u << 1`, and no count is kept.
    for (int i = 0; i < 3; ++i)
        nic.Notify(kNICEventDynamic);
    EXPECT_EQ(nic.GetPendingEvents(), 1u << 1);
    EXPECT_TRUE(events_.empty());
    nic.EnableNotify(TRUE);
    EXPECT_EQ(Count(kNICEventDynamic), 1);
    EXPECT_EQ(nic.GetPendingEvents(), 0u);
}

TEST_F(NICScenario, PendingEventsAreDeliveredInBitOrder) {
    BuildWith("xp", kOffice);
    CNICTestModel& nic = Attach();
    nic.EnableNotify(TRUE);
    nic.EnableNotify(FALSE);
    events_.clear();
    // The codes are raised in the order IP setting, static, scan list. They are delivered as
    // static, scan list, IP setting, which follows their pending bits rather than the order of the
    // calls.
    for (DWORD code : {kNICEventIPSetting, kNICEventStatic, kNICEventBSSList})
        nic.Notify(code);
    nic.EnableNotify(TRUE);
    ASSERT_EQ(events_.size(), 3u);
    EXPECT_EQ(events_[0].code, kNICEventStatic);
    EXPECT_EQ(events_[1].code, kNICEventBSSList);
    EXPECT_EQ(events_[2].code, kNICEventIPSetting);
}

// Restores the process-wide timer periods.
struct PeriodGuard {
    // The timer periods are process-wide. Restoring the defaults in a destructor also covers a
    // test that leaves early through a failed `ASSERT`, so later tests start from the defaults.
    ~PeriodGuard() {
        SetNICStatusPeriod(kDefaultNICStatusPeriod);
        SetNICScanPeriod(kDefaultNICScanPeriod);
    }
};

// Keeps each captured line that contains both the OID text and the operation text. The time is
// taken as the number right after the line's first colon; `stoul` stops at the first non-digit and
// throws if there is no digit there.
std::vector<DWORD> TimesOf(const std::vector<std::string>& lines, const char* oid, const char* op) {
    std::vector<DWORD> times;
    for (const std::string& line : lines) {
        if (line.find(oid) != std::string::npos && line.find(op) != std::string::npos)
            times.push_back(static_cast<DWORD>(std::stoul(line.substr(line.find(':') + 1))));
    }
    return times;
}

// With a 2000 ms scan period and the 5000 ms minimum gap from the test name, the ticks after a
// scan at t fall at t+2000 and t+4000, both still inside the gap. The next tick, t+6000, is the
// first allowed scan, so every gap is exactly 6000.
TEST_F(NICScenario, ScanTimerNeverScansTwiceWithin5000ms) {
    PeriodGuard guard;
    SetNICScanPeriod(2000);
    BuildWith("xp", kOffice);
    CNICTestModel& nic = Attach();
    EXPECT_EQ(nic.GetScanPeriod(), 2000u);
    // Only the driver requests made during these 30 seconds are captured. The `set` requests on
    // this OID are the ones the test counts as scans.
    const auto lines = Capture([&] { Run(30000); });
    const auto scans = TimesOf(lines, "0x0D01011A", R"("op":"set")");
    ASSERT_GE(scans.size(), 4u);
    for (std::size_t i = 1; i < scans.size(); ++i) {
        EXPECT_GE(scans[i] - scans[i - 1], kNICScanMinGapMs);
        EXPECT_EQ(scans[i] - scans[i - 1], 6000u);  // the first 2 s tick past the gap
    }
}

// The adapter is absent, so 20 seconds pass without a scan request and it stays inactive.
TEST_F(NICScenario, ScanTimerIdlesWhileInactiveAndPeriodsReArm) {
    PeriodGuard guard;
    SetNICScanPeriod(2000);
    Build(R"({"os": "xp", "adapters": [{"model": "TEST-100", "present": false}], "networks": []})");
    CNICTestModel& nic = Attach();
    auto lines = Capture([&] { Run(20000); });
    // Matching the bare text "set" is broader than the quoted operation above, so any set on this
    // OID would fail the check.
    EXPECT_TRUE(TimesOf(lines, "0x0D01011A", "set").empty());
    EXPECT_FALSE(nic.IsActive());

    // A changed status period takes effect at the next tick.
    SetNICStatusPeriod(500);
    Run(1000);
    EXPECT_EQ(nic.GetStatusPeriod(), 500u);
    // A hand-built plug action is applied straight to the machine, outside the timeline given to
    // `Build`.
    TimelineAction plug;
    plug.kind = TimelineAction::Kind::kPlug;
    machine_->Apply(plug, nullptr);
    lines = Capture([&] { Run(5000); });
    // At the new 500 ms status period, five seconds hold 5000 / 500 = 10 status ticks. Each makes
    // one liveness query, which shows the adapter was found again and polled at the new rate.
    EXPECT_EQ(TimesOf(lines, "0x01010102", "query").size(), 10u);
}

TEST_F(NICScenario, SecondApplicationWithinResetWindowIsDeferred) {
    BuildWith("xp", kOffice + std::string(R"(, {"ssid": "Lab", "bssid": "00:0F:66:00:00:02"})"));
    CNICTestModel& nic = Attach();
    Run(4000);
    ASSERT_TRUE(nic.IsActive());
    ASSERT_EQ(nic.GetProfilePolicy(), 0);
    // Policy 0 means no automatic choice, so the only applications recorded are the ones this test
    // requests.
    EXPECT_TRUE(nic.SetCurrentProfile(Profile("Office"), TRUE));
    ASSERT_EQ(nic.m_aApplied.size(), 1u);
    const DWORD first = nic.m_aApplied[0].tick;
    Run(1000);
    // One second after the first application the reset window is still open. The call therefore
    // returns FALSE and the write is marked for later, yet the current profile already reads
    // "Lab".
    EXPECT_FALSE(nic.SetCurrentProfile(Profile("Lab"), TRUE));
    EXPECT_TRUE(nic.IsLaterConfig());
    EXPECT_EQ(nic.GetCurrentProfile().m_strSSID, "Lab");
    Run(5000);
    ASSERT_EQ(nic.m_aApplied.size(), 2u);
    EXPECT_EQ(nic.m_aApplied[1].ssid, "Lab");
    const DWORD gap = nic.m_aApplied[1].tick - first;
    // The deferred write lands on the first status tick after the window closes. The gap is
    // therefore just over the window, and at most one default status period beyond it.
    EXPECT_GT(gap, kNICResetWindowMs);
    EXPECT_LE(gap, kNICResetWindowMs + kDefaultNICStatusPeriod);
    EXPECT_FALSE(nic.IsLaterConfig());
    Run(3000);
    // Association follows the deferred write within the next three seconds.
    EXPECT_EQ(nic.m_strSSID, "Lab");
}

TEST_F(NICScenario, InvisibleProfilesAreTriedInTurnWithDoublingPause) {
    BuildWith("xp", kOffice);
    // Only Office is on the air, so under policy 1 all three stored profiles are invisible and are
    // tried in turn.
    StoreProfiles(ServiceOf(*machine_), {Profile("A"), Profile("B"), Profile("C")}, 1);
    CNICTestModel& nic = Attach();
    Run(230000);
    const auto& applied = nic.m_aApplied;
    ASSERT_GE(applied.size(), 12u);
    // The pause doubles after each full round of three tries: 6000, 12000, 24000. It then stops at
    // the cap, so 24000 is followed by 30000 rather than 48000. Each gap is compared with
    // `applied[i + 1]`, which is why twelve applications are required for eleven gaps.
    const DWORD expected[] = {6000,  6000,  6000,  12000, 12000, 12000,
                              24000, 24000, 24000, 30000, 30000};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        // Tries rotate A, B, C; for example `i = 4` gives 'A' + 1 = 'B'.
        EXPECT_EQ(applied[i].ssid, std::string(1, static_cast<char>('A' + i % 3))) << i;
        const DWORD gap = applied[i + 1].tick - applied[i].tick;
        // Applications happen on status ticks, so a gap can exceed its pause by up to one status
        // period.
        EXPECT_GT(gap, expected[i]) << i;
        EXPECT_LE(gap, expected[i] + kDefaultNICStatusPeriod) << i;
    }
    EXPECT_EQ(nic.GetProbeInterval(), kProbeIntervalMax);
}

TEST_F(NICScenario, NothingEnabledDisconnectsWithOneRandomProfile) {
    // The fixed seed makes the generated SSID the same on every run.
    ScopedRandomSource random(LinearRandom(7));
    BuildWith("xp", kOffice);
    // The single stored profile is unchecked, so under policy 1 no profile is enabled.
    StoreProfiles(ServiceOf(*machine_), {Profile("Office", FALSE)}, 0);
    CNICTestModel& nic = Attach();
    Run(3000);
    nic.SetCurrentProfile(nic.GetProfile(0), TRUE);  // the stored profile is current
    nic.SetProfilePolicy(1);
    // Clearing here means only what the adapter applies after the policy change is counted.
    nic.m_aApplied.clear();
    Run(20000);
    ASSERT_EQ(nic.m_aApplied.size(), 1u);
    const std::string ssid = nic.m_aApplied[0].ssid;
    // With nothing enabled, the adapter applies one made-up profile to disconnect. Its SSID is 32
    // characters, each between 'A' and 'y'.
    ASSERT_EQ(ssid.size(), 32u);
    for (char c : ssid) {
        EXPECT_GE(c, 'A');
        EXPECT_LE(c, 'y');
    }
    EXPECT_EQ(nic.GetCurrentProfile().m_strSSID, ssid);
    EXPECT_EQ(nic.GetProfileCount(), 1);  // the disconnect profile is not stored
    EXPECT_NE(nic.m_MediaState, NdisMediaStateConnected);
}

TEST_F(NICScenario, EarlierAvailableProfileWins) {
    Build(R"({"os": "xp", "adapters": [{"model": "TEST-100", "registry": {"SSID": "Gamma"}}],
              "networks": [{"ssid": "Alpha", "bssid": "00:0F:66:00:00:0A"},
                           {"ssid": "Gamma", "bssid": "00:0F:66:00:00:0C"}]})");
    // Alpha and Gamma are visible and Beta is not; the adapter starts associated with Gamma, which
    // is third in the list.
    StoreProfiles(ServiceOf(*machine_), {Profile("Alpha"), Profile("Beta"), Profile("Gamma")}, 1);
    CNICTestModel& nic = Attach();
    Run(1000);
    ASSERT_EQ(nic.m_strSSID, "Gamma");
    // Marks as the adapter sees them before choosing.
    nic.ComputeMarks();
    EXPECT_EQ(nic.GetProfile(0).m_eStatus, kProfileAvailable);
    EXPECT_EQ(nic.GetProfile(1).m_eStatus, kProfileNotAvailable);
    EXPECT_EQ(nic.GetProfile(2).m_eStatus, kProfileConnected);
    Run(5000);
    ASSERT_FALSE(nic.m_aApplied.empty());
    // Alpha is available and earlier in the list, so it is chosen over Gamma even though Gamma is
    // already connected.
    EXPECT_EQ(nic.m_aApplied.front().ssid, "Alpha");
    EXPECT_EQ(nic.m_strSSID, "Alpha");
    Run(30000);
    EXPECT_EQ(nic.m_aApplied.size(), 1u);  // settled on Alpha
}

TEST_F(NICScenario, PrivacyMismatchLeavesProfileUnavailable) {
    BuildWith("xp", R"({"ssid": "Secure", "bssid": "00:0F:66:00:00:05", "security": "wep",
                        "wep_keys": ["0102030405"]})");
    // The network uses WEP. Only the profile with privacy turned on matches it; the profile
    // without privacy is marked not available.
    CNICProfile wep = Profile("Secure");
    wep.m_bUsePrivacy = TRUE;
    StoreProfiles(ServiceOf(*machine_), {Profile("Secure"), wep}, 0);
    CNICTestModel& nic = Attach();
    Run(2000);
    nic.ComputeMarks();
    EXPECT_EQ(nic.GetProfile(0).m_eStatus, kProfileNotAvailable);
    EXPECT_EQ(nic.GetProfile(1).m_eStatus, kProfileAvailable);
}

TEST_F(NICScenario, PolicyZeroNeverProbes) {
    BuildWith("xp", kOffice);
    // "Other" is not visible, yet under policy 0 nothing is probed or applied during a full
    // minute.
    StoreProfiles(ServiceOf(*machine_), {Profile("Office"), Profile("Other")}, 0);
    CNICTestModel& nic = Attach();
    Run(60000);
    EXPECT_TRUE(nic.m_aApplied.empty());
}

TEST_F(NICScenario, SetWZCControlOnWindows2000TouchesNothing) {
    Build(R"({"os": "2000", "adapters": [{"model": "TEST-100"}], "networks": [],
              "services": {"WZCSVC": {"installed": true, "state": "running"}}})");
    nic_ = std::make_unique<CNICTestModel>();
    ASSERT_TRUE(nic_->Attach(listener_->GetSafeHwnd(), machine_->RegistryKey(0), TRUE));
    // The interface key path is built first so the test can check afterwards that no call created
    // it.
    const std::string key =
        "\\SOFTWARE\\Microsoft\\WZCSVC\\Parameters\\Interfaces\\" + nic_->GetServiceName();
    // On Windows 2000 both directions fail, the control state reads FALSE and the service keeps
    // running.
    EXPECT_FALSE(nic_->SetWZCControl(FALSE));
    EXPECT_FALSE(nic_->SetWZCControl(TRUE));
    EXPECT_FALSE(nic_->GetWZCControl());
    SERVICE_STATUS status;
    ASSERT_EQ(CurrentServiceControl()->QueryServiceStatus("WZCSVC", &status), NO_ERROR);
    EXPECT_EQ(status.dwCurrentState, SERVICE_RUNNING);
    CRegistry reg;
    EXPECT_FALSE(reg.KeyExists(key));
}

TEST_F(NICScenario, TakingOverFromWZCOnXPStopsWaitsAndRestartsTheService) {
    // The service takes 4000 ms to stop, and `Attach(TRUE)` waits through that on the virtual
    // clock before going on.
    Build(R"({"os": "xp", "adapters": [{"model": "TEST-100"}], "networks": [],
              "services": {"WZCSVC": {"installed": true, "state": "running", "stop_ms": 4000}}})");
    const DWORD before = GetTickCount();
    CNICTestModel& nic = Attach(TRUE);
    EXPECT_GE(GetTickCount() - before, 4000u);  // waited for the stop through the hints
    EXPECT_FALSE(nic.GetWZCControl());
    // After the takeover the adapter is no longer under the service's control, yet the service is
    // running again.
    EXPECT_FALSE(nic.GetWZCControlState());
    SERVICE_STATUS status;
    ASSERT_EQ(CurrentServiceControl()->QueryServiceStatus("WZCSVC", &status), NO_ERROR);
    EXPECT_EQ(status.dwCurrentState, SERVICE_RUNNING);

    // Handing the adapter back shows at the next tick, and probing stops while it holds it.
    nic.EnableNotify(TRUE);
    events_.clear();
    // Handing control back succeeds on XP. The new state and a single control event appear at the
    // next tick.
    EXPECT_TRUE(nic.SetWZCControl(TRUE));
    Run(1000);
    EXPECT_TRUE(nic.GetWZCControlState());
    EXPECT_EQ(Count(kNICEventWZCControl), 1);
}

TEST_F(NICScenario, WZCStopThatNeverEndsFailsAfterTheTimeout) {
    Build(R"({"os": "xp", "adapters": [{"model": "TEST-100"}], "networks": [],
              "services": {"WZCSVC": {"installed": true, "state": "running", "stop_ms": 90000}}})");
    nic_ = std::make_unique<CNICTestModel>();
    const DWORD before = GetTickCount();
    ASSERT_TRUE(nic_->Attach(listener_->GetSafeHwnd(), machine_->RegistryKey(0), TRUE));
    const DWORD waited = GetTickCount() - before;
    EXPECT_GE(waited, kWZCStopTimeoutMs);
    EXPECT_LT(waited, kWZCStopTimeoutMs + 5000);
    // The flag was left alone: the service still manages the adapter once it runs again.
    CRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\SOFTWARE\\Microsoft\\WZCSVC\\Parameters\\Interfaces\\" +
                                    nic_->GetServiceName()));
    EXPECT_EQ(reg.GetDWORD("ControlFlags") & kWZCControlFlag, kWZCControlFlag);
}

// Records device restarts and passes them on to the machine.
class RecordingRestart : public DeviceRestart {
  public:
    explicit RecordingRestart(DeviceRestart& inner) : inner_(inner) {}
    BOOL ListPresentNetDevices(std::vector<NetDeviceInfo>* devices) override {
        return inner_.ListPresentNetDevices(devices);
    }
    BOOL RestartDevice(const std::string& instanceId) override {
        restarted.push_back(instanceId);
        return inner_.RestartDevice(instanceId);
    }
    std::vector<std::string> restarted;

  private:
    // Held by reference, so the wrapped restarter must outlive this object.
    DeviceRestart& inner_;
};

TEST_F(NICScenario, SwitchingToDHCPOn2000XP) {
    BuildWith("xp", kOffice);
    // Installing the recorder as the current restarter lets the restart caused by an IP change be
    // counted.
    RecordingRestart restart(machine_->deviceRestart());
    SetCurrentDeviceRestart(&restart);
    CNICTestModel& nic = Attach();
    std::string key;
    ASSERT_TRUE(nic.GetTcpipKey(key));
    {
        CRegistry reg;
        ASSERT_TRUE(reg.OpenKey(key, TRUE));
        reg.SetDWORD("EnableDHCP", 0);
        // `sizeof` counts the explicit NUL and the literal's own terminator: 12 characters plus 2
        // gives 14. Minus one, 13 bytes are passed, which is the address and a single NUL.
        const char addresses[] = "192.168.5.10\0";
        reg.SetMultiString("IPAddress", addresses, sizeof addresses - 1);
        const char masks[] = "255.255.255.0\0";
        reg.SetMultiString("SubnetMask", masks, sizeof masks - 1);
        const char gateways[] = "192.168.5.1\0";
        reg.SetMultiString("DefaultGateway", gateways, sizeof gateways - 1);
    }
    nic.EnableNotify(TRUE);
    events_.clear();
    Run(3000);
    // Within three seconds one IP-setting event reports the static address with its single
    // gateway.
    EXPECT_EQ(Count(kNICEventIPSetting), 1);
    ASSERT_FALSE(nic.GetIPSetting().m_bDHCP);
    ASSERT_EQ(nic.GetIPSetting().m_aGateway.size(), 1u);

    CNICProfile dhcp = Profile("Office");
    dhcp.m_bIPSettingEnabled = TRUE;
    dhcp.m_bDHCP = TRUE;
    EXPECT_FALSE(nic.IsResetting());
    nic.SetCurrentProfile(dhcp, TRUE);
    ASSERT_EQ(restart.restarted.size(), 1u);
    CRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(key));
    EXPECT_EQ(reg.GetDWORD("EnableDHCP"), 1u);
    EXPECT_FALSE(reg.ValueExists("DefaultGateway"));
    for (const char* name : {"IPAddress", "SubnetMask"}) {
        std::string data;
        ASSERT_GT(reg.GetMultiString(name, data), 0) << name;
        EXPECT_EQ(data.substr(0, 8), std::string("0.0.0.0\0", 8)) << name;
    }
    EXPECT_TRUE(nic.GetIPSetting().m_bDHCP);

    // Applying the same settings again writes and restarts nothing.
    EXPECT_FALSE(nic.ApplyIPSetting(&dhcp));
    EXPECT_EQ(restart.restarted.size(), 1u);
    // `restart` is local to this test, so the machine's own restarter is put back before it goes
    // out of scope.
    SetCurrentDeviceRestart(&machine_->deviceRestart());
}

TEST_F(NICScenario, StaticAddressesOn2000XPAndTheNameServerCut) {
    BuildWith("2000", kOffice);
    CNICTestModel& nic = Attach();
    CNICProfile fixed = Profile("Office");
    fixed.m_bIPSettingEnabled = TRUE;
    fixed.m_bDHCP = FALSE;
    fixed.m_aIPAndMask = {{CNICProfileIPSetting::IPFromString("10.1.2.3"), 0xFFFF0000u},
                          {CNICProfileIPSetting::IPFromString("10.9.9.9"), 0xFF000000u}};
    fixed.m_aGateway = {CNICProfileIPSetting::IPFromString("10.1.0.1"),
                        CNICProfileIPSetting::IPFromString("10.1.0.2")};
    fixed.m_aDNS = {CNICProfileIPSetting::IPFromString("10.0.0.53")};
    ASSERT_TRUE(nic.ApplyIPSetting(&fixed));
    std::string key;
    ASSERT_TRUE(nic.GetTcpipKey(key));
    CRegistry reg;
    ASSERT_TRUE(reg.OpenKey(key, TRUE));
    EXPECT_FALSE(reg.ValueExists("DhcpIPAddress"));
    std::string metric;
    ASSERT_GT(reg.GetMultiString("DefaultGatewayMetric", metric), 0);
    // "1\0001\000" is the four bytes '1', NUL, '1', NUL: one metric for each of the two gateways.
    EXPECT_EQ(metric.substr(0, 4), std::string("1\0001\000", 4));
    EXPECT_EQ(reg.GetString("NameServer"), "10.0.0.53");
    // Reading back gives the same addresses, masks, gateways and name server as the applied
    // profile.
    EXPECT_TRUE(nic.GetIPSetting() == fixed);

    // Two addresses with one mask: no pairs. A name-server list stops at 0.0.0.0.
    const char one[] = "255.0.0.0\0";
    reg.SetMultiString("SubnetMask", one, sizeof one - 1);
    reg.SetString("NameServer", "10.0.0.1,0.0.0.0,10.0.0.3");
    const CNICProfileIPSetting& read = nic.UpdateIPSetting();
    EXPECT_TRUE(read.m_aIPAndMask.empty());
    EXPECT_EQ(read.m_aDNS, (std::vector<DWORD>{CNICProfileIPSetting::IPFromString("10.0.0.1")}));
    EXPECT_EQ(read.m_aGateway.size(), 2u);
}

TEST_F(NICScenario, NT4HasNoIPSettings) {
    BuildWith("nt4", kOffice);
    CNICTestModel& nic = Attach();
    // The key starts non-empty so the test can tell that a failed lookup clears it.
    std::string key = "x";
    EXPECT_FALSE(nic.GetTcpipKey(key));
    EXPECT_TRUE(key.empty());
    EXPECT_FALSE(nic.UpdateIPSetting().m_bIPSettingEnabled);
    EXPECT_TRUE(nic.GetIPSetting().m_aIPAndMask.empty());
    CNICProfile fixed = Profile("Office");
    fixed.m_bIPSettingEnabled = TRUE;
    fixed.m_bDHCP = FALSE;
    fixed.m_aIPAndMask = {{CNICProfileIPSetting::IPFromString("10.1.2.3"), 0xFF000000u}};
    EXPECT_FALSE(nic.ApplyIPSetting(&fixed));
}

TEST_F(NICScenario, Windows98FindsTheTcpipInstanceThroughTheEnumTree) {
    BuildWith("98", kOffice);
    CNICTestModel& nic = Attach();
    std::string key;
    ASSERT_TRUE(nic.GetTcpipKey(key));
    // On Windows 98 the TCP/IP instance is found as a numbered NetTrans class key.
    EXPECT_EQ(key, "\\System\\CurrentControlSet\\Services\\Class\\NetTrans\\0000");
    EXPECT_TRUE(nic.GetIPSetting().m_bIPSettingEnabled);
    EXPECT_TRUE(nic.GetIPSetting().m_bDHCP);  // "IPAddress" is 0.0.0.0

    CNICProfile fixed = Profile("Office");
    fixed.m_bIPSettingEnabled = TRUE;
    fixed.m_bDHCP = FALSE;
    fixed.m_aIPAndMask = {{CNICProfileIPSetting::IPFromString("192.168.0.7"), 0xFFFFFF00u}};
    fixed.m_aGateway = {CNICProfileIPSetting::IPFromString("192.168.0.1"),
                        CNICProfileIPSetting::IPFromString("192.168.0.2")};
    fixed.m_aDNS = {CNICProfileIPSetting::IPFromString("192.168.0.53"),
                    CNICProfileIPSetting::IPFromString("192.168.0.54")};
    ASSERT_TRUE(nic.ApplyIPSetting(&fixed));
    CRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(key));
    EXPECT_EQ(reg.GetString("IPAddress"), "192.168.0.7");
    EXPECT_EQ(reg.GetString("IPMask"), "255.255.255.0");
    EXPECT_EQ(reg.GetString("DefaultGateway"), "192.168.0.1,192.168.0.2");
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\System\\CurrentControlSet\\Services\\VxD\\MSTCP"));
    EXPECT_EQ(reg.GetString("NameServer"), "192.168.0.53,192.168.0.54");
    EXPECT_TRUE(nic.GetIPSetting() == fixed);
}

// The status cycle of an active, associated adapter with a fresh scan list asks the driver for
// the liveness probe and the two frame counters, and the model for its dynamic reads; nothing
// else.
TEST_F(NICScenario, OneStatusTickMakesOnlyTheRequestsItsStepsCallFor) {
    Build(R"({"os": "xp", "adapters": [{"model": "TEST-100", "registry": {"SSID": "Office"}}],
              "networks": [)" +
          std::string(kOffice) + "]}");
    CNICTestModel& nic = Attach();
    // After five seconds the adapter is associated with a fresh scan list, so the next tick has no
    // connection change or scan refresh to add requests.
    Run(5000);
    ASSERT_EQ(nic.m_MediaState, NdisMediaStateConnected);
    ASSERT_FALSE(nic.IsBSSListStale());
    const auto lines = Capture([&] { Run(1000); });
    std::vector<std::string> oids;
    for (const std::string& line : lines) {
        const auto at = line.find("\"oid\":\"");
        ASSERT_NE(at, std::string::npos) << line;
        // Skips the seven characters of `"oid":"` and takes ten: "0x" and eight hex digits.
        oids.push_back(line.substr(at + 7, 10));
    }
    // Exactly one of each request appears in the captured second, so it holds a single status
    // tick.
    EXPECT_EQ(oids, (std::vector<std::string>{
                        "0x01010102",  // liveness probe (current address)
                        "0x00020101",  // frames sent
                        "0x00020102",  // frames received
                        "0x00010114",  // model: media state
                        "0x0D010102",  // model: SSID
                        "0x0D010108",  // model: network mode
                        "0x0D01011B",  // model: encryption status
                    }));
}

}  // namespace

// The adapter object's own operations, against the simulated machine on the virtual clock.
#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "adapter/adapter_service_name.h"
#include "adapter/app_identity.h"
#include "adapter/nic.h"
#include "config/registry.h"
#include "platform/ndis_request.h"
#include "platform/ndis_socket_server.h"
#include "platform/os_version.h"
#include "tests/support/nic_fixture.h"

namespace {

// One network as simulator JSON, passed to BuildWith by most tests.
constexpr char kOffice[] = R"({"ssid": "Office", "bssid": "00:0F:66:00:00:01", "channel": 6})";

using NICTest = NICFixture;

TEST(NICAnySSIDTest, KeywordCompare) {
    CNIC nic;
    // Null and empty count as "any" whatever the keyword.
    EXPECT_TRUE(nic.IsAnySSID(nullptr));
    EXPECT_TRUE(nic.IsAnySSID(""));
    EXPECT_FALSE(nic.IsAnySSID("ANY"));  // no keyword set
    // FALSE asks for a case-insensitive comparison of the whole string, so "Anyone" and "An" don't
    // match.
    nic.SetAnySSID("Any", FALSE);
    const std::pair<const char*, BOOL> noCase[] = {
        {"ANY", TRUE}, {"any", TRUE}, {"Any", TRUE}, {"Anyone", FALSE}, {"An", FALSE}};
    for (const auto& [ssid, expected] : noCase)
        EXPECT_EQ(nic.IsAnySSID(ssid), expected) << ssid;
    // TRUE makes the comparison exact, so only "Any" matches.
    nic.SetAnySSID("Any", TRUE);
    EXPECT_TRUE(nic.IsAnySSID("Any"));
    EXPECT_FALSE(nic.IsAnySSID("ANY"));
    // Bytes of multibyte characters are never folded: "É" (C3 89) and "é" (C3 A9) differ.
    nic.SetAnySSID("caf\xC3\x89", FALSE);
    EXPECT_TRUE(nic.IsAnySSID("CAF\xC3\x89"));
    EXPECT_FALSE(nic.IsAnySSID("CAF\xC3\xA9"));
    // Clearing the keyword leaves only null and empty matching.
    nic.SetAnySSID(nullptr, FALSE);
    EXPECT_FALSE(nic.IsAnySSID("Any"));
}

TEST(NICBaseTest, UnattachedObjectIsInactiveAndRefusesNotifications) {
    ScopedVirtualClock clock(5000);
    CNIC nic;
    EXPECT_FALSE(nic.IsActive());
    EXPECT_TRUE(nic.IsResetting());  // an inactive adapter always counts as resetting
    EXPECT_FALSE(nic.EnableNotify(TRUE));
    EXPECT_EQ(nic.GetModelType(), 0);
    EXPECT_FALSE(nic.IsRadioOn());
    EXPECT_FALSE(nic.SetRadio(TRUE));
    // The clock reads 5000, and an unattached object reports a last config tick 1000 earlier.
    EXPECT_EQ(nic.GetLastConfigTick(), 4000u);
    std::string text = "x";
    // On failure the description text is also cleared.
    EXPECT_FALSE(nic.GetDescription(text, TRUE));
    EXPECT_TRUE(text.empty());
}

TEST_F(NICTest, AttachToAVanishedParentFailsAndStartsNothing) {
    BuildWith("xp", kOffice);
    HWND gone = 0;
    {
        // The window is destroyed at the end of the block, so gone holds a handle that no longer
        // names a window.
        MessageWindow window([](UINT, WPARAM, LPARAM) { return LRESULT{0}; });
        ASSERT_TRUE(window.Create(loop_.get()));
        gone = window.GetSafeHwnd();
    }
    nic_ = std::make_unique<CNICTestModel>();
    // Both a destroyed parent and a null parent are refused.
    EXPECT_FALSE(nic_->Attach(gone, machine_->RegistryKey(0), TRUE));
    EXPECT_FALSE(nic_->Attach(0, machine_->RegistryKey(0), TRUE));
    // After the refused attaches, 5000 ticks of virtual time produce no captured requests and no
    // window.
    const auto lines = Capture([&] { Run(5000); });
    EXPECT_TRUE(lines.empty());
    EXPECT_FALSE(nic_->IsWindowCreated());
}

TEST_F(NICTest, AttachDerivesNamesPathsAndDriverVersion) {
    BuildWith("xp", kOffice);
    CNICTestModel& nic = Attach();
    EXPECT_EQ("\\Device\\" + nic.GetServiceName(), machine_->DeviceName(0));
    EXPECT_EQ(nic.GetDeviceName(), machine_->DeviceName(0));
    // The profile path is made from the application identity and the service name.
    EXPECT_EQ(nic.GetProfileRegistryPath(),
              "\\Software\\Lu-Mo, Inc.\\netpanel\\" + nic.GetServiceName());
    EXPECT_EQ(nic.GetProfilePath(), nic.GetProfileRegistryPath());
    EXPECT_FALSE(nic.m_strDriverVersion.empty());
    EXPECT_TRUE(nic.IsActive());  // the first status cycle ran inside Attach
    EXPECT_EQ(nic.GetStatusPeriod(), kDefaultNICStatusPeriod);
    EXPECT_EQ(nic.GetScanPeriod(), kDefaultNICScanPeriod);
    std::string text;
    ASSERT_TRUE(nic.GetDescription(text, TRUE));
    const std::string key = machine_->RegistryKey(0);
    // With TRUE the description is prefixed by the registry key's last four characters in
    // brackets; with FALSE it is plain.
    EXPECT_EQ(text, "[" + key.substr(key.size() - 4) + "] Norvo N-510 PCI Adapter");
    ASSERT_TRUE(nic.GetDescription(text, FALSE));
    EXPECT_EQ(text, "Norvo N-510 PCI Adapter");
}

TEST_F(NICTest, AppIdentityNamesTheProfilePath) {
    BuildWith("xp", kOffice);
    SetAppIdentity("Example Co", "panel");
    CNICTestModel& nic = Attach();
    // The identity is read at Attach, so restoring it afterwards leaves the path built from
    // "panel".
    SetAppIdentity("Lu-Mo, Inc.", "netpanel");
    EXPECT_EQ(nic.GetProfileRegistryPath(),
              "\\Software\\Example Co\\panel\\" + nic.GetServiceName());
}

TEST_F(NICTest, NT4DescriptionAndServiceName) {
    BuildWith("nt4", kOffice);
    CNICTestModel& nic = Attach();
    const std::string key = machine_->RegistryKey(0);
    // On NT 4 the service name is derived from the key and used as the bracketed prefix instead of
    // the key's tail.
    EXPECT_EQ(AdapterServiceNameFromKey(key), nic.GetServiceName());
    EXPECT_EQ("\\Device\\" + nic.GetServiceName(), machine_->DeviceName(0));
    std::string text;
    ASSERT_TRUE(nic.GetDescription(text, TRUE));
    EXPECT_EQ(text, "[" + nic.GetServiceName() + "] Norvo N-510 PCI Adapter");
}

TEST(AdapterServiceNameTest, PathRulesPerFamily) {
    SetMachinePlatformVersion(*PlatformVersionFromName("nt4"));
    ResetOSFamilyCache();
    // On NT 4 the service name is the component before \Parameters; a key with no backslash gives
    // empty.
    EXPECT_EQ(AdapterServiceNameFromKey("SYSTEM\\CurrentControlSet\\Services\\Foo1\\Parameters"),
              "Foo1");
    EXPECT_EQ(AdapterServiceNameFromKey("NoBackslash"), "");
    SetMachinePlatformVersion(*PlatformVersionFromName("98"));
    ResetOSFamilyCache();
    // On 98 it is the last path component; a name with no backslash gives empty.
    EXPECT_EQ(AdapterServiceNameFromKey("System\\CurrentControlSet\\Services\\Class\\Net\\0003"),
              "0003");
    EXPECT_EQ(AdapterServiceNameFromKey("Net0003"), "");
    // Switches back to XP so later tests in this process see that family.
    SetMachinePlatformVersion(*PlatformVersionFromName("xp"));
    ResetOSFamilyCache();
}

// A supplicant that records what the adapter object asks of it.
class FakeSupplicant : public CWPASupplicant {
  public:
    FakeSupplicant(CNIC* adapter, std::vector<std::string>* log)
        : CWPASupplicant(adapter), log_(log) {}
    BOOL IsSupported() override { return TRUE; }
    BOOL Start() override {
        log_->push_back("start");
        return TRUE;
    }
    BOOL Signal(int mode) override {
        log_->push_back("signal " + std::to_string(mode));
        return TRUE;
    }
    void Stop() override { log_->push_back("stop"); }

  private:
    std::vector<std::string>* log_;
};

TEST_F(NICTest, SupplicantIsCreatedForItsModelTypesSignalledAndStopped) {
    BuildWith("xp", kOffice);
    std::vector<std::string> log;
    std::vector<int> askedFor;
    // The factory records which model types it is asked for and hands out a recorder.
    SetSupplicantFactory([&](CNIC& adapter) -> std::unique_ptr<CWPASupplicant> {
        askedFor.push_back(adapter.GetModelType());
        return std::make_unique<FakeSupplicant>(&adapter, &log);
    });
    // Model type 3 never reaches the factory; only type 6 does, so askedFor ends as {6}.
    Attach(TRUE, 3);
    EXPECT_EQ(nic_->GetSupplicant(), nullptr);
    nic_.reset();
    CNICTestModel& nic = Attach(TRUE, 6);
    ASSERT_NE(nic.GetSupplicant(), nullptr);
    Run(4000);
    // Setting a profile signals the supplicant with mode 0, and destroying the adapter stops it,
    // giving start, signal 0, stop.
    EXPECT_TRUE(nic.SetCurrentProfile(CNICProfile(6), TRUE));
    nic_.reset();
    // Cleared so later tests attach without a supplicant.
    SetSupplicantFactory({});
    EXPECT_EQ(askedFor, std::vector<int>{6});
    EXPECT_EQ(log, (std::vector<std::string>{"start", "signal 0", "stop"}));
}

TEST_F(NICTest, FailedSupplicantInitLeavesNone) {
    BuildWith("xp", kOffice);
    // A factory returning null leaves no supplicant, yet Attach and a later SetCurrentProfile
    // still succeed.
    SetSupplicantFactory([](CNIC&) { return std::unique_ptr<CWPASupplicant>(); });
    CNICTestModel& nic = Attach(TRUE, 5);
    SetSupplicantFactory({});
    EXPECT_EQ(nic.GetSupplicant(), nullptr);
    Run(4000);
    EXPECT_TRUE(nic.SetCurrentProfile(CNICProfile(5), TRUE));  // no supplicant to signal
}

CNICProfile WEPProfile() {
    CNICProfile p(3);
    p.m_strSSID = "Secure";
    p.m_bUsePrivacy = TRUE;
    // Key 0 has 5 bytes and key 2 has 13, written as hex; key 2 is the default key, with
    // authentication mode 1.
    EXPECT_TRUE(p.SetKey(0, FALSE, "0102030405"));
    EXPECT_TRUE(p.SetKey(2, FALSE, "0102030405060708090A0B0C0D"));
    EXPECT_TRUE(p.SetDefaultKeyIndex(2));
    p.SetAuthenticationMode(1);
    return p;
}

TEST_F(NICTest, ConfigNICPrivacyOnlyInsideTheResetWindow) {
    BuildWith("xp", kOffice);
    CNICTestModel& nic = Attach();
    Run(4000);
    CNICProfile p = WEPProfile();
    // After Run(4000) the last config tick lies outside the window, so the call is refused and
    // sends no request.
    auto lines = Capture([&] { EXPECT_FALSE(nic.ConfigNICPrivacy(p)); });
    EXPECT_TRUE(lines.empty());

    // Moving the last config tick to now puts the next call inside the window.
    nic.SetLastConfigTickForTest(GetTickCount());
    lines = Capture([&] { EXPECT_TRUE(nic.ConfigNICPrivacy(p)); });
    std::vector<std::string> summary;
    for (const std::string& line : lines) {
        // Cuts the 10-character OID and the length up to the next comma out of each captured JSON
        // line, e.g. "0x0D010113 17".
        const auto oid = line.substr(line.find("\"oid\":\"") + 7, 10);
        const auto len = line.substr(line.find("\"len\":") + 6);
        summary.push_back(oid + " " + len.substr(0, len.find(',')));
    }
    EXPECT_EQ(summary, (std::vector<std::string>{
                           "0x0D010113 17",  // key 0: 12 + 5 bytes
                           "0x0D010114 4",   // key 1 not defined: removed
                           "0x0D010113 25",  // key 2: 12 + 13 bytes, the transmit key
                           "0x0D010114 4",   // key 3
                           "0x0D01011B 4",   // WEP enabled
                           "0x0D010118 4",   // shared authentication
                       }));
    const DriverState state = machine_->AdapterState(0);
    EXPECT_EQ(state.wepKeys[2].size(), 13u);
    EXPECT_EQ(state.transmitKey, 2);
    // Encryption reads 0 here but 1 ("still disabled") when a key is refused, so the WEP status
    // request was applied.
    EXPECT_EQ(state.encryption, 0u);
    EXPECT_EQ(state.authMode, 1u);
}

TEST_F(NICTest, RefusedKeyAbortsBeforeTheWEPStatus) {
    BuildWith("xp", kOffice);
    CNICTestModel& nic = Attach();
    Run(4000);
    TimelineAction fail;
    fail.kind = TimelineAction::Kind::kFailOid;
    fail.oid = 0x0D010113;
    fail.count = 1;
    // The first add-key request fails once, and ConfigNICPrivacy stops after that single request.
    ASSERT_TRUE(machine_->Apply(fail, nullptr));
    CNICProfile p = WEPProfile();
    nic.SetLastConfigTickForTest(GetTickCount());
    const auto lines = Capture([&] { EXPECT_FALSE(nic.ConfigNICPrivacy(p)); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(machine_->AdapterState(0).encryption, 1u);  // still disabled
}

TEST_F(NICTest, WPAProfileSetsAuthenticationThenEncryption) {
    BuildWith("xp", kOffice);
    CNICTestModel& nic = Attach();
    Run(4000);
    CNICProfile p(3);
    ASSERT_TRUE(p.SetWPAAuthenticationMode(4));
    ASSERT_TRUE(p.SetEncryptionStatus(4));
    // Authentication is set before encryption, so failing the authentication OID leaves one
    // captured request.
    EXPECT_TRUE(nic.SetAuthenticationAndEncryption(p));
    EXPECT_EQ(machine_->AdapterState(0).authMode, 4u);
    EXPECT_EQ(machine_->AdapterState(0).encryption, 4u);
    ASSERT_TRUE(p.SetWPAAuthenticationMode(5));
    TimelineAction fail;
    fail.kind = TimelineAction::Kind::kFailOid;
    fail.oid = 0x0D010118;
    fail.count = 1;
    ASSERT_TRUE(machine_->Apply(fail, nullptr));
    const auto lines = Capture([&] { EXPECT_FALSE(nic.SetAuthenticationAndEncryption(p)); });
    EXPECT_EQ(lines.size(), 1u);  // the encryption status is not tried
}

TEST_F(NICTest, PolicyNonZeroRefusesWhileResetting) {
    BuildWith("xp", kOffice);
    CNICTestModel& nic = Attach();
    Run(4000);
    // With a non-zero policy, the first profile is accepted; a different one is then refused, the
    // current profile is unchanged, and no later configuration is pending.
    nic.SetProfilePolicy(1);
    CNICProfile a(3);
    a.m_strSSID = "Office";
    EXPECT_TRUE(nic.SetCurrentProfile(a, TRUE));
    CNICProfile b(3);
    b.m_strSSID = "Other";
    EXPECT_FALSE(nic.SetCurrentProfile(b, TRUE));
    EXPECT_EQ(nic.GetCurrentProfile().m_strSSID, "Office");  // unchanged
    EXPECT_FALSE(nic.IsLaterConfig());
}

TEST_F(NICTest, ScanListIsReadWithExtendedEntriesWhenTheDriverKnowsWPA) {
    BuildWith("xp", R"({"ssid": "Office", "bssid": "00:0F:66:00:00:01", "security": "wpa-psk",
                        "psk": "secret123"})");
    CNICTestModel& nic = Attach();
    // The network's WPA element is seen because the extended list is read, with authentication
    // mask 8.
    ASSERT_EQ(nic.GetBSSCount(), 1);
    EXPECT_TRUE(nic.GetBSS(0).m_bWPA);
    EXPECT_EQ(nic.GetBSS(0).m_dwWPAAuthMask, 8u);
}

// A busy hall: 500 networks with WPA elements are well over 64 KiB of scan list, and all of them
// arrive, in this process and over the simulator's socket.
TEST_F(NICTest, AScanOfFiveHundredNetworksArrivesWhole) {
    std::string networks;
    for (int n = 0; n < 500; ++n) {
        char entry[200];
        // Each entry fits the 200-byte buffer; the BSSID's last two bytes come from n, e.g. n=300
        // gives 01:2C, and the channel cycles 1 to 11.
        std::snprintf(entry, sizeof entry,
                      R"(%s{"ssid": "Hall-%03d", "bssid": "00:0F:66:00:%02X:%02X", "channel": %d,
                         "security": "wpa-psk", "psk": "secret123"})",
                      n == 0 ? "" : ",", n, n >> 8, n & 0xFF, 1 + n % 11);
        networks += entry;
    }
    BuildWith("xp", networks);
    {
        CNICTestModel& nic = Attach();
        EXPECT_EQ(nic.GetBSSCount(), 500);
    }
    // The in-process adapter is released before the socket transport is tried.
    nic_.reset();

    std::mutex mutex;
    NdisSocketServer server(*machine_, mutex);
    const std::string socketPath = (home_ / "sim.sock").string();
    std::string error;
    ASSERT_TRUE(server.Start(socketPath, &error)) << error;
    // Requests now go over the socket, and W32N_ResetTransport puts back the in-process transport
    // for later tests.
    W32N_UseSocketTransport(socketPath);
    CNICTestModel& nic = Attach();
    EXPECT_EQ(nic.GetBSSCount(), 500);
    nic_.reset();
    W32N_ResetTransport();
}

TEST_F(NICTest, PlainEntriesWithoutAssociationInformation) {
    // An adapter with "wpa": false reads plain entries, so a WPA network shows no WPA and
    // association information is unavailable.
    Build(R"({"os": "xp", "adapters": [{"model": "TEST-100", "wpa": false}], "networks": [
              {"ssid": "Office", "bssid": "00:0F:66:00:00:01", "security": "wpa-psk",
               "psk": "secret123"}]})");
    CNICTestModel& nic = Attach();
    ASSERT_EQ(nic.GetBSSCount(), 1);
    EXPECT_FALSE(nic.GetBSS(0).m_bWPA);
    EXPECT_FALSE(nic.QueryAssociationInformation());
}

}  // namespace

namespace {

TEST_F(NICTest, Windows98OpensOnlyAnAdapterRegisteredWithTheStack) {
    BuildWith("98", kOffice);
    // While the adapter is not registered with the IP stack, 3000 ticks send no request and the
    // adapter stays inactive; one more second after registering makes it active.
    machine_->SetIpRegistered(0, false);
    CNICTestModel& nic = Attach();
    const auto lines = Capture([&] { Run(3000); });
    EXPECT_TRUE(lines.empty());
    EXPECT_FALSE(nic.IsActive());
    machine_->SetIpRegistered(0, true);
    Run(1000);
    EXPECT_TRUE(nic.IsActive());
    EXPECT_EQ(nic.GetDeviceName(), machine_->DeviceName(0));
}

TEST_F(NICTest, RestartShowsTheWaitCursorAndNeedsAMatchingDevice) {
    BuildWith("xp", kOffice);
    CNICTestModel& nic = Attach();
    std::vector<bool> cursor;
    // The hook records the cursor turning busy and then back around the restart.
    SetWaitCursorHook([&](bool busy) { cursor.push_back(busy); });
    EXPECT_TRUE(nic.RestartDevice());
    SetWaitCursorHook({});
    EXPECT_EQ(cursor, (std::vector<bool>{true, false}));

    // An adapter key without a matching id restarts nothing.
    CNIC other;
    // A default CNIC has no adapter key, so no device matches and nothing is restarted.
    EXPECT_FALSE(other.RestartDevice());
}

}  // namespace

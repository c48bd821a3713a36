// An RM-415B adapter object against the simulated machine, on the virtual clock: the device record
// read, changed and written back whole, the vendor scan, a WEP profile joined, radio switching
// through the query-set, and unplug/plug with the driver starting from the parameters written.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "config/registry.h"
#include "models/rm415b/nic_rm415b.h"
#include "sim/rm415b/rm415b_emulator.h"
#include "tests/scenarios/rm_capture.h"
#include "tests/support/nic_fixture.h"

namespace {

// BSSIDs of the "Secure" and "Open" entries of kNetworks, kept as raw bytes so they compare
// directly with m_aucBSSID and serve as FindBSS keys.
constexpr BYTE kSecureBssid[] = {0x00, 0x0F, 0x66, 0x00, 0x00, 0x02};
constexpr BYTE kOpenBssid[] = {0x00, 0x0F, 0x66, 0x00, 0x00, 0x01};

// Three access points. "Far" is on channel 13, which lies outside the default domain 0x10
// (channels 1-11), so a scan lists only the other two. "Secure" requires shared-key WEP with the
// key at index 0, which is what WEPProfile sets.
constexpr char kNetworks[] = R"(
    {"ssid": "Open", "bssid": "00:0F:66:00:00:01", "channel": 6, "band": "b", "rssi": -50},
    {"ssid": "Secure", "bssid": "00:0F:66:00:00:02", "channel": 11, "band": "b", "rssi": -60,
     "security": "wep", "wep_auth": "shared", "wep_keys": ["0102030405"], "wep_key_index": 0},
    {"ssid": "Far", "bssid": "00:0F:66:00:00:03", "channel": 13, "band": "b", "rssi": -70})";

// Matches the "Secure" entry: ten hex digits put a 40-bit key at index 0, and authentication mode
// 1 selects shared key. If the profile refuses any of these values, the EXPECTs fail the calling
// test.
CNICProfile WEPProfile() {
    CNICProfile p(kModelTypeRM415B);
    p.m_strProfileName = "Secure";
    p.m_strSSID = "Secure";
    p.m_ucTXRate = 0;  // automatic
    p.m_bUsePrivacy = TRUE;
    EXPECT_TRUE(p.SetKey(0, FALSE, "0102030405"));
    EXPECT_TRUE(p.SetDefaultKeyIndex(0));
    EXPECT_TRUE(p.SetAuthenticationMode(1));  // shared key
    return p;
}

class RM415BScenario : public NICFixture {
  protected:
    // The adapter object is destroyed before NICFixture::TearDown runs, so it never outlives the
    // fixture state it was attached with.
    void TearDown() override {
        rm_.reset();
        NICFixture::TearDown();
    }

    // adapterExtra is pasted inside the adapter object right after firmware_version, so it must
    // begin with a comma. A non-empty timeline becomes the machine's "timeline" array. After
    // Attach, 3000 ms of virtual time let the adapter finish its start-up reads before IsActive is
    // checked.
    CNICRM415B& Start(const std::string& adapterExtra = "", const std::string& timeline = "") {
        Build(R"({"os": "xp", "adapters": [{"model": "RM-415B", "mac": "00:0B:6B:41:5B:01",
                  "firmware_version": "1.2.3.4")" +
              adapterExtra + R"(}], "networks": [)" + kNetworks + "]" +
              (timeline.empty() ? "" : R"(, "timeline": )" + timeline) + "}");
        rm_ = std::make_unique<CNICRM415B>();
        EXPECT_TRUE(rm_->Attach(listener_->GetSafeHwnd(), machine_->RegistryKey(0), TRUE));
        Run(3000);
        EXPECT_TRUE(rm_->IsActive());
        return *rm_;
    }

    // Reads the value straight from the adapter's driver key, where the driver starts from, rather
    // than from the adapter object.
    std::string DriverValue(const std::string& name) {
        CRegistry reg;
        EXPECT_TRUE(reg.OpenKeyReadOnly("\\" + machine_->RegistryKey(0)));
        return reg.GetString(name);
    }

    // The media state alone would also hold while joined to a different network, so the SSID is
    // compared too.
    bool ConnectedTo(const std::string& ssid) const {
        return rm_->m_MediaState == NdisMediaStateConnected && rm_->m_strSSID == ssid;
    }

    std::unique_ptr<CNICRM415B> rm_;
};

TEST_F(RM415BScenario, StaticPropertiesFromTheVendorRecords) {
    CNICRM415B& nic = Start();
    EXPECT_EQ(nic.m_strFirmwareVersion, "1.2.3.4");
    EXPECT_EQ(nic.m_wRegulatoryDomain, 0x10);
    EXPECT_EQ(nic.m_aSupportedChannel, (std::vector<BYTE>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(nic.m_auchSupportedRate, (std::vector<BYTE>{2, 4, 11, 22}));
    EXPECT_EQ(nic.m_aSupportedKeyLength, (std::vector<DWORD>{40, 104}));
    EXPECT_FALSE(nic.m_strDriverText.empty());  // the driver file's date
}

TEST_F(RM415BScenario, Domain0x40GivesTheSingleChannel14) {
    // 64 is 0x40.
    CNICRM415B& nic = Start(R"(, "regulatory_domain": 64)");
    EXPECT_EQ(nic.m_wRegulatoryDomain, 0x40);
    EXPECT_EQ(nic.m_aSupportedChannel, std::vector<BYTE>{14});
}

TEST_F(RM415BScenario, WEPProfileWritesTheRecordBackWholeAndJoins) {
    CNICRM415B& nic = Start();
    EXPECT_NE(nic.m_MediaState, NdisMediaStateConnected);
    // Capture collects only the simulator request lines written during the call, so requests from
    // start-up are not counted.
    const auto lines = Capture([&] { EXPECT_TRUE(nic.SetCurrentProfile(WEPProfile(), TRUE)); });
    const auto sets = RequestsFor(lines, "0xff000002");
    // The record may be queried several times, but it is set exactly once, whole.
    ASSERT_EQ(std::count_if(sets.begin(), sets.end(), [](const auto& r) { return r.set; }), 1);
    const auto record = std::find_if(sets.begin(), sets.end(), [](const auto& r) { return r.set; });
    ASSERT_EQ(record->in.size(), 55u);
    EXPECT_TRUE(record->ok);  // the driver refuses a record whose own bytes changed
    EXPECT_EQ(std::string(record->in.begin() + 2, record->in.begin() + 8), "Secure");
    EXPECT_EQ(record->in[34], 6);
    EXPECT_EQ(record->in[0], 1);   // infrastructure
    EXPECT_EQ(record->in[35], 4);  // TXRate 0: automatic
    EXPECT_TRUE(std::equal(rm415b::kReserved.begin(), rm415b::kReserved.end(),
                           record->in.begin() + rm415b::kReservedAt));
    // The driver key stores rate code 4 for automatic. LoadCurrentProfile below maps it back to 0.
    EXPECT_EQ(DriverValue("Rate"), "4");
    EXPECT_EQ(DriverValue("ESSID"), "Secure");
    EXPECT_EQ(DriverValue("WEP_KEY_1"), "0102030405");
    EXPECT_EQ(DriverValue("EncryptionLevel"), "1");
    EXPECT_EQ(DriverValue("AuthenticationType"), "1");

    // Three seconds of virtual time for the driver to join with the new record.
    Run(3000);
    ASSERT_TRUE(ConnectedTo("Secure"));
    EXPECT_TRUE(std::equal(nic.m_aucBSSID.begin(), nic.m_aucBSSID.end(), kSecureBssid));
    EXPECT_EQ(nic.m_ucCurrentChannel, 11);
    EXPECT_EQ(nic.m_ucCurrentTxRate, 22);  // rate code 4 reports 11 Mb/s
    EXPECT_EQ(nic.m_ucSignal, rm415b::PercentOfRssi(-60));
    // Link quality is nine tenths of the signal percentage.
    EXPECT_EQ(nic.m_ucLinkQuality, rm415b::PercentOfRssi(-60) * 9 / 10);
    EXPECT_TRUE(nic.m_bPrivacyOn);
    EXPECT_EQ(nic.m_dwAuthenticationMode, 1u);

    CNICProfile loaded(kModelTypeRM415B);
    ASSERT_TRUE(nic.LoadCurrentProfile(&loaded));
    EXPECT_EQ(loaded.m_strSSID, "Secure");
    EXPECT_EQ(loaded.m_ucTXRate, 0);  // "Rate" 4 reads back as automatic
    EXPECT_TRUE(loaded.m_bUsePrivacy);
    EXPECT_EQ(loaded.GetDefaultKeyIndex(), 0);
    EXPECT_EQ(loaded.GetAuthenticationMode(), 1);
}

TEST_F(RM415BScenario, VendorScanListsEachEntryInDBm) {
    CNICRM415B& nic = Start();
    ASSERT_TRUE(nic.ScanBSS());
    // Still scanning: state 1 answers FALSE and the results are not read.
    const auto early = Capture([&] { EXPECT_FALSE(nic.UpdateAvailableBSS()); });
    EXPECT_EQ(RequestsFor(early, "0xff010006").size(), 1u);
    EXPECT_TRUE(RequestsFor(early, "0xff010005").empty());

    // Two seconds of virtual time let the scan finish, so the next call reads the results.
    Run(2000);
    ASSERT_TRUE(nic.UpdateAvailableBSS());
    // Channel 13 lies outside the adapter's domain (0x10: channels 1-11): the radio never hears it.
    ASSERT_EQ(nic.GetBSSCount(), 2);
    const int open = nic.FindBSS(kOpenBssid);
    const int secure = nic.FindBSS(kSecureBssid);
    ASSERT_GE(open, 0);
    ASSERT_GE(secure, 0);
    const CNICBSSDescription& o = nic.GetBSS(open);
    // The scan list keeps a percentage. It is turned back into dBm as percent × 190 / 100 − 200.
    EXPECT_EQ(o.Rssi, rm415b::PercentOfRssi(-50) * 190 / 100 - 200);
    // DSConfig is in kHz: channel 6 is 2437 MHz, and channel 11 below is 2462 MHz.
    EXPECT_EQ(o.Configuration.DSConfig, 2437000u);
    EXPECT_EQ(o.Privacy, 0u);
    EXPECT_EQ(o.InfrastructureMode, 1u);
    EXPECT_EQ(nic.GetBSS(secure).Privacy, 1u);
    EXPECT_EQ(nic.GetBSS(secure).Configuration.DSConfig, 2462000u);
}

TEST_F(RM415BScenario, RadioOffAndOnThroughTheQuerySet) {
    CNICRM415B& nic = Start();
    // Same join as in the WEP test, done here without capturing.
    nic.SetCurrentProfile(WEPProfile(), TRUE);
    Run(3000);
    ASSERT_TRUE(ConnectedTo("Secure"));
    ASSERT_TRUE(nic.IsRadioOn());  // asking does not switch it

    const auto lines = Capture([&] { EXPECT_TRUE(nic.SetRadio(FALSE)); });
    const auto radio = RequestsFor(lines, "0xff000017");
    ASSERT_EQ(radio.size(), 1u);
    EXPECT_FALSE(radio[0].set);  // a query whose buffer carries the value
    Run(3000);
    EXPECT_FALSE(nic.IsRadioOn());
    EXPECT_NE(nic.m_MediaState, NdisMediaStateConnected);

    EXPECT_TRUE(nic.SetRadio(TRUE));
    Run(3000);
    EXPECT_TRUE(nic.IsRadioOn());
    EXPECT_TRUE(ConnectedTo("Secure"));
}

TEST_F(RM415BScenario, UnplugAndPlugStartsFromTheWrittenParameters) {
    // Clock trace: Start ends at 3000 ms, and 5000 more reach 8000 with the link up. Another 6000
    // reach 14000, past the unplug at 12000. The last 6000 reach the plug at 20000.
    CNICRM415B& nic = Start("", R"([{"at_ms": 12000, "unplug": 0}, {"at_ms": 20000, "plug": 0}])");
    nic.SetCurrentProfile(WEPProfile(), TRUE);
    Run(5000);
    ASSERT_TRUE(ConnectedTo("Secure"));
    Run(6000);
    EXPECT_FALSE(nic.IsActive());
    Run(6000);
    EXPECT_TRUE(nic.IsActive());
    EXPECT_TRUE(ConnectedTo("Secure"));
}

// A record the driver did not hand out is never sent: zeros would overwrite the driver's own
// bytes. The configuration is retried, and then succeeds.
TEST_F(RM415BScenario, UnreadableRecordIsNotOverwrittenWithZeros) {
    CNICRM415B& nic = Start();
    // A one-shot failure of the configuration request on adapter 0, armed just before
    // SetCurrentProfile. Only the first attempt meets it.
    TimelineAction fail;
    fail.kind = TimelineAction::Kind::kFailOid;
    fail.adapter = 0;
    fail.oid = rm415b::OID_CONFIGURATION;
    fail.count = 1;
    std::string error;
    ASSERT_TRUE(machine_->Apply(fail, &error)) << error;
    const auto lines = Capture([&] { nic.SetCurrentProfile(WEPProfile(), TRUE); });
    const auto requests = RequestsFor(lines, "0xff000002");
    EXPECT_TRUE(
        std::none_of(requests.begin(), requests.end(), [](const auto& r) { return r.set; }));
    // The failed configuration stays pending, and the 6000 ms below give the retry time to run and
    // join.
    EXPECT_TRUE(nic.IsLaterConfig());
    Run(6000);
    EXPECT_TRUE(ConnectedTo("Secure"));
}

}  // namespace

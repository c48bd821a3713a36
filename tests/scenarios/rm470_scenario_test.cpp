// An RM-470 adapter object against the simulated machine, on the virtual clock: static values, a
// WEP profile joined, a hidden access point joined by the SSID record and then its BSSID, bounded
// automatic authentication, the profile re-applied once after the first scan results, radio
// switching and unplug/plug.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "config/registry.h"
#include "models/rm470/nic_rm470.h"
#include "sim/rm470/rm470_emulator.h"
#include "tests/scenarios/rm_capture.h"
#include "tests/support/nic_fixture.h"

namespace {

// BSSIDs of "Lab" (hidden), "Laboratory" (visible) and "Other" (hidden). They are vectors so they
// compare directly with captured input bytes.
const std::vector<BYTE> kHiddenLab = {0x00, 0x0F, 0x66, 0x00, 0x00, 0x11};
const std::vector<BYTE> kLaboratory = {0x00, 0x0F, 0x66, 0x00, 0x00, 0x12};
const std::vector<BYTE> kHiddenOther = {0x00, 0x0F, 0x66, 0x00, 0x00, 0x13};

// Two hidden networks, plus a visible "Laboratory" that shares the prefix "Lab" with one of them.
constexpr char kNetworks[] = R"(
    {"ssid": "Secure", "bssid": "00:0F:66:00:00:02", "channel": 11, "band": "b", "rssi": -50,
     "security": "wep", "wep_auth": "shared", "wep_keys": ["0102030405"], "wep_key_index": 0},
    {"ssid": "Lab", "hidden": true, "bssid": "00:0F:66:00:00:11", "channel": 3, "band": "b",
     "rssi": -55},
    {"ssid": "Laboratory", "bssid": "00:0F:66:00:00:12", "channel": 4, "band": "b", "rssi": -65},
    {"ssid": "Other", "hidden": true, "bssid": "00:0F:66:00:00:13", "channel": 5, "band": "b",
     "rssi": -70})";

// Sets only the name and SSID. Everything else keeps CNICProfile's defaults, so privacy is off.
CNICProfile Profile(const std::string& ssid) {
    CNICProfile p(kModelTypeRM470);
    p.m_strProfileName = ssid;
    p.m_strSSID = ssid;
    return p;
}

// The tests pass authMode 1 for shared key and 2 for automatic. The key goes to index 0, where the
// "Secure" network expects it.
CNICProfile WEPProfile(const std::string& key, int authMode) {
    CNICProfile p = Profile("Secure");
    p.m_bUsePrivacy = TRUE;
    EXPECT_TRUE(p.SetKey(0, FALSE, key));
    EXPECT_TRUE(p.SetDefaultKeyIndex(0));
    EXPECT_TRUE(p.SetAuthenticationMode(authMode));
    return p;
}

// Each set with at least four input bytes yields one value, read little-endian: bytes 01 00 00 00
// give 1. Queries and shorter sets are skipped.
std::vector<DWORD> SetValues(const std::vector<std::string>& lines, const std::string& oid) {
    std::vector<DWORD> values;
    for (const CapturedRequest& r : RequestsFor(lines, oid)) {
        if (r.set && r.in.size() >= 4)
            values.push_back(static_cast<DWORD>(r.in[0]) | static_cast<DWORD>(r.in[1]) << 8 |
                             static_cast<DWORD>(r.in[2]) << 16 | static_cast<DWORD>(r.in[3]) << 24);
    }
    return values;
}

// Counts only sets; queries of the same OID are ignored.
int SetCount(const std::vector<std::string>& lines, const std::string& oid) {
    const auto requests = RequestsFor(lines, oid);
    return static_cast<int>(
        std::count_if(requests.begin(), requests.end(), [](const auto& r) { return r.set; }));
}

class RM470Scenario : public NICFixture {
  protected:
    // The adapter object is released before the fixture's own teardown.
    void TearDown() override {
        rm_.reset();
        NICFixture::TearDown();
    }

    // networks is pasted into the networks array, so an empty string leaves the machine with no
    // network at all. This adapter entry has no firmware_version.
    void BuildRM470(const std::string& networks, const std::string& timeline = "") {
        Build(R"({"os": "xp", "adapters": [{"model": "RM-470", "mac": "00:0B:6B:47:00:01"}],
                  "networks": [)" +
              networks + "]" + (timeline.empty() ? "" : R"(, "timeline": )" + timeline) + "}");
    }

    // Attaches without running the clock, so a test can act before the first scan.
    CNICRM470& AttachRM470() {
        rm_ = std::make_unique<CNICRM470>();
        EXPECT_TRUE(rm_->Attach(listener_->GetSafeHwnd(), machine_->RegistryKey(0), TRUE));
        return *rm_;
    }

    // Attached, and past the first re-application that follows the first scan results.
    CNICRM470& Start(const std::string& timeline = "") {
        BuildRM470(kNetworks, timeline);
        CNICRM470& nic = AttachRM470();
        // 8000 ms give time for the first scan results and the single re-application they trigger.
        Run(8000);
        EXPECT_TRUE(nic.IsActive());
        return nic;
    }

    std::string DriverValue(const std::string& name) {
        CRegistry reg;
        EXPECT_TRUE(reg.OpenKeyReadOnly("\\" + machine_->RegistryKey(0)));
        return reg.GetString(name);
    }

    bool ConnectedTo(const std::string& ssid) const {
        return rm_->m_MediaState == NdisMediaStateConnected && rm_->m_strSSID == ssid;
    }

    std::unique_ptr<CNICRM470> rm_;
};

TEST_F(RM470Scenario, StaticAndDynamicStatusWithAWEPProfile) {
    CNICRM470& nic = Start();
    // Domain 0x10 gives 11 channels.
    EXPECT_EQ(nic.m_wRegulatoryDomain, 0x10);
    EXPECT_EQ(nic.m_aSupportedChannel.size(), 11u);
    EXPECT_EQ(nic.m_strFirmwareVersion, nic.m_strDriverVersion);
    EXPECT_FALSE(nic.m_strDriverVersion.empty());
    EXPECT_EQ(nic.m_aSupportedEncryption, std::vector<DWORD>{0});

    // authMode 1: shared key.
    nic.SetCurrentProfile(WEPProfile("0102030405", 1), TRUE);
    // DefaultKeyId is one-based, so key index 0 is written as "1".
    EXPECT_EQ(DriverValue("WepReq"), "2");
    EXPECT_EQ(DriverValue("DefaultKeyId"), "1");
    EXPECT_EQ(DriverValue("AuthentAlg"), "1");
    // DefaultKeys holds four ten-character slots, 40 in all; key 0 fills the first.
    EXPECT_EQ(DriverValue("DefaultKeys").substr(0, 10), "0102030405");
    EXPECT_EQ(DriverValue("DefaultKeys").size(), 40u);
    Run(4000);
    ASSERT_TRUE(ConnectedTo("Secure"));
    EXPECT_EQ(nic.m_ucCurrentChannel, 11);
    // 22 is 11 Mb/s in 500 kb/s units.
    EXPECT_EQ(nic.m_ucCurrentTxRate, 22);
    EXPECT_EQ(nic.m_lRSSI, -50);
    // The driver reports 120 for this signal; the adapter keeps 100.
    ASSERT_EQ(rm470::LinkQualityOfRssi(-50), 120);
    EXPECT_EQ(nic.m_ucLinkQuality, 100);
    EXPECT_TRUE(nic.m_bPrivacyOn);
}

// "Laboratory" in range does not make "Lab" visible: the SSID record names the hidden network and
// each hidden access point's BSSID is offered, and the hidden "Lab" is joined.
TEST_F(RM470Scenario, HiddenNetworkJoinedBySSIDRecordThenBSSID) {
    CNICRM470& nic = Start();
    // Decided per exact SSID from the scan made during Start, so the prefix shared with
    // "Laboratory" does not count.
    EXPECT_TRUE(nic.IsHiddenNetwork("Lab"));
    EXPECT_FALSE(nic.IsHiddenNetwork("Laboratory"));

    const auto lines = Capture([&] { nic.SetCurrentProfile(Profile("Lab"), TRUE); });
    // Lower case, because RequestsFor compares against case-folded lines.
    const auto record = RequestsFor(lines, "0x0d020122");
    ASSERT_EQ(record.size(), 1u);
    ASSERT_EQ(record[0].in.size(), 39u);
    EXPECT_EQ(std::vector<BYTE>(record[0].in.begin(), record[0].in.begin() + 7),
              (std::vector<BYTE>{0, 0, 0, 0, 0, 0, 3}));
    EXPECT_EQ(std::string(record[0].in.begin() + 7, record[0].in.begin() + 10), "Lab");
    std::vector<std::vector<BYTE>> offered;
    bool afterRecord = false;
    for (const std::string& line : lines) {
        // The raw lines are searched here without folding, so the OIDs use the capture's
        // upper-case spelling. afterRecord turns true at the record, so each BSSID set can be
        // checked to come after it.
        if (line.find("0x0D020122") != std::string::npos)
            afterRecord = true;
        if (line.find("\"0x0D010101\"") != std::string::npos &&
            line.find("\"op\":\"set\"") != std::string::npos) {
            EXPECT_TRUE(afterRecord);
            // Passing the single line to RequestsFor recovers that set's input bytes.
            offered.push_back(RequestsFor({line}, "0x0d010101")[0].in);
        }
    }
    // Only the hidden access points are offered, in network-list order; the visible "Laboratory"
    // is not.
    EXPECT_EQ(offered, (std::vector<std::vector<BYTE>>{kHiddenLab, kHiddenOther}));

    Run(4000);
    ASSERT_TRUE(ConnectedTo("Lab"));
    EXPECT_TRUE(std::equal(nic.m_aucBSSID.begin(), nic.m_aucBSSID.end(), kHiddenLab.begin()));
    EXPECT_EQ(nic.m_ucCurrentChannel, 3);
}

TEST_F(RM470Scenario, VisibleNetworkSendsNoHiddenRecord) {
    CNICRM470& nic = Start();
    const auto lines = Capture([&] { nic.SetCurrentProfile(Profile("Laboratory"), TRUE); });
    // For a visible SSID, neither the hidden record nor any BSSID set is sent.
    EXPECT_TRUE(RequestsFor(lines, "0x0d020122").empty());
    EXPECT_EQ(SetCount(lines, "0x0d010101"), 0);
    Run(4000);
    EXPECT_TRUE(ConnectedTo("Laboratory"));
}

// A wrong key never connects: shared, then open, each reported as a failure and retried; the third
// configuration gives up without configuring and resets the counter.
TEST_F(RM470Scenario, AutomaticAuthenticationAlternatesAndGivesUp) {
    CNICRM470& nic = Start();
    std::vector<std::string> lines;
    // Mode 2 (automatic) with a key the network does not have, so no attempt can join.
    const auto first =
        Capture([&] { EXPECT_TRUE(nic.SetCurrentProfile(WEPProfile("0A0B0C0D0E", 2), TRUE)); });
    // After the first attempt the counter stands at 1 and a later configuration is pending.
    EXPECT_EQ(nic.GetAutoAuthCount(), 1);
    EXPECT_TRUE(nic.IsLaterConfig());
    // 15000 ms leave room for the second attempt and for the third configuration that gives up.
    const auto rest = Capture([&] { Run(15000); });
    lines = first;
    lines.insert(lines.end(), rest.begin(), rest.end());
    EXPECT_EQ(SetValues(lines, "0x0d010118"), (std::vector<DWORD>{1, 0}));  // shared, then open
    // One SSID set per attempt; the configuration that gives up sends none.
    EXPECT_EQ(SetCount(lines, "0x0d010102"), 2);
    EXPECT_EQ(nic.GetAutoAuthCount(), 0);
    EXPECT_FALSE(nic.IsLaterConfig());
    EXPECT_NE(nic.m_MediaState, NdisMediaStateConnected);
}

TEST_F(RM470Scenario, AutomaticAuthenticationKeepsTheModeThatJoined) {
    CNICRM470& nic = Start();
    nic.SetCurrentProfile(WEPProfile("0102030405", 2), TRUE);
    Run(10000);
    EXPECT_TRUE(ConnectedTo("Secure"));  // shared worked at the first attempt
    EXPECT_EQ(nic.GetAutoAuthCount(), 0);
    EXPECT_FALSE(nic.IsLaterConfig());
    // Once joined, no further configuration happens: no SSID set in the next 10 s.
    const auto later = Capture([&] { Run(10000); });
    EXPECT_EQ(SetCount(later, "0x0d010102"), 0);
    EXPECT_TRUE(ConnectedTo("Secure"));
}

TEST_F(RM470Scenario, ProfileReappliedExactlyOnceAfterTheFirstScanResults) {
    // The machine starts with no networks, and "Late" appears at 10000 ms.
    BuildRM470("", R"([{"at_ms": 10000, "add_network": {"ssid": "Late",
                  "bssid": "00:0F:66:00:00:21", "channel": 6, "band": "b"}}])");
    CNICRM470& nic = AttachRM470();
    // The profile is applied before any scan results exist.
    nic.SetCurrentProfile(Profile("Late"), TRUE);
    const auto before = Capture([&] { Run(9000); });
    EXPECT_GE(SetCount(before, "0x0d01011a"), 2);  // scans while the list is empty
    // After 9000 ms the network has not yet appeared.
    EXPECT_FALSE(ConnectedTo("Late"));
    // The clock moves from 9000 to 30000 ms, past the network's appearance at 10000.
    const auto after = Capture([&] { Run(21000); });
    EXPECT_EQ(SetCount(after, "0x0d010102"), 1);  // one application once results exist
    EXPECT_EQ(SetCount(after, "0x0d01011a"), 0);
    // The driver key holds the SSID of that single application.
    EXPECT_EQ(DriverValue("SSID"), "Late");
    EXPECT_TRUE(ConnectedTo("Late"));
}

TEST_F(RM470Scenario, RadioOffAndOnThroughTheQuerySet) {
    CNICRM470& nic = Start();
    nic.SetCurrentProfile(Profile("Laboratory"), TRUE);
    Run(4000);
    ASSERT_TRUE(ConnectedTo("Laboratory"));
    ASSERT_TRUE(nic.IsRadioOn());
    EXPECT_TRUE(nic.SetRadio(FALSE));
    Run(3000);
    EXPECT_FALSE(nic.IsRadioOn());
    EXPECT_NE(nic.m_MediaState, NdisMediaStateConnected);
    EXPECT_TRUE(nic.SetRadio(TRUE));
    Run(3000);
    EXPECT_TRUE(ConnectedTo("Laboratory"));
}

TEST_F(RM470Scenario, UnplugAndPlugStartsFromTheWrittenParameters) {
    // Clock trace: 8000 ms after Start, 13000 after the first Run, 19000 after the second (past
    // the unplug at 16000), and 27000 after the third (past the plug at 24000).
    CNICRM470& nic = Start(R"([{"at_ms": 16000, "unplug": 0}, {"at_ms": 24000, "plug": 0}])");
    nic.SetCurrentProfile(WEPProfile("0102030405", 1), TRUE);
    Run(5000);
    ASSERT_TRUE(ConnectedTo("Secure"));
    Run(6000);
    EXPECT_FALSE(nic.IsActive());
    Run(8000);
    EXPECT_TRUE(nic.IsActive());
    EXPECT_TRUE(ConnectedTo("Secure"));
}

}  // namespace

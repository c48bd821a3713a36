// An RM-880 adapter object against the simulated machine, on the virtual clock: static values from
// the vendor requests, a WEP profile with clamped thresholds joined, every configuration step run
// even after a failure (and never deferred), radio switching and unplug/plug.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "config/registry.h"
#include "models/rm880/nic_rm880.h"
#include "sim/rm415b/rm415b_emulator.h"
#include "tests/scenarios/rm_capture.h"
#include "tests/support/nic_fixture.h"

namespace {

constexpr BYTE kSecureBssid[] = {0x00, 0x0F, 0x66, 0x00, 0x00, 0x02};

// "Secure" is on channel 12, inside this adapter's domain 0x30 (channels 1-13). Its 104-bit key
// sits at index 1, with index 0 left empty.
constexpr char kNetworks[] = R"(
    {"ssid": "Open", "bssid": "00:0F:66:00:00:01", "channel": 6, "band": "b", "rssi": -50},
    {"ssid": "Secure", "bssid": "00:0F:66:00:00:02", "channel": 12, "band": "b", "rssi": -60,
     "security": "wep", "wep_auth": "shared", "wep_key_index": 1,
     "wep_keys": ["", "0102030405060708090A0B0C0D"]})";

// Both thresholds are outside what the driver takes: 1000 and 3000 come out as 992 and 2432 below.
// The 26 hex digits make a 13-byte key at index 1.
CNICProfile WEPProfile() {
    CNICProfile p(kModelTypeRM880);
    p.m_strProfileName = "Secure";
    p.m_strSSID = "Secure";
    p.m_ucTXRate = 108;  // not an 802.11b rate: sent as 11 Mb/s
    p.m_nFragmentThreshold = 1000;
    p.m_nRTSThreshold = 3000;
    p.m_bUsePrivacy = TRUE;
    EXPECT_TRUE(p.SetKey(1, FALSE, "0102030405060708090A0B0C0D"));
    EXPECT_TRUE(p.SetDefaultKeyIndex(1));
    EXPECT_TRUE(p.SetAuthenticationMode(1));  // shared key
    return p;
}

// A buffer shorter than four bytes gives 0xFFFFFFFF, which none of the expected values equal.
DWORD U32(const std::vector<BYTE>& bytes) {
    return bytes.size() < 4
               ? 0xFFFFFFFF
               : static_cast<DWORD>(bytes[0]) | static_cast<DWORD>(bytes[1]) << 8 |
                     static_cast<DWORD>(bytes[2]) << 16 | static_cast<DWORD>(bytes[3]) << 24;
}

// The value of the last set of oid among the lines.
DWORD LastSet(const std::vector<std::string>& lines, const std::string& oid) {
    // 0xFFFFFFFF also results when the OID has no set at all, so a missing request fails the
    // checks.
    DWORD value = 0xFFFFFFFF;
    for (const CapturedRequest& r : RequestsFor(lines, oid)) {
        if (r.set)
            value = U32(r.in);
    }
    return value;
}

class RM880Scenario : public NICFixture {
  protected:
    void TearDown() override {
        rm_.reset();
        NICFixture::TearDown();
    }

    // regulatory_domain 48 is 0x30. driver_date and firmware_version feed the static checks.
    CNICRM880& Start(const std::string& timeline = "") {
        Build(R"({"os": "xp", "adapters": [{"model": "RM-880", "mac": "00:0B:6B:88:00:01",
                  "driver_date": "2004-04-15", "firmware_version": "2.1.0.7",
                  "regulatory_domain": 48}], "networks": [)" +
              std::string(kNetworks) + "]" +
              (timeline.empty() ? "" : R"(, "timeline": )" + timeline) + "}");
        rm_ = std::make_unique<CNICRM880>();
        EXPECT_TRUE(rm_->Attach(listener_->GetSafeHwnd(), machine_->RegistryKey(0), TRUE));
        Run(3000);
        EXPECT_TRUE(rm_->IsActive());
        return *rm_;
    }

    std::string DriverValue(const std::string& name) {
        CRegistry reg;
        EXPECT_TRUE(reg.OpenKeyReadOnly("\\" + machine_->RegistryKey(0)));
        return reg.GetString(name);
    }

    bool ConnectedTo(const std::string& ssid) const {
        return rm_->m_MediaState == NdisMediaStateConnected && rm_->m_strSSID == ssid;
    }

    // Arms a one-shot failure of oid on adapter 0. A failing ASSERT here returns only from this
    // helper, not from the test.
    void FailNext(DWORD oid) {
        TimelineAction fail;
        fail.kind = TimelineAction::Kind::kFailOid;
        fail.adapter = 0;
        fail.oid = oid;
        fail.count = 1;
        std::string error;
        ASSERT_TRUE(machine_->Apply(fail, &error)) << error;
    }

    std::unique_ptr<CNICRM880> rm_;
};

TEST_F(RM880Scenario, StaticPropertiesFromTheVendorRequests) {
    CNICRM880& nic = Start();
    // The driver_date given in Start, shown with the month's name first.
    EXPECT_EQ(nic.m_strDriverText, "Apr 15 2004");
    EXPECT_EQ(nic.m_strFirmwareVersion, "2.1.0.7");
    EXPECT_EQ(nic.m_wRegulatoryDomain, 0x30);  // region 2
    EXPECT_EQ(nic.m_aSupportedChannel,
              (std::vector<BYTE>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
    EXPECT_EQ(nic.m_auchSupportedRate, (std::vector<BYTE>{2, 4, 11, 22}));
    EXPECT_EQ(nic.m_aSupportedEncryption, (std::vector<DWORD>{6, 4, 0}));
}

TEST_F(RM880Scenario, WEPProfileWithClampedThresholdsJoins) {
    CNICRM880& nic = Start();
    const auto lines = Capture([&] { EXPECT_TRUE(nic.SetCurrentProfile(WEPProfile(), TRUE)); });
    EXPECT_EQ(LastSet(lines, "0x0d010209"), 992u);   // fragmentation 1000
    EXPECT_EQ(LastSet(lines, "0x0d01020a"), 2432u);  // RTS 3000
    // 108 is not in the supported list {2, 4, 11, 22}, so the highest listed rate, 22, is sent.
    EXPECT_EQ(LastSet(lines, "0xff10b909"), 22u);    // 54 Mb/s is not listed
    EXPECT_EQ(LastSet(lines, "0xff10b908"), 0u);
    // The driver key values are checked after the capture, once SetCurrentProfile has written
    // them.
    EXPECT_EQ(DriverValue("KeyInfo"), std::to_string(0x0202));
    EXPECT_EQ(DriverValue("WepControl"), "1");
    EXPECT_EQ(DriverValue("FragThreshold"), "992");
    EXPECT_EQ(DriverValue("TxRate"), "15");

    Run(3000);
    ASSERT_TRUE(ConnectedTo("Secure"));
    EXPECT_TRUE(std::equal(nic.m_aucBSSID.begin(), nic.m_aucBSSID.end(), kSecureBssid));
    EXPECT_EQ(nic.m_ucCurrentChannel, 12);
    // 22 is the 11 Mb/s rate the profile was sent as.
    EXPECT_EQ(nic.m_ucCurrentTxRate, 22);
    EXPECT_EQ(nic.m_lRSSI, -60);
    // Trace: (200 − 60) × 100 / 190 = 14000 / 190 = 73 in integer division.
    EXPECT_EQ(nic.m_ucSignal, (200 - 60) * 100 / 190);
    // Link quality comes from the simulator's own percentage for −60 dBm.
    EXPECT_EQ(nic.m_ucLinkQuality, rm415b::PercentOfRssi(-60));
    EXPECT_TRUE(nic.m_bPrivacyOn);

    CNICProfile loaded(kModelTypeRM880);
    ASSERT_TRUE(nic.LoadCurrentProfile(&loaded));
    EXPECT_TRUE(loaded.m_bUsePrivacy);
    // 26 hex digits are 13 bytes.
    EXPECT_EQ(loaded.GetKeyRecord(1).Key.KeyLength, 13u);
    // Reads back as the clamped value, not the profile's 3000.
    EXPECT_EQ(loaded.m_nRTSThreshold, 2432);
}

// Every step runs after a failed one, and the failure is only reported: no later retry.
TEST_F(RM880Scenario, FailedPowerModeStillSendsTheSSIDAndIsNotDeferred) {
    CNICRM880& nic = Start();
    nic.SetCurrentProfile(WEPProfile(), TRUE);
    Run(4000);
    ASSERT_TRUE(ConnectedTo("Secure"));
    FailNext(0x0D010216);  // OID_802_11_POWER_MODE
    // ConfigNIC returns FALSE for the failed step, yet still sends the SSID, and that set
    // succeeds.
    const auto lines = Capture([&] { EXPECT_FALSE(nic.ConfigNIC()); });
    const auto ssid = RequestsFor(lines, "0x0d010102");
    EXPECT_EQ(std::count_if(ssid.begin(), ssid.end(), [](const auto& r) { return r.set && r.ok; }),
              1);
    EXPECT_FALSE(nic.IsLaterConfig());
    // Ten seconds with no SSID set show the failure was not retried.
    const auto later = Capture([&] { Run(10000); });
    const auto again = RequestsFor(later, "0x0d010102");
    EXPECT_TRUE(std::none_of(again.begin(), again.end(), [](const auto& r) { return r.set; }));
    EXPECT_TRUE(ConnectedTo("Secure"));
}

TEST_F(RM880Scenario, RadioOffAndOn) {
    CNICRM880& nic = Start();
    nic.SetCurrentProfile(WEPProfile(), TRUE);
    Run(3000);
    ASSERT_TRUE(ConnectedTo("Secure"));
    EXPECT_TRUE(nic.SetRadio(FALSE));
    Run(3000);
    EXPECT_FALSE(nic.IsRadioOn());
    EXPECT_NE(nic.m_MediaState, NdisMediaStateConnected);
    EXPECT_TRUE(nic.SetRadio(TRUE));
    Run(3000);
    EXPECT_TRUE(ConnectedTo("Secure"));
}

TEST_F(RM880Scenario, UnplugAndPlugStartsFromTheWrittenParameters) {
    CNICRM880& nic = Start(R"([{"at_ms": 12000, "unplug": 0}, {"at_ms": 20000, "plug": 0}])");
    nic.SetCurrentProfile(WEPProfile(), TRUE);
    Run(5000);
    ASSERT_TRUE(ConnectedTo("Secure"));
    Run(6000);
    EXPECT_FALSE(nic.IsActive());
    Run(6000);
    EXPECT_TRUE(nic.IsActive());
    EXPECT_TRUE(ConnectedTo("Secure"));
}

TEST_F(RM880Scenario, ScanListThroughTheStandardRequests) {
    CNICRM880& nic = Start();
    ASSERT_TRUE(nic.ScanBSS());
    Run(2000);
    ASSERT_TRUE(nic.UpdateAvailableBSS());
    // Both networks lie within channels 1-13, so both are listed.
    EXPECT_EQ(nic.GetBSSCount(), 2);
    EXPECT_GE(nic.FindBSS(kSecureBssid), 0);
}

}  // namespace

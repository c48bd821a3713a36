// A KA-410 adapter object against the simulated machine, on the virtual clock: a WEP profile
// travels to the driver in one configuration record, the driver joins the shared-key network and
// the adapter reports the link; radio switching, a wrong key, WPA-PSK and unplug/plug.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "config/registry.h"
#include "models/ka410/nic_ka410.h"
#include "sim/ka410/ka410_cipher.h"
#include "tests/support/ac_session.h"
#include "tests/support/nic_fixture.h"

namespace {

constexpr BYTE kSecureBssid[] = {0x00, 0x0F, 0x66, 0x00, 0x00, 0x02};
constexpr BYTE kPskBssid[] = {0x00, 0x0F, 0x66, 0x00, 0x00, 0x03};
const std::vector<BYTE> kWepKey = {0x01, 0x02, 0x03, 0x04, 0x05};

constexpr char kNetworks[] = R"(
    {"ssid": "Secure", "bssid": "00:0F:66:00:00:02", "channel": 11, "rssi": -60,
     "security": "wep", "wep_auth": "shared", "wep_keys": ["0102030405"], "wep_key_index": 0},
    {"ssid": "Psk", "bssid": "00:0F:66:00:00:03", "channel": 1, "band": "b", "rssi": -70,
     "security": "wpa-psk", "psk": "passphrase"})";

CNICProfile WEPProfile(const std::string& key) {
    CNICProfile p(kModelTypeKA410);
    p.m_strProfileName = "Secure";
    p.m_strSSID = "Secure";
    p.m_bUsePrivacy = TRUE;
    EXPECT_TRUE(p.SetKey(0, FALSE, key));
    EXPECT_TRUE(p.SetDefaultKeyIndex(0));
    EXPECT_TRUE(p.SetAuthenticationMode(1));  // shared key
    return p;
}

CNICProfile PSKProfile() {
    CNICProfile p(kModelTypeKA410);
    p.m_strProfileName = "Psk";
    p.m_strSSID = "Psk";
    p.SetWPAEnabled(TRUE);
    EXPECT_TRUE(p.SetKeyMethod(kKeyMethodPSK));
    EXPECT_TRUE(p.SetWPAAuthenticationMode(4));  // WPA-PSK
    EXPECT_TRUE(p.SetEncryptionStatus(4));       // TKIP, what the network offers
    EXPECT_TRUE(p.SetPSKPassphrase("passphrase"));
    return p;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The string value of a field of a capture line ("" when absent).
std::string Field(const std::string& line, const std::string& name) {
    const std::string tag = "\"" + name + "\":\"";
    const auto at = line.find(tag);
    if (at == std::string::npos)
        return {};
    const auto end = line.find('"', at + tag.size());
    return line.substr(at + tag.size(), end - at - tag.size());
}

std::vector<BYTE> FromHex(const std::string& hex) {
    std::vector<BYTE> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<BYTE>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

DWORD U32(const std::vector<BYTE>& bytes, std::size_t offset) {
    return static_cast<DWORD>(bytes.at(offset)) | static_cast<DWORD>(bytes.at(offset + 1)) << 8 |
           static_cast<DWORD>(bytes.at(offset + 2)) << 16 |
           static_cast<DWORD>(bytes.at(offset + 3)) << 24;
}

class KA410Scenario : public NICFixture, public ::testing::WithParamInterface<DWORD> {
  protected:
    void TearDown() override {
        ka_.reset();
        NICFixture::TearDown();
    }

    void BuildKA410(DWORD configVersion, const std::string& timeline = "") {
        Build(R"({"os": "xp", "adapters": [{"model": "KA-410", "mac": "00:0B:6B:12:34:56",
                  "config_version": )" +
              std::to_string(configVersion) + R"(}], "networks": [)" + kNetworks + "]" +
              (timeline.empty() ? "" : R"(, "timeline": )" + timeline) + "}");
    }

    CNICKA410& AttachKA410() {
        ka_ = std::make_unique<CNICKA410>();
        EXPECT_TRUE(ka_->Attach(listener_->GetSafeHwnd(), machine_->RegistryKey(0), TRUE));
        return *ka_;
    }

    // The card identifier the driver finds in its key.
    std::string DriverCardId() {
        CRegistry reg;
        EXPECT_TRUE(reg.OpenKeyReadOnly("\\" + machine_->RegistryKey(0)));
        return reg.GetString("CardCfgId");
    }

    // Applies the profile and returns the configuration records the driver was sent meanwhile.
    std::vector<std::vector<BYTE>> ApplyCapturingRecords(const CNICProfile& profile) {
        std::vector<std::vector<BYTE>> records;
        const auto lines = Capture([&] { EXPECT_TRUE(ka_->SetCurrentProfile(profile, TRUE)); });
        for (const std::string& line : lines) {
            const std::string lower = Lower(line);
            if (Field(lower, "oid") == "0xff300001" && Field(lower, "op") == "set") {
                std::vector<BYTE> bytes = FromHex(Field(lower, "in"));
                EXPECT_NE(lower.find("\"status\":0"), std::string::npos) << line;
                records.push_back(std::move(bytes));
            }
        }
        return records;
    }

    bool ConnectedTo(const std::string& ssid) const {
        return ka_->m_MediaState == NdisMediaStateConnected && ka_->m_strSSID == ssid;
    }

    std::unique_ptr<CNICKA410> ka_;
};

TEST_P(KA410Scenario, WEPProfileReachesTheDriverAndTheAdapterReportsTheLink) {
    const DWORD version = GetParam();
    BuildKA410(version);
    CNICKA410& nic = AttachKA410();
    Run(3000);
    ASSERT_TRUE(nic.IsActive());
    EXPECT_EQ(nic.GetConfigVersion(), version);
    EXPECT_NE(nic.m_MediaState, NdisMediaStateConnected);

    const auto records = ApplyCapturingRecords(WEPProfile("0102030405"));
    ASSERT_EQ(records.size(), 1u);
    const std::vector<BYTE>& r = records[0];
    ASSERT_EQ(r.size(), version == 3 ? 440u : 452u);
    EXPECT_EQ(U32(r, 0), version);
    const std::string cardId = DriverCardId();
    ASSERT_EQ(cardId.size(), 36u);
    EXPECT_EQ(cardId, nic.GetCardId());
    EXPECT_EQ(std::string(r.begin() + 4, r.begin() + 40), cardId);
    EXPECT_EQ(r[40], 0);
    EXPECT_EQ(std::string(r.begin() + 41, r.begin() + 47), "Secure");
    EXPECT_EQ(U32(r, 76), 6u);
    EXPECT_EQ(U32(r, 88), 1u);  // privacy
    EXPECT_EQ(U32(r, 92), 0u);  // default key
    // Key 0 enciphered with the card identifier: one 8-byte block that the driver's own cipher
    // turns back into the key; its length is that of the key.
    const std::vector<BYTE> slot(r.begin() + 96, r.begin() + 104);
    EXPECT_NE(std::vector<BYTE>(slot.begin(), slot.begin() + 5), kWepKey);
    std::vector<BYTE> plain = Ka410DecipherKey(cardId, slot);
    ASSERT_EQ(plain.size(), 8u);
    EXPECT_EQ(std::vector<BYTE>(plain.begin(), plain.begin() + 5), kWepKey);
    EXPECT_EQ(std::vector<BYTE>(plain.begin() + 5, plain.end()), std::vector<BYTE>(3, 0));
    EXPECT_EQ(std::vector<BYTE>(r.begin() + 104, r.begin() + 176), std::vector<BYTE>(72, 0));
    EXPECT_EQ(U32(r, 176), 5u);
    EXPECT_EQ(U32(r, 180), 0u);
    EXPECT_EQ(U32(r, 336), 2u);
    if (version == 4) {
        EXPECT_EQ(U32(r, 440), 0u);  // no WPA
        EXPECT_EQ(U32(r, 444), 2u);  // shared key
        EXPECT_EQ(U32(r, 448), 1u);  // WEP
    }

    Run(4000);
    ASSERT_TRUE(ConnectedTo("Secure"));
    EXPECT_TRUE(std::equal(nic.m_aucBSSID.begin(), nic.m_aucBSSID.end(), kSecureBssid));
    EXPECT_EQ(nic.m_ucCurrentChannel, 11);
    EXPECT_EQ(nic.m_lRSSI, -60);
    EXPECT_EQ(nic.m_ucSignal, (200 - 60) * 100 / 190);
    EXPECT_EQ(nic.m_ucLinkQuality, nic.m_ucSignal);
    EXPECT_TRUE(nic.m_bPrivacyOn);
    EXPECT_EQ(nic.m_dwNetworkMode, static_cast<DWORD>(Ndis802_11Infrastructure));
    // 802.11g from the channel flags of either version (the g turbo bit shares its flags).
    EXPECT_EQ(nic.m_dwModelWord1, 0x04u | 0x40u);
    EXPECT_EQ(nic.m_ucCurrentTxRate, 108);

    // The scan list carries each network's band and channel (2.4 GHz: band 2 for g, 1 for b).
    const int secure = nic.FindBSS(kSecureBssid);
    const int psk = nic.FindBSS(kPskBssid);
    ASSERT_GE(secure, 0);
    ASSERT_GE(psk, 0);
    EXPECT_EQ(nic.GetBSS(secure).Configuration.DSConfig, (2u << 16) + 11);
    EXPECT_EQ(nic.GetBSS(secure).m_dwRadioType, 0x04u);
    EXPECT_EQ(nic.GetBSS(psk).Configuration.DSConfig, (1u << 16) + 1);
    EXPECT_EQ(nic.GetBSS(psk).m_dwRadioType, 0x02u);
}

TEST_P(KA410Scenario, WrongWEPKeyDoesNotConnect) {
    BuildKA410(GetParam());
    CNICKA410& nic = AttachKA410();
    Run(3000);
    ASSERT_TRUE(nic.IsActive());
    ASSERT_EQ(ApplyCapturingRecords(WEPProfile("0A0B0C0D0E")).size(), 1u);
    Run(10000);
    EXPECT_TRUE(nic.IsActive());
    EXPECT_NE(nic.m_MediaState, NdisMediaStateConnected);
    EXPECT_TRUE(nic.m_strSSID.empty());
}

TEST_P(KA410Scenario, RadioOffAndOnThroughTheModel) {
    BuildKA410(GetParam());
    CNICKA410& nic = AttachKA410();
    Run(3000);
    nic.SetCurrentProfile(WEPProfile("0102030405"), TRUE);
    Run(4000);
    ASSERT_TRUE(ConnectedTo("Secure"));
    ASSERT_TRUE(nic.IsRadioOn());

    EXPECT_TRUE(nic.SetRadio(FALSE));
    EXPECT_NE(nic.m_MediaState, NdisMediaStateConnected);
    Run(3000);
    EXPECT_FALSE(nic.IsRadioOn());
    EXPECT_TRUE(nic.IsActive());  // the adapter still answers with its radio off
    EXPECT_NE(nic.m_MediaState, NdisMediaStateConnected);

    EXPECT_TRUE(nic.SetRadio(TRUE));
    Run(3000);
    EXPECT_TRUE(nic.IsRadioOn());
    EXPECT_TRUE(ConnectedTo("Secure"));
}

// The driver comes back from an unplug with the parameters the profile wrote to its key, the WEP
// key enciphered with the card identifier among them.
TEST_P(KA410Scenario, UnplugAndPlugThroughTheTimeline) {
    BuildKA410(GetParam(), R"([{"at_ms": 12000, "unplug": 0}, {"at_ms": 20000, "plug": 0}])");
    CNICKA410& nic = AttachKA410();
    Run(3000);
    nic.SetCurrentProfile(WEPProfile("0102030405"), TRUE);
    Run(5000);
    ASSERT_TRUE(ConnectedTo("Secure"));
    Run(6000);  // past the unplug
    EXPECT_FALSE(nic.IsActive());
    EXPECT_NE(nic.m_MediaState, NdisMediaStateConnected);
    Run(6000);  // past the plug
    EXPECT_TRUE(nic.IsActive());
    EXPECT_TRUE(ConnectedTo("Secure"));
    EXPECT_EQ(nic.m_ucCurrentChannel, 11);
}

// A WPA-PSK profile joins the TKIP network, and the driver restarted from its key keeps TKIP.
TEST_P(KA410Scenario, WPAPSKProfileJoinsAndSurvivesADriverRestart) {
    const DWORD version = GetParam();
    BuildKA410(version, R"([{"at_ms": 12000, "unplug": 0}, {"at_ms": 20000, "plug": 0}])");
    CNICKA410& nic = AttachKA410();
    Run(3000);
    const auto records = ApplyCapturingRecords(PSKProfile());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(U32(records[0], 88), 1u);
    if (version == 4) {
        EXPECT_EQ(U32(records[0], 440), 1u);
        EXPECT_EQ(U32(records[0], 444), 5u);  // WPA-PSK
        EXPECT_EQ(U32(records[0], 448), 5u);  // TKIP
    }
    // The supplicant's part: WPA-PSK joins only with the keys of an authentication. A version 3
    // driver is not configured for WPA-PSK, so nothing authenticates it.
    const AcSession::Mac mac = {0x00, 0x0B, 0x6B, 0x12, 0x34, 0x56};
    EXPECT_EQ(AuthenticateWithPsk(mac, "passphrase"), version == 4);
    Run(5000);
    if (version == 4) {
        ASSERT_TRUE(ConnectedTo("Psk"));
        EXPECT_EQ(nic.m_ucCurrentChannel, 1);
        EXPECT_EQ(nic.m_dwModelWord1, 0x02u);  // 802.11b
        EXPECT_EQ(nic.m_lRSSI, -70);
    } else {
        // A version 3 record has no WPA fields: the driver cannot meet the network.
        EXPECT_NE(nic.m_MediaState, NdisMediaStateConnected);
    }
    Run(14000);  // unplugged and plugged again: the driver starts from its parameters
    ASSERT_TRUE(nic.IsActive());
    EXPECT_FALSE(ConnectedTo("Psk")) << "the keys went with the unplug";
    ASSERT_TRUE(AuthenticateWithPsk(mac, "passphrase"));
    Run(2000);
    EXPECT_TRUE(ConnectedTo("Psk"));
}

INSTANTIATE_TEST_SUITE_P(ConfigVersions, KA410Scenario, ::testing::Values(3u, 4u),
                         [](const auto& info) { return "V" + std::to_string(info.param); });

}  // namespace

// The PT-510 and a serial-family adapter against the simulated TI-family driver, on the virtual
// clock, end to end through the adapter object: the static read and its regulatory domain, WEP
// profiles that reach the driver key and survive a driver restart, WPA-PSK, the transmit-rate and
// channel requests, the any-SSID, the serial family's back-off on Windows 98 and automatic
// authentication that keeps the link it made.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "adapter/nic_list.h"
#include "config/random_source.h"
#include "config/registry.h"
#include "config/text_helpers.h"
#include "models/model_factory.h"
#include "models/ti/nic_pt510.h"
#include "models/ti/nic_rm_serial.h"
#include "tests/support/ac_session.h"
#include "tests/support/nic_fixture.h"

namespace {

// The key of "Lab" at index 2, as bytes, for comparing with the driver state after the restart.
constexpr BYTE kKeyTwo[] = {0x0A, 0x1B, 0x2C, 0x3D, 0x4E};

// "Lab" has only key index 2, "Shared" needs shared-key authentication, "Psk" needs WPA-PSK, and
// "Open" needs none. At −75 dBm, "Open" is the weakest.
constexpr char kNetworks[] = R"(
    {"ssid": "Lab", "bssid": "00:0F:66:00:00:02", "channel": 11, "rssi": -55, "band": "b",
     "security": "wep", "wep_keys": ["", "", "0A1B2C3D4E"], "wep_key_index": 2},
    {"ssid": "Shared", "bssid": "00:0F:66:00:00:04", "channel": 3, "rssi": -65, "band": "b",
     "security": "wep", "wep_auth": "shared", "wep_keys": ["1122334455"], "wep_key_index": 0},
    {"ssid": "Psk", "bssid": "00:0F:66:00:00:03", "channel": 1, "band": "b", "rssi": -70,
     "security": "wpa-psk", "psk": "passphrase"},
    {"ssid": "Open", "bssid": "00:0F:66:00:00:05", "channel": 6, "band": "b", "rssi": -75})";

// One decoded capture line. in and out stay as hex text, so they compare as strings.
struct Captured {
    // t is the request's virtual time in ms; the back-off test measures gaps with it.
    std::uint64_t t = 0;
    bool query = false;
    DWORD oid = 0;
    DWORD length = 0;
    std::string in;
    std::string out;  // a query-set's value comes back here
    DWORD status = 0;
};

// Every line must be a JSON object with t, op, oid, len, in, out and status. nlohmann::json::parse
// throws on malformed text, and get throws on a missing or mistyped field. The oid text is read as
// hex by stoul.
std::vector<Captured> Parse(const std::vector<std::string>& lines) {
    std::vector<Captured> requests;
    for (const std::string& line : lines) {
        const nlohmann::json j = nlohmann::json::parse(line);
        Captured c;
        c.t = j["t"].get<std::uint64_t>();
        c.query = j["op"] == "query";
        c.oid = static_cast<DWORD>(std::stoul(j["oid"].get<std::string>(), nullptr, 16));
        c.length = j["len"].get<DWORD>();
        c.in = j["in"].get<std::string>();
        c.out = j["out"].get<std::string>();
        c.status = j["status"].get<DWORD>();
        requests.push_back(c);
    }
    return requests;
}

// Keeps the requests of one OID in one direction; pass query false to get sets.
std::vector<Captured> Only(const std::vector<Captured>& all, DWORD oid, bool query) {
    std::vector<Captured> found;
    std::copy_if(all.begin(), all.end(), std::back_inserter(found),
                 [&](const Captured& c) { return c.oid == oid && c.query == query; });
    return found;
}

// Adapter model names: the PT-510 and one of the serial family.
class TIScenario : public NICFixture, public ::testing::WithParamInterface<const char*> {
  protected:
    void TearDown() override {
        ti_.reset();
        NICFixture::TearDown();
    }

    // Every parameter other than "PT-510" counts as a serial model.
    bool Serial() const { return std::string(GetParam()) != "PT-510"; }

    // region is pasted as a JSON number, and extra follows the networks array, so extra must begin
    // with a comma.
    void BuildTI(const std::string& os = "xp", const std::string& region = "16",
                 const std::string& extra = "") {
        Build(R"({"os": ")" + os + R"(", "adapters": [{"model": ")" + GetParam() +
              R"(", "mac": "00:0B:6B:12:34:56", "regulatory_domain": )" + region +
              R"(, "firmware_version": "2.1.7.3"}], "networks": [)" + kNetworks + "]" + extra +
              "}");
    }

    // Picks the class from the parameter. Both classes derive from CNICTIFamily, which is how the
    // tests reach them through ti_.
    CNICTIFamily& AttachTI() {
        if (Serial())
            ti_ = std::make_unique<CNICRMSerial>();
        else
            ti_ = std::make_unique<CNICPT510>();
        EXPECT_TRUE(ti_->Attach(listener_->GetSafeHwnd(), machine_->RegistryKey(0), TRUE));
        return *ti_;
    }

    // An empty SSID stays empty in m_strSSID, but the profile is named "Any".
    CNICProfile Profile(const std::string& ssid) {
        CNICProfile p(ti_->GetModelType());
        p.m_strProfileName = ssid.empty() ? "Any" : ssid;
        p.m_strSSID = ssid;
        return p;
    }

    // auth defaults to 0. The tests below also use 2 for automatic.
    CNICProfile KeyTwoProfile(int auth = 0) {
        CNICProfile p = Profile("Lab");
        p.m_bUsePrivacy = TRUE;
        EXPECT_TRUE(p.SetKey(2, FALSE, "0A1B2C3D4E"));
        EXPECT_TRUE(p.SetDefaultKeyIndex(2));
        EXPECT_TRUE(p.SetAuthenticationMode(auth));
        return p;
    }

    // Returns only the requests made during this SetCurrentProfile call.
    std::vector<Captured> Apply(const CNICProfile& profile) {
        return Parse(Capture([&] { ti_->SetCurrentProfile(profile, TRUE); }));
    }

    std::vector<Captured> RunCapturing(DWORD ms) {
        return Parse(Capture([&] { Run(ms); }));
    }

    // "<missing>" tells an absent value apart from an empty one.
    std::string DriverValue(const std::string& name) {
        CRegistry registry;
        if (!registry.OpenKeyReadOnly("\\" + machine_->RegistryKey(0)) ||
            !registry.ValueExists(name))
            return "<missing>";
        return registry.GetString(name);
    }

    bool ConnectedTo(const std::string& ssid) const {
        return ti_->m_MediaState == NdisMediaStateConnected && ti_->m_strSSID == ssid;
    }

    std::unique_ptr<CNICTIFamily> ti_;
};

TEST_P(TIScenario, StaticRead) {
    // 48 is 0x30.
    BuildTI("xp", "48");  // 0x30: channels 1-13
    CNICTIFamily& nic = AttachTI();
    Run(2000);
    ASSERT_TRUE(nic.IsActive());
    EXPECT_EQ(nic.m_wRegulatoryDomain, 0x30);
    EXPECT_EQ(nic.m_aSupportedChannel.size(), 13u);
    EXPECT_EQ(nic.m_strDriverText, "Jun 01 2004");
    EXPECT_EQ(nic.m_strFirmwareVersion, "2.1.7.3");
    EXPECT_EQ(nic.m_aSupportedKeyLength, (std::vector<DWORD>{40, 104}));
    EXPECT_TRUE(nic.m_bWPACapable);
    // Every probed encryption is accepted, and the driver ends where it started (disabled).
    EXPECT_EQ(nic.m_aSupportedEncryption, (std::vector<DWORD>{6, 4, 0}));
    // Read from the simulator's own driver state, not through the adapter object.
    EXPECT_EQ(machine_->AdapterState(0).encryption, 1u);
    if (Serial()) {
        EXPECT_EQ(nic.m_dwWirelessMode, 0x02u);
        EXPECT_EQ(nic.m_auchSupportedRate, (std::vector<BYTE>{2, 4, 11, 22}));
        EXPECT_FALSE(nic.m_abCapability[4]);
    } else {
        EXPECT_EQ(nic.m_dwWirelessMode, 0x06u);
        EXPECT_EQ(nic.m_auchSupportedRate.size(), 12u);
        EXPECT_TRUE(nic.m_abCapability[4]);
    }
    EXPECT_TRUE(nic.IsRadioOn());
}

// A WEP profile with only key 2 reaches the driver key as 40 characters whose other quarters are
// random filler; the driver, restarted, starts from those parameters and associates.
TEST_P(TIScenario, WEPProfileWithKeyTwoSurvivesADriverRestart) {
    BuildTI();
    CNICTIFamily& nic = AttachTI();
    Run(2000);
    ASSERT_TRUE(nic.IsActive());
    // A fixed random source makes the filler in the unused key quarters the same on every run.
    ScopedRandomSource random(LinearRandom(7));
    Apply(KeyTwoProfile());
    Run(4000);
    ASSERT_TRUE(ConnectedTo("Lab"));
    EXPECT_TRUE(nic.m_bPrivacyOn);
    EXPECT_EQ(nic.m_ucCurrentChannel, 11);
    EXPECT_EQ(nic.m_lRSSI, -55);

    const std::string keys = DriverValue("DefaultKeys");
    ASSERT_EQ(keys.size(), 40u);
    // Characters 20-29 form the third quarter, the slot of key index 2.
    EXPECT_EQ(keys.substr(20, 10), "0A1B2C3D4E");
    for (int quarter : {0, 1, 3})
        EXPECT_FALSE(IsHexText(keys.substr(quarter * 10, 10))) << keys;
    EXPECT_EQ(DriverValue("WepReq"), "2");
    // One-based: key index 2 is written as "3".
    EXPECT_EQ(DriverValue("DefaultKeyId"), "3");
    EXPECT_EQ(DriverValue("AuthentAlg"), Serial() ? "1" : "0");
    EXPECT_EQ(DriverValue("SSID"), "Lab");

    // The restarted driver reloads from the registry values checked above.
    ASSERT_TRUE(machine_->RestartAdapter(0));
    const DriverState restarted = machine_->AdapterState(0);
    EXPECT_EQ(restarted.wepKeys[2], std::vector<BYTE>(std::begin(kKeyTwo), std::end(kKeyTwo)));
    EXPECT_TRUE(restarted.wepKeys[0].empty());
    // transmitKey is zero-based, like the profile's key index.
    EXPECT_EQ(restarted.transmitKey, 2);
    EXPECT_TRUE(restarted.associated);
    Run(4000);
    EXPECT_TRUE(nic.IsActive());
    EXPECT_TRUE(ConnectedTo("Lab"));

    CNICProfile loaded(nic.GetModelType());
    ASSERT_TRUE(nic.LoadCurrentProfile(&loaded));
    EXPECT_TRUE(loaded.IsKeyDefined(2));
    EXPECT_FALSE(loaded.IsKeyDefined(0));
    EXPECT_EQ(loaded.GetDefaultKeyIndex(), 2);
}

TEST_P(TIScenario, WPAPSKThroughAuthenticationAndEncryption) {
    BuildTI();
    CNICTIFamily& nic = AttachTI();
    Run(2000);
    CNICProfile p = Profile("Psk");
    p.SetWPAEnabled(TRUE);
    ASSERT_TRUE(p.SetKeyMethod(kKeyMethodPSK));
    // 4 is WPA-PSK, the same mode the supplicant tests use for "HomeNet".
    ASSERT_TRUE(p.SetWPAAuthenticationMode(4));
    ASSERT_TRUE(p.SetEncryptionStatus(4));
    ASSERT_TRUE(p.SetPSKPassphrase("passphrase"));
    const auto requests = Apply(p);
    const auto auth = Only(requests, 0x0D010118, false);
    ASSERT_FALSE(auth.empty());
    // "04000000" is 4 in little-endian: the profile's WPA-PSK authentication mode.
    EXPECT_EQ(auth.back().in, "04000000");
    const auto wep = Only(requests, 0x0D01011B, false);
    ASSERT_FALSE(wep.empty());
    // The encryption status request carries 4, the value the profile set.
    EXPECT_EQ(wep.back().in, "04000000");
    Run(2000);
    EXPECT_FALSE(ConnectedTo("Psk")) << "WPA-PSK joins only with the keys of an authentication";
    // The MAC of the adapter from BuildTI, with the network's passphrase.
    ASSERT_TRUE(AuthenticateWithPsk({0x00, 0x0B, 0x6B, 0x12, 0x34, 0x56}, "passphrase"));
    Run(2000);
    EXPECT_TRUE(ConnectedTo("Psk"));
    EXPECT_EQ(nic.m_ucCurrentChannel, 1);
}

TEST_P(TIScenario, TransmitRateAndChannelRequests) {
    BuildTI();
    AttachTI();
    Run(2000);
    CNICProfile infra = Profile("Open");
    // Rate 0 means automatic.
    infra.m_ucTXRate = 0;
    infra.m_ucChannel = 6;
    auto requests = Apply(infra);
    if (Serial()) {
        const auto rate = Only(requests, 0xFF030010, false);
        ASSERT_EQ(rate.size(), 1u);
        // Serial: one rate request carrying 15 in little-endian, one bit for each of the four
        // supported rates.
        EXPECT_EQ(rate[0].in, "0f000000");
        // The PT-510's rate request is never sent to a serial model.
        EXPECT_TRUE(Only(requests, 0xFF01019C, false).empty());
        for (const Captured& c : Only(requests, 0xFF030008, false))
            EXPECT_NE(c.in.substr(0, 8), "01010504") << "ad hoc channel item";
    } else {
        const auto rate = Only(requests, 0xFF01019C, false);
        ASSERT_EQ(rate.size(), 2u);
        // PT-510: two rate requests, a two-byte form and a four-byte form, both zero for
        // automatic.
        EXPECT_EQ(rate[0].in, "0000");
        EXPECT_EQ(rate[1].in, "00000000");
        // In infrastructure mode the channel query-set is not used.
        EXPECT_TRUE(Only(requests, 0xFF03002D, true).empty());
    }
    Run(4000);
    EXPECT_TRUE(ConnectedTo("Open"));

    CNICProfile adhoc = Profile("Cell");
    adhoc.m_nNetworkMode = kNetworkModeAdHoc;
    adhoc.m_ucChannel = 9;
    adhoc.m_ucTXRate = Serial() ? 108 : 22;  // the serial radios have no 54 Mb/s
    // Three more seconds before switching to the ad hoc profile.
    Run(3000);
    requests = Apply(adhoc);
    if (Serial()) {
        const auto rate = Only(requests, 0xFF030010, false);
        ASSERT_EQ(rate.size(), 1u);
        EXPECT_EQ(rate[0].in, "0f000000");  // a rate without a bit: all rates, not none
        const auto items = Only(requests, 0xFF030008, false);
        ASSERT_FALSE(items.empty());
        // The ad hoc channel item comes first; hex characters 24-25 (byte 12) carry channel 9.
        EXPECT_EQ(items[0].in.substr(0, 8), "01010504");
        EXPECT_EQ(items[0].in.substr(24, 2), "09");
    } else {
        const auto rate = Only(requests, 0xFF01019C, false);
        ASSERT_EQ(rate.size(), 2u);
        // 22 in two little-endian bytes.
        EXPECT_EQ(rate[0].in, "1600");
        const auto channel = Only(requests, 0xFF03002D, true);
        ASSERT_EQ(channel.size(), 1u);
        // The bytes read little-endian as 0x00256A20, and 2452 MHz is channel 9.
        EXPECT_EQ(channel[0].out, "206a2500");  // 2452000 kHz
        EXPECT_EQ(channel[0].status, 0u);
    }
    Run(4000);
    EXPECT_TRUE(ConnectedTo("Cell"));
    EXPECT_EQ(ti_->m_ucCurrentChannel, 9);
    EXPECT_EQ(ti_->m_dwNetworkMode, static_cast<DWORD>(Ndis802_11IBSS));
    // In ad hoc mode the signal stays 0.
    EXPECT_EQ(ti_->m_ucSignal, 0);
}

TEST_P(TIScenario, EmptySSIDIsStoredAsANYAndSentEmpty) {
    BuildTI();
    CNICTIFamily& nic = AttachTI();
    Run(2000);
    const auto requests = Apply(Profile(""));
    const auto ssid = Only(requests, 0x0D010102, false);
    ASSERT_EQ(ssid.size(), 1u);
    // 72 hex characters: 36 zero bytes.
    EXPECT_EQ(ssid[0].in, std::string(72, '0'));
    // The driver key stores "ANY" for the empty SSID.
    EXPECT_EQ(DriverValue("SSID"), "ANY");
    Run(4000);
    // The strongest network it can join is the open one; the serial driver names it through its
    // SSID item.
    EXPECT_TRUE(ConnectedTo("Open")) << nic.m_strSSID;
}

TEST_P(TIScenario, AutomaticAuthenticationKeepsTheLinkItMade) {
    BuildTI();
    CNICTIFamily& nic = AttachTI();
    Run(2000);
    CNICProfile p = Profile("Shared");
    p.m_bUsePrivacy = TRUE;
    ASSERT_TRUE(p.SetKey(0, FALSE, "1122334455"));
    ASSERT_TRUE(p.SetDefaultKeyIndex(0));
    // 2: automatic authentication.
    ASSERT_TRUE(p.SetAuthenticationMode(2));
    Apply(p);
    // The serial model writes 65535 while in automatic mode; the PT-510 writes no value.
    EXPECT_EQ(DriverValue("AuthentAlg"), Serial() ? "65535" : "<missing>");
    Run(2000);
    ASSERT_TRUE(ConnectedTo("Shared"));  // the first attempt uses shared keys
    // The adapter reports the mode that joined, 1 (shared key), not 2.
    EXPECT_EQ(nic.m_dwAuthenticationMode, 1u);
    const auto later = RunCapturing(6000);
    EXPECT_FALSE(nic.IsLaterConfig());
    EXPECT_TRUE(ConnectedTo("Shared"));
    // A set of this OID would end the association.
    EXPECT_TRUE(Only(later, 0x0D010115, false).empty()) << "disassociated";
    if (Serial()) {
        // Once the link holds, the serial model's driver key holds 2.
        EXPECT_EQ(DriverValue("AuthentAlg"), "2");
    }
}

TEST_P(TIScenario, RadioOffAndOn) {
    BuildTI();
    CNICTIFamily& nic = AttachTI();
    Run(2000);
    Apply(Profile("Open"));
    Run(4000);
    ASSERT_TRUE(ConnectedTo("Open"));
    EXPECT_TRUE(nic.SetRadio(FALSE));
    // The switch reaches the driver at once, before any virtual time passes.
    EXPECT_FALSE(machine_->AdapterState(0).radioOn);
    Run(2000);
    EXPECT_FALSE(nic.IsRadioOn());
    // With the radio off, the adapter stays active while the link drops.
    EXPECT_TRUE(nic.IsActive());
    EXPECT_NE(nic.m_MediaState, NdisMediaStateConnected);
    EXPECT_TRUE(nic.SetRadio(TRUE));
    Run(3000);
    EXPECT_TRUE(nic.IsRadioOn());
    EXPECT_TRUE(ConnectedTo("Open"));
}

TEST_P(TIScenario, CountersFromTheTallyBlock) {
    // Traffic for adapter 0 starts at time 0 and runs through the whole test.
    BuildTI("xp", "16",
            R"(, "timeline": [{"at_ms": 0, "traffic": {"adapter": 0, "tx_bps": 1200000,
                                                        "rx_bps": 2400000}}])");
    CNICTIFamily& nic = AttachTI();
    Run(2000);
    Apply(Profile("Open"));
    Run(6000);
    ASSERT_TRUE(ConnectedTo("Open"));
    DWORD tx = 0;
    DWORD rx = 0;
    nic.GetLastSample(tx, rx);
    // 1500-byte frames: whole frames per second, so the sample is near the configured rate.
    EXPECT_NEAR(static_cast<double>(tx), 1200000.0, 12000.0 * 2);
    EXPECT_NEAR(static_cast<double>(rx), 2400000.0, 12000.0 * 2);
    ULONGLONG txTotal = 0;
    ULONGLONG rxTotal = 0;
    nic.GetTotals(txTotal, rxTotal);
    EXPECT_GT(txTotal, 0u);
    // Received bytes come in whole 1500-byte frames.
    EXPECT_EQ(rxTotal % 1500, 0u);
    NICStatistics statistics;
    ASSERT_TRUE(ReadStatisticsRecord(nic.m_aucStatistics, statistics));
    const DriverState state = machine_->AdapterState(0);
    if (Serial()) {
        EXPECT_GT(statistics.TransmittedFragmentCount, 0u);
        EXPECT_LE(statistics.TransmittedFragmentCount, state.txFrames);
        EXPECT_EQ(statistics.MulticastTransmittedFrameCount,
                  statistics.TransmittedFragmentCount / 16);
        EXPECT_GT(statistics.ReceivedFragmentCount, 0u);
    } else {
        // The PT-510's tally record leaves both fragment counters at zero; its errors come from
        // GetErrorCounts instead.
        EXPECT_EQ(statistics.TransmittedFragmentCount, 0u);
        EXPECT_EQ(statistics.ReceivedFragmentCount, 0u);
        // Both start at −2, so a call that wrote nothing would fail the checks below.
        LONG txErrors = -2;
        LONG rxErrors = -2;
        EXPECT_TRUE(static_cast<CNICPT510&>(nic).GetErrorCounts(txErrors, rxErrors));
        EXPECT_EQ(txErrors, 0);
        EXPECT_EQ(rxErrors, 0);
    }
}

TEST_P(TIScenario, DefaultProfileFromTheDefaultsSubkey) {
    // No networks are needed: the profile comes only from the adapter's defaults subkey.
    Build(std::string(R"({"os": "xp", "adapters": [{"model": ")") + GetParam() +
          R"(", "registry": {"defaults": {"SSID": "Factory", "NetworkType": "0",
              "PSMode": "2", "FragThresh": 2346}}}]})");
    CNICTIFamily& nic = AttachTI();
    CNICProfile p(nic.GetModelType());
    ASSERT_TRUE(nic.LoadDefaultProfile(&p));
    EXPECT_EQ(p.m_strSSID, "Factory");
    // NetworkType "0" loads as ad hoc.
    EXPECT_EQ(p.m_nNetworkMode, kNetworkModeAdHoc);
    // PSMode "2" loads as power mode 1.
    EXPECT_EQ(p.m_nPowerMode, 1);
    EXPECT_EQ(p.m_nFragmentThreshold, 2346);
}

// Test names allow only letters, digits and underscores, so the hyphenated model names are mapped.
INSTANTIATE_TEST_SUITE_P(Models, TIScenario, ::testing::Values("PT-510", "RM-410"),
                         [](const auto& info) {
                             return std::string(info.param) == "PT-510" ? "PT510" : "RMSerial";
                         });

// The PT-510's regulatory domain follows the channel list its driver reports.
class PT510DomainScenario : public NICFixture {};

TEST_F(PT510DomainScenario, DomainFromTheChannelList) {
    struct Case {
        int first;
        int last;
        WORD domain;  // 0: the static read fails
    };
    // The list 1-12 matches none of the domains, so the static read fails and the adapter stays
    // inactive.
    const Case cases[] = {{1, 11, 0x10},  {1, 13, 0x30},  {1, 14, 0x41},
                          {10, 11, 0x31}, {10, 13, 0x32}, {1, 12, 0}};
    for (const Case& c : cases) {
        std::string list;
        for (int channel = c.first; channel <= c.last; ++channel)
            list += (list.empty() ? "" : ",") + std::to_string(channel);
        Build(R"({"os": "xp", "adapters": [{"model": "PT-510", "regulatory_domain": [)" + list +
              "]}]}");
        auto nic = std::make_unique<CNICPT510>();
        ASSERT_TRUE(nic->Attach(listener_->GetSafeHwnd(), machine_->RegistryKey(0), TRUE));
        Run(2000);
        if (c.domain == 0) {
            EXPECT_FALSE(nic->IsActive()) << list;
        } else {
            EXPECT_TRUE(nic->IsActive()) << list;
            EXPECT_EQ(nic->m_wRegulatoryDomain, c.domain) << list;
            EXPECT_EQ(nic->m_aSupportedChannel.size(),
                      static_cast<std::size_t>(c.last - c.first + 1));
        }
        // Each case releases the adapter, then the transport, then the machine, before the next
        // Build.
        nic.reset();
        W32N_ResetTransport();
        machine_.reset();
    }
}

// Every model string of the family is enumerated as its model type, created by the factory and
// served by the simulated driver of its kind.
class TIEnumerationScenario : public NICFixture {};

TEST_F(TIEnumerationScenario, EveryModelStringGetsItsClassAndDriver) {
    // The PT-510 is model type 5, and every serial model string is type 2.
    std::vector<std::pair<std::string, int>> models = {{"PT-510", 5}};
    for (const std::string& name : CNICRMSerial::ModelStrings())
        models.emplace_back(name, 2);
    // Eight serial model strings plus the PT-510.
    ASSERT_EQ(models.size(), 9u);
    for (const auto& [name, type] : models) {
        Build(R"({"os": "2000", "adapters": [{"model": ")" + name + R"("}]})");
        EXPECT_EQ(CNICList::GetModelType(machine_->RegistryKey(0)), type) << name;
        std::unique_ptr<CNIC> nic = CreateModelAdapter(type);
        ASSERT_NE(nic, nullptr) << name;
        EXPECT_EQ(nic->GetModelType(), type);
        ASSERT_TRUE(nic->Attach(listener_->GetSafeHwnd(), machine_->RegistryKey(0), TRUE));
        Run(2000);
        EXPECT_TRUE(nic->IsActive()) << name;
        // Wireless mode follows the type: 0x06 for the PT-510 and 0x02 for serial models.
        EXPECT_EQ(nic->m_dwWirelessMode, type == 5 ? 0x06u : 0x02u) << name;
        nic.reset();
        W32N_ResetTransport();
        machine_.reset();
    }
}

// A serial driver that does not answer the RSSI request: the signal comes from its level 0-15.
class SerialSignalScenario : public NICFixture {};

TEST_F(SerialSignalScenario, SignalFromTheLevelWhenRSSIFails) {
    // The RSSI request fails its next 1000 times, starting at time 0.
    Build(std::string(R"({"os": "xp", "adapters": [{"model": "RM-835"}], "networks": [)") +
          kNetworks + R"(], "timeline": [{"at_ms": 0, "fail_oid": {"adapter": 0,
              "oid": 218169862, "count": 1000}}]})");
    auto nic = std::make_unique<CNICRMSerial>();
    ASSERT_TRUE(nic->Attach(listener_->GetSafeHwnd(), machine_->RegistryKey(0), TRUE));
    Run(2000);
    CNICProfile open(kModelTypeRMSerial);
    open.m_strSSID = "Open";  // -75 dBm: level 5 of 15
    nic->SetCurrentProfile(open, TRUE);
    Run(4000);
    ASSERT_EQ(nic->m_MediaState, NdisMediaStateConnected);
    // Level 5 of 15: 5 × 100 / 15 = 33.
    EXPECT_EQ(nic->m_ucSignal, 33);
    EXPECT_EQ(nic->m_ucLinkQuality, 33);
    // Converted back: 33 × 190 / 100 − 200 = 62 − 200 = −138.
    EXPECT_EQ(nic->m_lRSSI, 33 * 190 / 100 - 200);
    nic.reset();
}

// The serial family's back-off: on Windows 98 a failed status read leaves the adapter alone for
// 10 s; on Windows XP the next tick reads again.
class SerialBackOffScenario : public NICFixture,
                              public ::testing::WithParamInterface<const char*> {};

TEST_P(SerialBackOffScenario, FailedStatusRead) {
    const bool win98 = std::string(GetParam()) == "98";
    // A single failure armed at 5500 ms on an RM-845.
    Build(std::string(R"({"os": ")") + GetParam() +
          R"(", "adapters": [{"model": "RM-845"}],
              "timeline": [{"at_ms": 5500, "fail_oid": {"adapter": 0, "oid": 4278386726, "count": 1}}]})");
    auto nic = std::make_unique<CNICRMSerial>();
    ASSERT_TRUE(nic->Attach(listener_->GetSafeHwnd(), machine_->RegistryKey(0), TRUE));
    const auto requests = Parse(Capture([&] { loop_->RunFor(20000); }));
    // These channel queries are the status reads whose spacing is measured.
    const auto channel = Only(requests, 0xFF030026, true);
    auto failed = std::find_if(channel.begin(), channel.end(),
                               [](const Captured& c) { return c.status != 0; });
    ASSERT_NE(failed, channel.end());
    ASSERT_NE(failed + 1, channel.end());
    // Virtual time in ms between the failed read and the next one.
    const std::uint64_t gap = (failed + 1)->t - failed->t;
    if (win98) {
        EXPECT_EQ(gap, 10000u);
        // The ticks in between still probe the adapter, but read no status.
        const auto probes = Only(requests, 0x01010102, true);
        const auto between = std::count_if(probes.begin(), probes.end(), [&](const Captured& c) {
            return c.t > failed->t && c.t < failed->t + 10000;
        });
        // Ten seconds of ticks in between, of which at least 8 probe the adapter.
        EXPECT_GE(between, 8);
        const auto rate = Only(requests, 0xFF03000F, true);
        EXPECT_EQ(std::count_if(rate.begin(), rate.end(),
                                [&](const Captured& c) {
                                    return c.t > failed->t && c.t < failed->t + 10000;
                                }),
                  0);
    } else {
        // On XP the next read comes at the next 1-second tick.
        EXPECT_EQ(gap, 1000u);
    }
    nic.reset();
}

// The names become Win98 and Winxp.
INSTANTIATE_TEST_SUITE_P(OS, SerialBackOffScenario, ::testing::Values("98", "xp"),
                         [](const auto& info) { return std::string("Win") + info.param; });

}  // namespace

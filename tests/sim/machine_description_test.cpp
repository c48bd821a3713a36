/*
 * Checks ParseMachineDescription, which turns JSON text into a MachineDescription or returns false
 * with an error message that names the faulty place as a path such as adapters[1].model. The tests
 * cover rejected inputs and their messages, the nesting limit on registry keys, and the defaults
 * filled in for omitted fields and adapter models. They also cover the byte encoding of registry
 * values, the ordering of timeline entries, the standalone ParseTimelineAction, and the channel
 * and frequency conversions. Each parse writes into a caller-owned MachineDescription, and one
 * test reuses the same object across several parses.
 */
#include "sim/machine_description.h"

#include <gtest/gtest.h>

#include "platform/registry_api.h"
#include "sim/emulator_table.h"

namespace {

// One rejected input and the text its error must begin with; only the prefix is compared, so any
// detail the parser appends after it does not matter.
struct BadCase {
    const char* json;
    const char* message;
};

TEST(MachineDescriptionTest, BadDescriptionsNameTheirPlace) {
    // Each message starts with the path of the faulty element: array positions in brackets, object
    // keys joined by dots, a registry key name as written (Software\\X), and a bare position such
    // as timeline[0] when the whole entry is at fault. Input that is not JSON is reported by line
    // and column, or by the parser's own exception text.
    const BadCase cases[] = {
        {R"({"adapters": [{"model": "KA-410"}, {"mdoel": "KA-410"}]})",
         "adapters[1].mdoel: unknown key"},
        {R"({"adapters": [{"model": "KA-410"}, {}]})", "adapters[1].model: required"},
        {R"({"oss": "xp"})", "oss: unknown key"},
        // A number no JSON number type holds (found by the fuzzer: it escaped as an exception).
        {R"({"networks": [{"ssid": "a", "bssid": "00:0F:66:00:00:01", "frequency_khz": 51e80000}]})",
         "not valid JSON ([json.exception.out_of_range.406] number overflow parsing '51e80000')"},
        {R"({"os": "vista"})", "os: must be one of 95, 98, me, nt4, 2000, xp"},
        {R"({"adapters": [{"model": "A", "instance": "12"}]})",
         "adapters[0].instance: must be 4 digits"},
        {R"({"adapters": [{"model": "A"}, {"model": "B", "instance": "0000"}]})",
         "adapters[1].instance: same as adapters[0]"},
        {R"({"adapters": [{"model": "A", "mac": "01:00:5E:00:00:01"}]})",
         "adapters[0].mac: must be a unicast address"},
        {R"({"adapters": [{"model": "A", "driver_date": "2004-13-01"}]})",
         "adapters[0].driver_date: must be YYYY-MM-DD"},
        {R"({"adapters": [{"model": "A", "driver_version": "1.2.3"}]})",
         "adapters[0].driver_version: must be four numbers like 5.1.2600.0"},
        {R"({"adapters": [{"model": "A", "wpa": 1}]})", "adapters[0].wpa: must be true or false"},
        {R"({"adapters": [{"model": "A", "registry": {"X": true}}]})",
         "adapters[0].registry.X: must be a string, an integer, {\"hex\"}, {\"multi\"}, "
         "{\"expand\"} or a subkey"},
        {R"({"networks": [{"ssid": "a", "bssid": "00:0F:66:00:00:01", "chanel": 6}]})",
         "networks[0].chanel: unknown key"},
        {R"({"networks": [{"bssid": "00:0F:66:00:00:01"}]})", "networks[0].ssid: required"},
        {R"({"networks": [{"ssid": "a", "bssid": "FF:FF:FF:FF:FF:FF"}]})",
         "networks[0].bssid: must be a unicast address"},
        {R"({"networks": [{"ssid": "a", "bssid": "00:0F:66:00:00:01", "channel": 15}]})",
         "networks[0].channel: not a channel of the band"},
        {R"({"networks": [{"ssid": "a", "bssid": "00:0F:66:00:00:01", "channel": 6, "frequency_khz": 2437000}]})",
         "networks[0].frequency_khz: give either channel or frequency_khz"},
        {R"({"networks": [{"ssid": "a", "bssid": "00:0F:66:00:00:01", "frequency_khz": 5180000}]})",
         "networks[0].frequency_khz: not in the network's band"},
        {R"({"networks": [{"ssid": "a", "bssid": "00:0F:66:00:00:01", "security": "wep"}]})",
         "networks[0].wep_keys: no key at wep_key_index 0"},
        {R"({"networks": [{"ssid": "a", "bssid": "00:0F:66:00:00:01", "security": "wep", "wep_keys": ["0102"]}]})",
         "networks[0].wep_keys[0]: must hold 5, 13 or 16 bytes"},
        {R"({"networks": [{"ssid": "a", "bssid": "00:0F:66:00:00:01", "security": "wpa-psk", "psk": "short"}]})",
         "networks[0].psk: must be a passphrase of 8 to 63 characters or 64 hex digits"},
        {R"({"networks": [{"ssid": "a", "bssid": "00:0F:66:00:00:01", "psk": "longenough"}]})",
         "networks[0].psk: only for security wpa-psk and wpa-none"},
        {R"({"networks": [{"ssid": "a", "bssid": "00:0F:66:00:00:01", "security": "wpa-eap", "eap": {"method": "pap"}}]})",
         "networks[0].eap.method: must be one of peap, ttls, tls, leap, md5"},
        {R"({"networks": [{"ssid": "a", "bssid": "00:0F:66:00:00:01", "security": "wpa-none", "psk": "longenough"}]})",
         "networks[0].security: wpa-none needs mode adhoc"},
        {R"({"networks": [{"ssid": "a", "bssid": "00:0F:66:00:00:01"}, {"ssid": "b", "bssid": "00:0f:66:00:00:01"}]})",
         "networks[1].bssid: same as networks[0]"},
        {R"({"networks": [{"ssid": "a", "bssid": "00:0F:66:00:00:01", "ies_hex": "0"}]})",
         "networks[0].ies_hex: must be up to 2048 bytes as an even number of hex digits"},
        {R"({"services": {"WZCSVC": {"state": "paused"}}})",
         "services.WZCSVC.state: must be one of running, stopped"},
        {R"({"services": {"WZCSVC": {"stop": 5}}})", "services.WZCSVC.stop: unknown key"},
        {R"({"registry": {"HKCR": {}}})", "registry.HKCR: unknown key"},
        {R"({"registry": {"HKLM": {"Software\\X": {"B": {"hex": "zz"}}}}})",
         "registry.HKLM.Software\\X.B.hex: must be an even number of hex digits"},
        {R"({"timeline": [{"unplug": 0}]})", "timeline[0].at_ms: required"},
        {R"({"adapters": [{"model": "A"}], "timeline": [{"at_ms": 5, "unplug": 1}]})",
         "timeline[0].unplug: no adapter 1"},
        {R"({"adapters": [{"model": "A"}], "timeline": [{"at_ms": 5, "unplug": 0, "plug": 0}]})",
         "timeline[0].plug: one action per entry"},
        {R"({"timeline": [{"at_ms": 5}]})",
         "timeline[0]: no action (unplug, plug, add_network, remove_network, set_rssi, fail_oid, "
         "service, traffic)"},
        {R"({"adapters": [{"model": "A"}], "timeline": [{"at_ms": 5, "fail_oid": {"adapter": 0, "oid": "0xZZ"}}]})",
         "timeline[0].fail_oid.oid: must be a number like \"0x0D010102\""},
        {R"({"timeline": [{"at_ms": -1, "service": {"name": "W", "state": "running"}}]})",
         "timeline[0].at_ms: must be between 0 and 1099511627776"},
        {"{\n  \"os\": \"xp\",\n  \"adapters\": [\n}", "line 4, column 1: not valid JSON"},
        {"[1]", "the description must be a JSON object"},
    };
    // A fresh description and error string for every case, so nothing one case left behind can
    // satisfy the next.
    for (const BadCase& c : cases) {
        MachineDescription desc;
        std::string error;
        EXPECT_FALSE(ParseMachineDescription(c.json, &desc, &error)) << c.json;
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << "got: " << error << "\nwanted: " << c.message;
    }
}

// Registry keys nested deeper than the registry holds are refused with a message, however deep the
// file goes (20,000 levels used to exhaust the stack).
TEST(MachineDescriptionTest, RegistryKeyDepthIsBounded) {
    // Builds depth nested subkeys named k under HKLM; depth 2 gives {"registry": {"HKLM": {"k":
    // {"k": {}}}}}, with one closing brace per opened k plus two for HKLM and the top object.
    const auto nested = [](int depth) {
        std::string text = R"({"registry": {"HKLM": )";
        for (int i = 0; i < depth; ++i)
            text += R"({"k": )";
        text += "{}";
        text += std::string(depth, '}');
        return text + "}}";
    };
    // 512 levels is the deepest accepted and 513 the first refused; 20000 checks that the refusal
    // still comes as a message at a depth far past the limit.
    for (const auto& [depth, ok] : {std::pair{512, true}, {513, false}, {20000, false}}) {
        MachineDescription desc;
        std::string error;
        EXPECT_EQ(ParseMachineDescription(nested(depth), &desc, &error), ok) << depth;
        if (!ok) {
            EXPECT_NE(error.find("nested at most 512 levels deep"), std::string::npos) << depth;
        }
    }
}

TEST(MachineDescriptionTest, DefaultsFillTheMachine) {
    MachineDescription desc;
    std::string error;
    // Only models, one MAC, names and a band are given; everything checked below is filled in by
    // the parser.
    ASSERT_TRUE(ParseMachineDescription(
        R"({"adapters": [{"model": "KA-410"}, {"model": "PT-510", "mac": "00:0B:6B:12:34:56"}],
            "networks": [{"ssid": "Office", "bssid": "00:0F:66:00:00:01"},
                         {"ssid": "Five", "bssid": "00:0F:66:00:00:02", "band": "a"}]})",
        &desc, &error))
        << error;
    EXPECT_EQ(desc.os, "xp");
    // version is derived from os, so the default xp must map back to the XP family.
    EXPECT_EQ(FamilyOfVersion(desc.version), kOSWinXP);
    ASSERT_EQ(desc.adapters.size(), 2u);
    const AdapterDesc& a = desc.adapters[0];
    // Instances are numbered from 0000 in the order the adapters are listed.
    EXPECT_EQ(a.instance, "0000");
    EXPECT_EQ(desc.adapters[1].instance, "0001");
    EXPECT_EQ(a.description, "Norvo N-510 PCI Adapter");
    EXPECT_EQ(a.regulatoryDomainJson, "16");
    EXPECT_EQ(a.configVersion, 4u);
    EXPECT_TRUE(a.wpa && a.present && a.radio);
    // The given MAC 00:0B:6B:12:34:56 reappears as the last group 000B6B123456 of the generated
    // id.
    EXPECT_EQ(desc.adapters[1].netCfgInstanceId, "{4E505300-0000-4000-8000-000B6B123456}");
    // The first adapter has no MAC, yet it still gets an id and a service name of its own.
    EXPECT_NE(a.netCfgInstanceId, desc.adapters[1].netCfgInstanceId);
    EXPECT_NE(a.serviceName, desc.adapters[1].serviceName);
    // A network with neither channel nor frequency gets channel 6, its frequency 2437000 kHz, and
    // a default rssi of -60.
    EXPECT_EQ(desc.networks[0].channel, 6);
    EXPECT_EQ(desc.networks[0].frequencyKhz, 2437000u);
    EXPECT_EQ(desc.networks[0].rssi, -60);
    // Band a with no channel gives 5180000 kHz, the frequency ChannelToFrequencyKhz returns for
    // channel 36 in that band.
    EXPECT_EQ(desc.networks[1].frequencyKhz, 5180000u);
    // WZCSVC and MDC8021X are installed and running on XP.
    ASSERT_EQ(desc.services.size(), 2u);
    EXPECT_EQ(desc.services[0].name, "WZCSVC");
    EXPECT_EQ(desc.services[1].name, "MDC8021X");

    // The same desc is reused, and the 2000 and 98 parses leave 2 and then 1 services, so each
    // parse replaces the service list rather than adding to it; the lower-case wzcsvc matches
    // WZCSVC.
    ASSERT_TRUE(ParseMachineDescription(
        R"({"os": "2000", "services": {"wzcsvc": {"installed": true}}})", &desc, &error));
    ASSERT_EQ(desc.services.size(), 2u);  // named in another case: not added twice
    // On 98 only MDC8021X is present by default.
    ASSERT_TRUE(ParseMachineDescription(R"({"os": "98"})", &desc, &error));
    ASSERT_EQ(desc.services.size(), 1u);
    EXPECT_EQ(desc.services[0].name, "MDC8021X");
}

// Each model's adapter defaults come from its row of the emulator table; names without a row get
// the generic ones, with the driver file named after the model.
TEST(MachineDescriptionTest, AdapterDefaultsFollowTheModelsEmulatorRow) {
    MachineDescription desc;
    std::string error;
    ASSERT_TRUE(ParseMachineDescription(
        R"({"adapters": [{"model": "KA-410"}, {"model": "pt-560"}, {"model": "NE-2000"},
                         {"model": "PT-560", "matching_id": "pci\\given"}]})",
        &desc, &error))
        << error;
    ASSERT_EQ(desc.adapters.size(), 4u);
    // Expectations are read from the emulator row, so this checks the link between model and row,
    // not the row's text.
    const EmulatorDefaults& ka410 = GetEmulatorDefaults("KA-410");
    EXPECT_EQ(desc.adapters[0].description, ka410.description);
    // The driver file is the model name lower-cased without its hyphen: KA-410 gives ka410.sys,
    // and NE-2000, which has no row, gives ne2000.sys.
    EXPECT_EQ(desc.adapters[0].driverFile, "ka410.sys");
    EXPECT_EQ(desc.adapters[0].firmwareVersion, ka410.firmwareVersion);
    EXPECT_EQ(desc.adapters[0].driverDate, ka410.driverDate);
    // The unmanaged card's hardware id, whatever the case of the model name.
    EXPECT_EQ(desc.adapters[1].matchingId, "pci\\ven_104c&dev_9066&subsys_9066104c&rev_00");
    EXPECT_EQ(desc.adapters[2].driverFile, "ne2000.sys");
    // NE-2000 has no row, so it gets the generic description and a matching id that starts with
    // pci\\ven_1a2e&dev_ yet differs from KA-410's.
    EXPECT_EQ(desc.adapters[2].description, "Norvo N-510 PCI Adapter");
    EXPECT_EQ(desc.adapters[2].matchingId.rfind("pci\\ven_1a2e&dev_", 0), 0u);
    EXPECT_NE(desc.adapters[2].matchingId, desc.adapters[0].matchingId);
    // An explicit matching_id is kept as given, even though PT-560 has a row of its own.
    EXPECT_EQ(desc.adapters[3].matchingId, "pci\\given");
}

TEST(MachineDescriptionTest, RegistryValueSyntaxAndTimelineOrder) {
    MachineDescription desc;
    std::string error;
    // Values are checked by position, so the parser keeps registry values in the order they are
    // written.
    ASSERT_TRUE(ParseMachineDescription(
        R"({"adapters": [{"model": "A"}],
            "registry": {"HKCU": {"Software\\Example": {"S": "text", "D": 4294967295, "N": -1,
                "B": {"hex": "00ff"}, "M": {"multi": ["a", "bc"]}, "E": {"expand": "%x%"},
                "Sub": {"hex": {"inner": 1}}}}},
            "timeline": [{"at_ms": 300, "unplug": 0}, {"at_ms": 100, "plug": 0},
                         {"at_ms": 100, "fail_oid": {"adapter": 0, "oid": 218169602, "count": 3}}]})",
        &desc, &error))
        << error;
    ASSERT_EQ(desc.hkcu.subkeys.size(), 1u);
    const RegistryKeyDesc& key = desc.hkcu.subkeys[0];
    EXPECT_EQ(key.path, "Software\\Example");
    ASSERT_EQ(key.values.size(), 6u);
    EXPECT_EQ(key.values[0].type, REG_SZ);
    // REG_SZ data includes the terminating zero byte.
    EXPECT_EQ(key.values[0].data, (std::vector<BYTE>{'t', 'e', 'x', 't', 0}));
    // 4294967295 and -1 both become the same four 0xFF bytes, so integers are stored as 32 bits,
    // with -1 in two's complement.
    EXPECT_EQ(key.values[1].data, (std::vector<BYTE>{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(key.values[2].data, (std::vector<BYTE>{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(key.values[3].type, REG_BINARY);
    EXPECT_EQ(key.values[3].data, (std::vector<BYTE>{0x00, 0xFF}));
    EXPECT_EQ(key.values[4].type, REG_MULTI_SZ);
    // Each string ends in a zero and the list ends in one more, so ["a", "bc"] takes 2 + 3 + 1 = 6
    // bytes.
    EXPECT_EQ(key.values[4].data, (std::vector<BYTE>{'a', 0, 'b', 'c', 0, 0}));
    EXPECT_EQ(key.values[5].type, REG_EXPAND_SZ);
    // An object that is not a value form is a subkey, even when named like one.
    ASSERT_EQ(key.subkeys.size(), 1u);
    // Sub's member hex holds an object rather than a string of hex digits, so Sub becomes a subkey
    // and hex a subkey under it.
    ASSERT_EQ(key.subkeys[0].subkeys.size(), 1u);
    EXPECT_EQ(key.subkeys[0].subkeys[0].path, "hex");

    // Entries are sorted by at_ms, so the two at 100 come before the one at 300 that was listed
    // first.
    ASSERT_EQ(desc.timeline.size(), 3u);
    EXPECT_EQ(desc.timeline[0].action.kind, TimelineAction::Kind::kPlug);  // equal times keep order
    EXPECT_EQ(desc.timeline[1].action.kind, TimelineAction::Kind::kFailOid);
    // The oid may be a plain decimal number: 218169602 equals 0x0D010102.
    EXPECT_EQ(desc.timeline[1].action.oid, 0x0D010102u);
    EXPECT_EQ(desc.timeline[2].atMs, 300u);
}

TEST(MachineDescriptionTest, SingleActionsForARunningMachine) {
    TimelineAction action;
    std::string error;
    // The second argument is the number of adapters that an adapter index is checked against.
    ASSERT_TRUE(ParseTimelineAction(R"({"set_rssi": {"bssid": "00:0F:66:00:00:01", "rssi": -80}})",
                                    1, &action, &error));
    EXPECT_EQ(action.kind, TimelineAction::Kind::kSetRssi);
    EXPECT_EQ(action.rssi, -80);
    // With 2 adapters only indices 0 and 1 exist; errors on a single action are rooted at action
    // rather than timeline[n].
    EXPECT_FALSE(ParseTimelineAction(R"({"unplug": 2})", 2, &action, &error));
    EXPECT_EQ(error, "action.unplug: no adapter 2");
    // at_ms belongs only to timeline entries, not to a standalone action.
    EXPECT_FALSE(ParseTimelineAction(R"({"at_ms": 5, "unplug": 0})", 2, &action, &error));
    EXPECT_EQ(error, "action.at_ms: unknown key");
}

TEST(MachineDescriptionTest, ChannelsAndFrequencies) {
    // Channel 1 at 2412000 and channel 6 at 2437000 are 5000 kHz apart per channel; channel 14 at
    // 2484000 lies off that step, since 2412000 + 13 × 5000 is 2477000.
    EXPECT_EQ(ChannelToFrequencyKhz(1, Band::kG), 2412000u);
    EXPECT_EQ(ChannelToFrequencyKhz(14, Band::kB), 2484000u);
    EXPECT_EQ(ChannelToFrequencyKhz(36, Band::kA), 5180000u);
    // Channel 0 gives 0, and a frequency between channels, such as 2413000, gives channel 0.
    EXPECT_EQ(ChannelToFrequencyKhz(0, Band::kG), 0u);
    EXPECT_EQ(FrequencyKhzToChannel(2437000), 6);
    EXPECT_EQ(FrequencyKhzToChannel(2484000), 14);
    EXPECT_EQ(FrequencyKhzToChannel(5180000), 36);
    EXPECT_EQ(FrequencyKhzToChannel(2413000), 0);
}

}  // namespace

// The adapter commands of netpanelctl run against simulated machines on the virtual clock: the
// embedded demo machine, a scripted shell session through a timeline, the JSON fields scripts
// rely on, and the exit statuses.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "core/demo_machine.h"
#include "sim/machine_description.h"
#include "tests/platform/hive_test_util.h"
#include "tools/adapter_format.h"
#include "tools/netpanelctl.h"

namespace {

using nlohmann::json;

// Result of one netpanelctl run: its exit status and everything it wrote to standard output and
// standard error, captured as text so tests can parse or search it.
struct CtlResult {
    int status;
    std::string out;
    std::string err;
};

// The machine most tests here run on: one KA-410 adapter, an infrastructure network Lobby at -50
// dBm, an ad hoc cell Cell at -70 dBm, and a timeline that unplugs adapter 0 at 20 s and plugs it
// back at 30 s of virtual time. The status and watch tests below depend on these instants.
constexpr char kMachine[] = R"({
  "os": "xp",
  "adapters": [{"model": "KA-410", "mac": "00:0B:6B:00:00:07"}],
  "networks": [
    {"ssid": "Lobby", "bssid": "00:0F:66:00:00:01", "channel": 1, "band": "b", "rssi": -50},
    {"ssid": "Cell", "bssid": "02:00:00:00:00:09", "channel": 3, "mode": "adhoc", "rssi": -70}
  ],
  "timeline": [{"at_ms": 20000, "unplug": 0}, {"at_ms": 30000, "plug": 0}]
})";

// Fixture whose home_ scratch folder is the --home of every run, so profiles, policy and imported
// registry data persist between calls within one test but never carry over into the next.
class AdapterCommandsTest : public ::testing::Test {
  protected:
    // Runs netpanelctl in-process with input as standard input. --home is inserted first, so after
    // Fast the arguments read --home H --machine M --fast followed by the caller's own.
    CtlResult Ctl(std::vector<std::string> args, const std::string& input = "") {
        args.insert(args.begin(), {"--home", home_.path().string()});
        std::istringstream in(input);
        std::ostringstream out, err;
        int status = RunNetpanelctl(args, in, out, err);
        return {status, out.str(), err.str()};
    }
    // The simulated machine of kMachine, on the virtual clock.
    CtlResult Fast(std::vector<std::string> args, const std::string& input = "") {
        // MachineFile rewrites machine.json on every call, so each run reads the same kMachine.
        // --fast puts the simulation on the virtual clock, which is why waits of many seconds
        // finish at once.
        args.insert(args.begin(), {"--machine", MachineFile(), "--fast"});
        return Ctl(args, input);
    }
    // Writes in binary mode so no newline translation alters the text, and returns the full path
    // for use as a command argument.
    std::string WriteFile(const std::string& name, const std::string& text) {
        const auto path = home_.path() / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    std::string MachineFile() { return WriteFile("machine.json", kMachine); }

    // Splits output into lines and parses each as its own JSON document, the form shell and watch
    // print in --json mode. A line that is not JSON makes json::parse throw, which fails the test.
    static std::vector<json> Lines(const std::string& text) {
        std::vector<json> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(json::parse(line));
        return lines;
    }
    // Gathers an object's keys into an ordered set, so the field checks compare names regardless
    // of output order.
    static std::set<std::string> Keys(const json& object) {
        std::set<std::string> keys;
        for (const auto& [key, value] : object.items())
            keys.insert(key);
        return keys;
    }

    ScratchFolder home_;
};

// Checks that the embedded demo description covers what the tour shows: all four security kinds,
// exactly one ad hoc and one hidden network, shared-key WEP, PEAP for EAP, at least five signal
// changes, and a timeline reaching 60 s.
TEST(DemoMachine, DescribesTheTourMachine) {
    MachineDescription desc;
    std::string error;
    ASSERT_TRUE(ParseMachineDescription(DemoMachineJson(), &desc, &error)) << error;
    EXPECT_EQ(desc.os, "xp");
    ASSERT_EQ(desc.adapters.size(), 1u);
    EXPECT_EQ(desc.adapters[0].model, "KA-410");
    std::set<Security> security;
    int adhoc = 0, hidden = 0;
    for (const NetworkDesc& net : desc.networks) {
        security.insert(net.security);
        adhoc += net.mode == NetworkMode::kAdhoc ? 1 : 0;
        hidden += net.hidden ? 1 : 0;
        if (net.security == Security::kWep) {
            EXPECT_TRUE(net.wepShared);
        }
        if (net.security == Security::kWpaEap) {
            ASSERT_TRUE(net.eap.has_value());
            EXPECT_EQ(net.eap->method, "peap");
        }
    }
    EXPECT_EQ(security, (std::set<Security>{Security::kOpen, Security::kWep, Security::kWpaPsk,
                                            Security::kWpaEap}));
    EXPECT_EQ(adhoc, 1);
    EXPECT_EQ(hidden, 1);
    int rssiChanges = 0;
    for (const TimelineEntry& entry : desc.timeline)
        rssiChanges += entry.action.kind == TimelineAction::Kind::kSetRssi ? 1 : 0;
    EXPECT_GE(rssiChanges, 5);
    EXPECT_GE(desc.timeline.back().atMs, 60000u);
}

// Rates are in 802.11 units of 500 kbps, so 2 reads as 1 Mbps, 11 as 5.5 and 22 as 11. The
// expected texts show that the top basic-rate bit is masked off, so 0x82 also gives 1 Mbps.
TEST(SurveyText, Rates) {
    struct Case {
        std::vector<BYTE> rates;
        std::string text;
    };
    // Reading stops at the first zero byte, so the 12 after the zero in the first case is dropped.
    // As the third and fourth cases show, an entry of 12 (6 Mbps, also written 0x8C) yields the
    // full b/g list rather than the listed entries. Sixteen nonzero bytes are all read.
    const Case cases[] = {
        {{2, 4, 11, 22, 0, 12}, "1/2/5.5/11 Mbps"},
        {{0x82, 0x84, 0x8B, 0x96}, "1/2/5.5/11 Mbps"},  // basic-rate bits are masked
        {{2, 4, 12, 0}, "1/2/5.5/11/6/9/12/18/24/36/48/54 Mbps"},
        {{2, 0x8C}, "1/2/5.5/11/6/9/12/18/24/36/48/54 Mbps"},
        {{}, ""},
        {std::vector<BYTE>(16, 4), "2/2/2/2/2/2/2/2/2/2/2/2/2/2/2/2 Mbps"},  // no zero byte
    };
    for (const Case& c : cases) {
        std::vector<BYTE> rates = c.rates;
        // Pads each case to the fixed 16-byte rate array the formatter is given; the added zeros
        // end the list.
        rates.resize(16, 0);
        EXPECT_EQ(SurveyRatesText(rates.data(), rates.size()), c.text);
    }
    // FormatRate uses the same 500 kbps units, so 108 gives 54 Mbps, and 0 is shown as Auto.
    EXPECT_EQ(FormatRate(0), "Auto");
    EXPECT_EQ(FormatRate(11), "5.5 Mbps");
    EXPECT_EQ(FormatRate(108), "54 Mbps");
    // Quality bands as these cases pin them: 60 is Good, 59 Fair, 29 Poor, while 0 and 101 show as
    // Not Applicable.
    EXPECT_EQ(FormatQuality(0), "Not Applicable");
    EXPECT_EQ(FormatQuality(60), "60% (Good)");
    EXPECT_EQ(FormatQuality(59), "59% (Fair)");
    EXPECT_EQ(FormatQuality(29), "29% (Poor)");
    EXPECT_EQ(FormatQuality(101), "Not Applicable");
}

// The scripted session: apply a profile, wait, status; the timeline unplugs the adapter (status
// inactive) and plugs it back (status active and connected again).
TEST_F(AdapterCommandsTest, ShellSessionFollowsTheTimeline) {
    // Profile for kMachine's Lobby network, written as a file and saved into the store by the
    // session itself.
    const std::string profile =
        WriteFile("lobby.json", R"({"ProfileName": "Lobby", "SSID": "Lobby", "NetworkMode": 1})");
    // Virtual time: wait 3 lands well before the unplug at 20 s, wait 19 brings the clock to about
    // 22 s with the adapter out, and wait 10 to about 32 s, after the plug at 30 s. The comment
    // line and the three waits print nothing, which leaves seven JSON answers.
    const CtlResult run = Fast({"--json", "shell"},
                               "# a scripted session\n"
                               "profiles save " +
                                   profile +
                                   "\n"
                                   "profiles apply Lobby\n"
                                   "wait 3\n"
                                   "status\n"
                                   "wait 19\n"
                                   "status\n"
                                   "wait 10\n"
                                   "status\n"
                                   "profiles list\n"
                                   "profiles show --current\n");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<json> lines = Lines(run.out);
    // The seven answers, in order: save, apply, three statuses, list, and show --current.
    ASSERT_EQ(lines.size(), 7u) << run.out;
    // The store starts empty in a fresh home, so the first saved profile gets index 0.
    EXPECT_EQ(lines[0]["index"], 0);
    EXPECT_EQ(lines[1]["applied"], "Lobby");
    EXPECT_EQ(lines[2]["active"], true);
    // Media state 0 while associated; the status taken during the unplug expects 1.
    EXPECT_EQ(lines[2]["media_state"], 0);
    EXPECT_EQ(lines[2]["ssid"], "Lobby");
    // These values come straight from kMachine's Lobby entry: its BSSID and -50 dBm.
    EXPECT_EQ(lines[2]["bssid"], "00:0F:66:00:00:01");
    EXPECT_EQ(lines[2]["rssi"], -50);
    // Taken at about 22 s, after the timeline unplugged adapter 0.
    EXPECT_EQ(lines[3]["active"], false);
    EXPECT_EQ(lines[3]["media_state"], 1);
    // Taken at about 32 s: after the plug at 30 s the adapter is associated to Lobby again without
    // a second apply.
    EXPECT_EQ(lines[4]["active"], true);
    EXPECT_EQ(lines[4]["media_state"], 0);
    EXPECT_EQ(lines[4]["ssid"], "Lobby");
    // The list holds only the one saved profile, flagged as current after the apply.
    ASSERT_EQ(lines[5].size(), 1u);
    EXPECT_EQ(lines[5][0]["current"], true);
    EXPECT_EQ(lines[6]["SSID"], "Lobby");  // what the driver was configured with

    // The store persists in the home: a later run finds the profile.
    const CtlResult again = Fast({"profiles", "show", "Lobby"});
    // A separate run with the same home, so only what was written into the home can carry the
    // profile over.
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(json::parse(again.out)["SSID"], "Lobby");
}

// Pins the exact set of JSON fields for status, scan, adapters and profiles list, so adding,
// renaming or dropping a field that scripts read fails here.
TEST_F(AdapterCommandsTest, JsonFields) {
    CtlResult run = Fast({"--json", "status"});
    ASSERT_EQ(run.status, 0) << run.err;
    const json status = json::parse(run.out);
    EXPECT_EQ(Keys(status), (std::set<std::string>{"index",
                                                   "key",
                                                   "service",
                                                   "model_type",
                                                   "active",
                                                   "radio",
                                                   "mac",
                                                   "driver_version",
                                                   "driver_text",
                                                   "firmware_version",
                                                   "regulatory_domain",
                                                   "channels",
                                                   "rates",
                                                   "wireless_mode",
                                                   "wpa_capable",
                                                   "encryptions",
                                                   "media_state",
                                                   "network_mode",
                                                   "ssid",
                                                   "bssid",
                                                   "channel",
                                                   "tx_rate",
                                                   "rssi",
                                                   "signal",
                                                   "link_quality",
                                                   "privacy",
                                                   "wep_status",
                                                   "auth_mode",
                                                   "power_mode",
                                                   "tx_sample",
                                                   "rx_sample",
                                                   "wzc_control",
                                                   "supplicant_status",
                                                   "ip"}));
    EXPECT_EQ(Keys(status["ip"]),
              (std::set<std::string>{"valid", "dhcp", "addresses", "gateways", "dns"}));
    // Expected values for kMachine's single KA-410 adapter.
    EXPECT_EQ(status["model_type"], 6);
    EXPECT_EQ(status["mac"], "00:0B:6B:00:00:07");
    EXPECT_TRUE(status["active"].get<bool>());

    // --wait 5 lets five virtual seconds of scanning pass before the results are read.
    run = Fast({"--json", "scan", "--wait", "5"});
    ASSERT_EQ(run.status, 0) << run.err;
    const json scan = json::parse(run.out);
    // Both networks of kMachine appear, Lobby first.
    ASSERT_EQ(scan.size(), 2u);
    EXPECT_EQ(Keys(scan[0]),
              (std::set<std::string>{"ssid", "bssid", "channel", "frequency_khz", "network_mode",
                                     "privacy", "rssi", "signal", "radio_type", "rates_text",
                                     "wpa_usable", "wpa_auth_mask", "wpa_cipher_mask"}));
    EXPECT_EQ(scan[0]["ssid"], "Lobby");
    EXPECT_EQ(scan[0]["signal"], 78);  // (-50 + 200) * 100 / 190
    EXPECT_EQ(scan[0]["rates_text"], "1/2/5.5/11 Mbps");
    EXPECT_EQ(scan[1]["ssid"], "Cell");
    // The ad hoc cell reports network_mode 0, and its signal is null rather than a percentage.
    EXPECT_EQ(scan[1]["network_mode"], 0);
    EXPECT_TRUE(scan[1]["signal"].is_null());  // no signal for an ad hoc cell

    run = Fast({"--json", "adapters"});
    ASSERT_EQ(run.status, 0) << run.err;
    const json adapters = json::parse(run.out);
    ASSERT_EQ(adapters.size(), 1u);
    // One adapter, and it is the current one.
    EXPECT_EQ(Keys(adapters[0]), (std::set<std::string>{"index", "key", "service", "model_type",
                                                        "description", "active", "current"}));
    EXPECT_EQ(adapters[0]["current"], true);

    // A profile with NetworkMode 0, which the JSON list echoes as network_mode 0.
    const std::string profile =
        WriteFile("p.json", R"({"ProfileName": "Home", "SSID": "HomeNet", "NetworkMode": 0})");
    ASSERT_EQ(Fast({"profiles", "save", profile}).status, 0);
    run = Fast({"--json", "profiles", "list"});
    ASSERT_EQ(run.status, 0) << run.err;
    const json list = json::parse(run.out);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(Keys(list[0]),
              (std::set<std::string>{"index", "name", "ssid", "network_mode", "checked",
                                     "status_mark", "selected", "current"}));
    EXPECT_EQ(list[0]["network_mode"], 0);
    // show --default succeeds and answers with a JSON object.
    run = Fast({"--json", "profiles", "show", "--default"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(json::parse(run.out).is_object());
}

// Watches for 25 virtual seconds, which covers the unplug at 20 s but ends before the plug at 30
// s.
TEST_F(AdapterCommandsTest, WatchPrintsEventsAsTheyCome) {
    const CtlResult run = Fast({"--json", "watch", "--seconds", "25"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<json> events = Lines(run.out);
    ASSERT_FALSE(events.empty());
    bool sawInactive = false;
    std::uint64_t last = 0;
    for (const json& e : events) {
        // Event times, in milliseconds of virtual clock, never go backwards.
        EXPECT_GE(e["t"].get<std::uint64_t>(), last);
        last = e["t"];
        if (e["name"] == "dynamic") {
            // Every dynamic event carries this same event code, written as hexadecimal text.
            EXPECT_EQ(e["event"], "0x676E6169");
            sawInactive = sawInactive || !e["status"]["active"].get<bool>();
        }
    }
    EXPECT_TRUE(sawInactive);  // the unplug at 20 s
    // No event is stamped later than the 25 s the watch was asked to run.
    EXPECT_LE(last, 25000u);
}

// Exit statuses that scripts depend on: 0 for success; 2 for bad usage (an unknown command,
// missing or out-of-range arguments, watch without --seconds, and the --driver with --fast case);
// 1 for a well-formed request that fails (no such profile or adapter, no machine file, the tcp
// driver).
TEST_F(AdapterCommandsTest, ExitStatuses) {
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    // Cases run in order on one home: "profiles policy 1" stores a policy, and "profiles policy 3"
    // is then refused, which the check after the loop relies on.
    const Case cases[] = {
        {{"status"}, 0},
        {{"radio"}, 0},
        {{"profiles", "policy", "1"}, 0},
        {{"nonsense"}, 2},
        {{"--driver", "unix:/nowhere", "--fast", "status"}, 2},
        {{"profiles", "show"}, 2},
        {{"profiles", "policy", "3"}, 2},
        {{"watch"}, 2},
        {{"profiles", "show", "Nobody"}, 1},
        {{"profiles", "apply", "Nobody"}, 1},
        {{"status", "--adapter", "4"}, 1},
        {{"--machine", "/nonexistent/machine.json", "status"}, 1},
        {{"--driver", "tcp:host", "status"}, 1},
    };
    const std::string machine = MachineFile();
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        // Cases that name their own --machine or --driver keep them; every other case runs on
        // kMachine with the virtual clock.
        if (std::find(args.begin(), args.end(), "--machine") == args.end() &&
            std::find(args.begin(), args.end(), "--driver") == args.end())
            args.insert(args.begin(), {"--machine", machine, "--fast"});
        const CtlResult run = Ctl(args);
        EXPECT_EQ(run.status, c.status) << ::testing::PrintToString(c.args) << "\n" << run.err;
        // Runtime failures must explain themselves on standard error, behind the program-name
        // prefix.
        if (c.status == 1) {
            EXPECT_NE(run.err.find("netpanelctl: "), std::string::npos);
        }
    }
    // The policy persisted.
    const CtlResult policy = Fast({"--json", "profiles", "policy"});
    // Still 1: the refused "policy 3" left the stored value unchanged.
    EXPECT_EQ(json::parse(policy.out)["policy"], 1);
    // A shell reports the worst line and carries on after a failure.
    const CtlResult shell = Fast({"shell"}, "profiles show Nobody\nwait x\nradio\n");
    // The three lines fail with 1, fail with 2, and succeed. The shell runs all of them, exits
    // with the worst status, 2, and radio's output still appears.
    EXPECT_EQ(shell.status, 2);
    EXPECT_NE(shell.out.find("Radio on"), std::string::npos);
}

}  // namespace

namespace {

// The demo tour runs on the embedded machine and reaches an association.
TEST(DemoCommand, TourAssociatesAndWatches) {
    // No --home and no --machine: the demo runs on its embedded machine with empty input.
    std::istringstream in;
    std::ostringstream out, err;
    ASSERT_EQ(RunNetpanelctl({"demo"}, in, out, err), 0) << out.str() << err.str();
    const std::string text = out.str();
    // Matches the demo's fixed-width text, so changing its column padding breaks these searches.
    EXPECT_NE(text.find("Link               connected"), std::string::npos) << text;
    EXPECT_NE(text.find("dynamic     \"HomeNet\""), std::string::npos) << text;
    EXPECT_NE(text.find("End of the demo."), std::string::npos);
}

// Stored texts may hold bytes that are not UTF-8 (a Latin-1 SSID written by an older program):
// every JSON output stays valid, with such bytes replaced.
TEST_F(AdapterCommandsTest, JsonOutputSurvivesBytesThatAreNotUtf8) {
    // Saving a profile first gives the store an entry 0000, whose SSID the registry import then
    // overwrites.
    ASSERT_EQ(
        Fast({"profiles", "save", WriteFile("p.json", R"({"ProfileName":"Cafe","SSID":"Cafe"})")})
            .status,
        0);
    // Registry export text whose quoted SSID ends in the single bytes E9 and FF, which do not form
    // valid UTF-8.
    const std::string latin1 =
        "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Lu-Mo, Inc.\\netpanel\\"
        "{4E505300-0000-4000-8000-000B6B000007}\\Profiles\\0000]\r\n\"SSID\"=\"Caf\xE9\xFF\"\r\n";
    // Runs without --machine: the import only writes stored data under the home.
    const CtlResult import = Ctl({"reg", "import", WriteFile("l.reg", latin1)});
    ASSERT_EQ(import.status, 0) << import.err;

    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--json", "profiles", "list"},
          std::vector<std::string>{"--json", "profiles", "show", "Cafe"}}) {
        const CtlResult run = Fast(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const json out = json::parse(run.out);
        // list answers with an array and show with a single object, and the SSID field is spelled
        // ssid in one and SSID in the other.
        const json& profile = out.is_array() ? out.at(0) : out;
        const std::string ssid = profile.contains("ssid") ? profile["ssid"] : profile["SSID"];
        // Each invalid byte becomes U+FFFD, whose UTF-8 form is EF BF BD, so two bad bytes give
        // two replacement characters.
        EXPECT_EQ(ssid, "Caf\xEF\xBF\xBD\xEF\xBF\xBD") << run.out;
    }
}

// SSIDs come from the air and names from stored data: text output shows their control characters
// as escapes, so a network cannot recolour the terminal, retitle it or forge lines.
TEST_F(AdapterCommandsTest, TextOutputEscapesControlCharacters) {
    // The SSID holds ESC sequences, BEL and U+009B; the last arrives as the two UTF-8 bytes C2 9B.
    const std::string machine = WriteFile("evil.json", R"({
      "os": "xp",
      "adapters": [{"model": "KA-410", "mac": "00:0B:6B:00:00:07"}],
      "networks": [{"ssid": "\u001b[31mRed\u001b]0;title\u0007\u009b", "bssid": "00:0F:66:00:00:01",
                    "channel": 1, "rssi": -50}]
    })");
    // The profile name holds a newline and a screen-clearing escape sequence, checked in the
    // profiles list output.
    ASSERT_EQ(Ctl({"--machine", machine, "--fast", "profiles", "save",
                   WriteFile("p.json", R"({"ProfileName":"a\nb\u001b[2J","SSID":"x"})")})
                  .status,
              0);
    // Each command paired with the escaped form expected in its text output. Every control byte is
    // written as \x and two hex digits, including each byte of C2 9B, followed by the two-space
    // separator and the next column.
    const std::pair<std::string, std::string> cases[] = {
        {"scan", "\\x1B[31mRed\\x1B]0;title\\x07\\xC2\\x9B  00:0F:66:00:00:01"},
        {"profiles", "a\\x0Ab\\x1B[2J  x"},
    };
    for (const auto& [command, shown] : cases) {
        std::vector<std::string> args = {"--machine", machine, "--fast", command};
        if (command == "profiles")
            args.push_back("list");
        const CtlResult run = Ctl(args);
        ASSERT_EQ(run.status, 0) << run.err;
        // The raw bytes must be absent altogether, not merely accompanied by their escaped forms.
        for (const char* raw : {"\x1b", "\x07", "\xC2\x9B", "a\nb"})
            EXPECT_EQ(run.out.find(raw), std::string::npos) << command << ":\n" << run.out;
        EXPECT_NE(run.out.find(shown), std::string::npos) << command << ":\n" << run.out;
    }
}

}  // namespace

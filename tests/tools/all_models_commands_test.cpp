// A machine with one adapter of each of the six model families: every adapter whose model has a
// class is enumerated, and netpanelctl status, scan and profiles apply work on each of them.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "adapter/model_catalogue.h"
#include "tests/platform/hive_test_util.h"
#include "tools/netpanelctl.h"

namespace {

using nlohmann::json;

// The six model names of the machine below, in adapter order; only these are looked up in the
// catalogue.
constexpr const char* kModels[] = {"KA-410", "PT-510", "RM-410", "RM-415B", "RM-470", "RM-880"};

constexpr char kMachine[] = R"({
  "os": "xp",
  "adapters": [
    {"model": "KA-410", "mac": "00:0B:6B:00:00:01"},
    {"model": "PT-510", "mac": "00:0B:6B:00:00:02"},
    {"model": "RM-410", "mac": "00:0B:6B:00:00:03"},
    {"model": "RM-415B", "mac": "00:0B:6B:00:00:04"},
    {"model": "RM-470", "mac": "00:0B:6B:00:00:05"},
    {"model": "RM-880", "mac": "00:0B:6B:00:00:06"}
  ],
  "networks": [
    {"ssid": "Lobby", "bssid": "00:0F:66:00:00:01", "channel": 6, "band": "b", "rssi": -50},
    {"ssid": "Secure", "bssid": "00:0F:66:00:00:02", "channel": 11, "band": "b", "rssi": -60,
     "security": "wep", "wep_auth": "shared", "wep_keys": ["0102030405"], "wep_key_index": 0}
  ]
})";

constexpr char kProfile[] = R"({"ProfileName": "Secure", "SSID": "Secure", "NetworkMode": 1,
  "UsePrivacy": 1, "Key0": "0102030405", "Key0Type": 0, "AuthenticationMode": 1,
  "DefaultKeyID": 0})";

// Counts how many of kModels match a string in a managed catalogue entry, skipping null string
// slots. The result is the number of adapters netpanelctl is expected to enumerate.
int ManagedCount() {
    int count = 0;
    for (const char* model : kModels) {
        for (const NICModelInfo& info : kNICModelCatalogue) {
            for (const char* name : info.modelStrings) {
                if (name != nullptr && std::string(name) == model && info.managed)
                    ++count;
            }
        }
    }
    return count;
}

// home_ persists across the sessions of one test, so each session finds the files and profiles an
// earlier one wrote.
class AllModelsCommands : public ::testing::Test {
  protected:
    std::string Write(const std::string& name, const std::string& text) {
        const auto path = home_.path() / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    // One shell session on the machine, on the virtual clock; its JSON lines.
    std::vector<json> Session(const std::string& script) {
        // Each session is a single run. Exit status 0 and empty standard error are checked with
        // EXPECT, so the parsed lines still reach the caller's own checks.
        std::vector<std::string> args = {"--home",    home_.path().string(),
                                         "--machine", Write("machine.json", kMachine),
                                         "--fast",    "--json",
                                         "shell"};
        std::istringstream in(script);
        std::ostringstream out, err;
        EXPECT_EQ(RunNetpanelctl(args, in, out, err), 0) << err.str();
        EXPECT_EQ(err.str(), "");
        std::vector<json> lines;
        std::istringstream text(out.str());
        for (std::string line; std::getline(text, line);)
            lines.push_back(json::parse(line));
        return lines;
    }
    ScratchFolder home_;
};

TEST_F(AllModelsCommands, StatusScanAndProfilesApplyOnEveryAdapter) {
    // adapters prints one JSON array for all adapters, so its length is the enumerated count.
    const std::vector<json> listed = Session("adapters\n");
    ASSERT_EQ(listed.size(), 1u);
    const int count = static_cast<int>(listed[0].size());
    EXPECT_EQ(count, ManagedCount());
    EXPECT_GE(count, 4);  // KA-410 and the three RM models at least

    const std::string profile = Write("secure.json", kProfile);
    std::string script;
    for (int n = 0; n < count; ++n) {
        const std::string a = " --adapter " + std::to_string(n);
        script += "profiles" + a + " save " + profile + "\nprofiles" + a +
                  " apply Secure\nwait 6\nstatus" + a + "\nscan" + a + "\n";
    }
    const std::vector<json> lines = Session(script);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(4 * count));
    for (int n = 0; n < count; ++n) {
        const json& status = lines[4 * n + 2];
        const json& scan = lines[4 * n + 3];
        SCOPED_TRACE(status.dump());
        // Within each group of four, apply is at 4n+1, status at 4n+2 and scan at 4n+3.
        EXPECT_EQ(lines[4 * n + 1]["applied"], "Secure");
        EXPECT_EQ(status["index"], n);
        EXPECT_EQ(status["active"], true);
        EXPECT_EQ(status["media_state"], 0);
        EXPECT_EQ(status["ssid"], "Secure");
        // Associated to kMachine's WEP network Secure on channel 11.
        EXPECT_EQ(status["bssid"], "00:0F:66:00:00:02");
        EXPECT_EQ(status["channel"], 11);
        EXPECT_EQ(status["privacy"], true);
        ASSERT_TRUE(scan.is_array());
        std::vector<std::string> ssids;
        for (const json& entry : scan)
            ssids.push_back(entry["ssid"]);
        // Every adapter sees both networks, Lobby then Secure.
        EXPECT_EQ(ssids, (std::vector<std::string>{"Lobby", "Secure"}));
    }
}

}  // namespace

// netpanelctl on the example machine with one adapter of each built family: status, scan and
// profiles apply work on the PT-510 and the serial adapter with the fields of the KA-410.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "tests/platform/hive_test_util.h"
#include "tools/netpanelctl.h"

namespace {

using nlohmann::json;

// Collects an object's top-level key names into a sorted set, so two status objects can be
// compared by which fields they carry, whatever their values or key order.
std::set<std::string> Keys(const json& object) {
    std::set<std::string> keys;
    for (const auto& [key, value] : object.items())
        keys.insert(key);
    return keys;
}

TEST(TICommands, StatusScanAndApplyOnEveryModel) {
    ScratchFolder home;
    const std::string profile = (home.path() / "office.json").string();
    // Writes the profile file that both "profiles ... save" commands read and that "apply Office"
    // later selects by its ProfileName.
    std::ofstream(profile) << R"({"ProfileName": "Office", "SSID": "Office", "NetworkMode": 1})";
    std::istringstream in(
        "status --adapter 0\n"
        "status --adapter 1\n"
        "status --adapter 2\n"
        "profiles --adapter 1 save " +
        profile +
        "\n"
        "profiles --adapter 1 apply Office\n"
        "profiles --adapter 2 save " +
        profile +
        "\n"
        "profiles --adapter 2 apply Office\n"
        "wait 4\n"
        "status --adapter 1\n"
        "status --adapter 2\n"
        "scan --adapter 1\n"
        "scan --adapter 2\n");
    std::ostringstream out, err;
    const int status =
        RunNetpanelctl({"--home", home.path().string(), "--machine",
                        NETPANEL_EXAMPLES_DIR "/all-models.json", "--fast", "--json", "shell"},
                       in, out, err);
    // On failure, the message carries both output streams so the failing command's text is
    // visible.
    ASSERT_EQ(status, 0) << err.str() << out.str();
    std::vector<json> lines;
    std::istringstream text(out.str());
    for (std::string line; std::getline(text, line);)
        lines.push_back(json::parse(line));
    ASSERT_EQ(lines.size(), 11u) << out.str();

    // The three status lines come in adapter order 0, 1, 2, which the machine file lists as KA, PT
    // and serial.
    const json& ka = lines[0];
    const json& pt = lines[1];
    const json& serial = lines[2];
    EXPECT_EQ(ka["model_type"], 6);
    EXPECT_EQ(pt["model_type"], 5);
    EXPECT_EQ(serial["model_type"], 2);
    // Every family reports the same set of status fields, with only the values differing.
    EXPECT_EQ(Keys(pt), Keys(ka));
    EXPECT_EQ(Keys(serial), Keys(ka));
    EXPECT_EQ(pt["active"], true);
    EXPECT_EQ(pt["regulatory_domain"], 0x30);
    EXPECT_EQ(pt["channels"].size(), 13u);
    EXPECT_EQ(pt["firmware_version"], "2.1.7.3");
    EXPECT_EQ(pt["driver_text"], "Sep 21 2004");
    EXPECT_EQ(serial["active"], true);
    EXPECT_EQ(serial["regulatory_domain"], 0x10);
    EXPECT_EQ(serial["wireless_mode"], 2);
    EXPECT_EQ(serial["rates"], json::array({2, 4, 11, 22}));

    // Save and apply each answer with an object holding "applied" or "index". Either key is
    // accepted, so the test does not tie a key to a command.
    for (int i : {3, 4, 5, 6})
        EXPECT_TRUE(lines[i].contains("applied") || lines[i].contains("index")) << lines[i];
    // After the wait, both adapters report the same link to Office: the same BSSID, channel and
    // RSSI.
    for (const json& s : {lines[7], lines[8]}) {
        EXPECT_EQ(s["media_state"], 0) << s;
        EXPECT_EQ(s["ssid"], "Office");
        EXPECT_EQ(s["bssid"], "00:0F:66:00:00:01");
        EXPECT_EQ(s["channel"], 6);
        EXPECT_EQ(s["rssi"], -55);
    }
    // The links differ only in transmit rate. In the units that RateText shows as Mbps, 108 is 54
    // Mbps and 22 is 11 Mbps.
    EXPECT_EQ(lines[7]["tx_rate"], 108);
    EXPECT_EQ(lines[8]["tx_rate"], 22);
    // Each scan is a JSON array. SSIDs go into a set, so entry order and repeated networks do not
    // matter.
    for (const json& scan : {lines[9], lines[10]}) {
        ASSERT_TRUE(scan.is_array()) << scan;
        std::set<std::string> ssids;
        for (const json& entry : scan)
            ssids.insert(entry["ssid"].get<std::string>());
        EXPECT_TRUE(ssids.count("Office") && ssids.count("Lab") && ssids.count("Guest")) << scan;
    }
}

}  // namespace

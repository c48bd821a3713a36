// netpanelctl on the embedded demo machine, on the virtual clock: a PEAP profile saved and applied
// in one shell session authenticates through the 802.1X client library, and status shows it.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "core/demo_machine.h"
#include "tests/platform/hive_test_util.h"
#include "tools/netpanelctl.h"

namespace {

using nlohmann::json;

TEST(SupplicantCommandsTest, PEAPProfileAuthenticatesInAShellSession) {
    ScratchFolder home;
    const auto write = [&](const std::string& name, std::string_view text) {
        const auto path = home.path() / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    };
    const std::string machine = write("demo.json", DemoMachineJson());
    const std::string profile =
        write("corp.json",
              R"({"ProfileName": "Corp", "SSID": "CorpNet", "NetworkMode": 1, "IsWPAEnabled": 1,
            "Is8021XEnabled": 1, "WPAType": 3, "WPAAuthenticationMode": 3,
            "WPAEncryptionStatus": 4, "Login Name": "demo", "User Name": "demo",
            "WPAPassword": "demo-password", "Domain Name": "CORP"})");
    std::istringstream in("profiles save " + profile +
                          "\n"
                          "profiles apply Corp\n"
                          "wait 15\n"
                          "status\n");
    std::ostringstream out, err;
    const int status = RunNetpanelctl(
        {"--home", home.path().string(), "--machine", machine, "--fast", "--json", "shell"}, in,
        out, err);
    ASSERT_EQ(status, 0) << err.str();
    std::vector<json> lines;
    std::istringstream text(out.str());
    for (std::string line; std::getline(text, line);)
        lines.push_back(json::parse(line));
    ASSERT_EQ(lines.size(), 3u) << out.str();
    EXPECT_EQ(lines[1]["applied"], "Corp");
    EXPECT_EQ(lines[2]["supplicant_status"], 7) << lines[2].dump();
    EXPECT_EQ(lines[2]["media_state"], 0);
    EXPECT_EQ(lines[2]["ssid"], "CorpNet");
}

}  // namespace

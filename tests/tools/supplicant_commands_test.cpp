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
#include "tests/tools/apply_profile_session.h"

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
    const AppliedProfileSession session =
        ApplyProfileInShell(home.path(), machine, profile, "Corp", 15);
    ASSERT_EQ(session.status, 0) << session.err;
    const std::vector<json>& lines = session.answers;
    ASSERT_EQ(lines.size(), 3u) << session.out;
    EXPECT_EQ(lines[1]["applied"], "Corp");
    EXPECT_EQ(lines[2]["supplicant_status"], 7) << lines[2].dump();
    EXPECT_EQ(lines[2]["media_state"], 0);
    EXPECT_EQ(lines[2]["ssid"], "CorpNet");
}

}  // namespace

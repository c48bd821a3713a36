// netpanelctl on a machine whose network a real RADIUS server answers, on the virtual clock: a
// PEAP profile saved and applied in one shell session authenticates through the client library, an
// EAP peer and the server, and status shows it. The CA the profile names is taken from the ROOT
// store under --home, as the certs command puts it there.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/platform/hive_test_util.h"
#include "tests/support/test_pki.h"
#include "tests/tools/apply_profile_session.h"

namespace {

using nlohmann::json;

TEST(RadiusCommandsTest, PEAPProfileMeetsTheServerInAShellSession) {
    const testcerts::TestPki pki;
    const struct {
        const char* name;
        std::string caThumbprint;
        bool authenticates;
    } cases[] = {
        {"the CA that signed the server's certificate", testcerts::Thumbprint(pki.authority), true},
        // Naming a CA is asking for the server to be checked: one that did not sign the server's
        // certificate fails, it is not skipped.
        {"a CA that did not sign it", testcerts::Thumbprint(pki.rogueAuthority), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder home;
        ASSERT_TRUE(pki.WriteServerFiles(home.path()));
        std::string error;
        ASSERT_TRUE(pki.FillStores(home.path() / "certificates", home.path(), &error)) << error;
        const auto write = [&](const std::string& name, const std::string& text) {
            const auto path = home.path() / name;
            std::ofstream(path, std::ios::binary) << text;
            return path.string();
        };
        const std::string machine = write("radius.json", R"({"os": "xp",
            "adapters": [{"model": "KA-410", "mac": "00:0B:6B:12:34:56"}],
            "networks": [{"ssid": "RadiusNet", "bssid": "00:0F:66:00:00:21", "channel": 6,
              "security": "wpa-eap", "ciphers": ["tkip"],
              "eap": {"method": "peap", "server": "radius",
                "server_pkcs12": ")" + (home.path() / "server.p12").string() +
                                                             R"(", "users": [
                  {"identity": "alice", "password": "inner-pass", "methods": ["peap"]}]}}]})");
        const std::string profile =
            write("radius_profile.json",
                  R"({"ProfileName": "Radius", "SSID": "RadiusNet", "NetworkMode": 1,
            "IsWPAEnabled": 1, "Is8021XEnabled": 1, "WPAType": 3, "WPAAuthenticationMode": 3,
            "WPAEncryptionStatus": 4, "Login Name": "anonymous", "User Name": "alice",
            "WPAPassword": "inner-pass", "Domain Name": "CORP", "CA Name": ")" +
                      c.caThumbprint + R"("})");
        const AppliedProfileSession session =
            ApplyProfileInShell(home.path(), machine, profile, "Radius", 15);
        ASSERT_EQ(session.status, 0) << session.err;
        const std::vector<json>& lines = session.answers;
        ASSERT_EQ(lines.size(), 3u) << session.out;
        EXPECT_EQ(lines[1]["applied"], "Radius");
        const json& shown = lines[2];
        if (c.authenticates) {
            EXPECT_EQ(shown["supplicant_status"], 7) << shown.dump();
            EXPECT_EQ(shown["media_state"], 0) << shown.dump();
            EXPECT_EQ(shown["ssid"], "RadiusNet") << shown.dump();
        } else {
            EXPECT_NE(shown["supplicant_status"], 7) << shown.dump();
            EXPECT_FALSE(shown["media_state"] == 0 && shown["ssid"] == "RadiusNet") << shown.dump();
        }
    }
}

}  // namespace

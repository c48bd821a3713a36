// netpanelctl against hostile input: profiles the record would not keep, inputs without bound,
// and failures that must say so.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/platform/hive_test_util.h"
#include "tools/netpanelctl.h"

namespace {

using nlohmann::json;

// Exit status and the two captured streams of one in-process run.
struct CtlResult {
    int status;
    std::string out;
    std::string err;
};

// A machine with one adapter and one network; Fast writes it to machine.json again on every call.
constexpr char kMachine[] = R"({
  "os": "xp",
  "adapters": [{"model": "KA-410", "mac": "00:0B:6B:00:00:07"}],
  "networks": [{"ssid": "Home", "bssid": "00:0F:66:00:00:01", "channel": 1, "rssi": -50}]
})";

class RobustnessCommandsTest : public ::testing::Test {
  protected:
    // The input string becomes the command's standard input, so shell tests need no terminal;
    // --home is put in front of all other arguments.
    CtlResult Ctl(std::vector<std::string> args, const std::string& input = "") {
        args.insert(args.begin(), {"--home", home_.path().string()});
        std::istringstream in(input);
        std::ostringstream out, err;
        const int status = RunNetpanelctl(args, in, out, err);
        return {status, out.str(), err.str()};
    }
    // Puts --machine and --fast in front of the given arguments, and Ctl then puts --home ahead of
    // them all.
    CtlResult Fast(std::vector<std::string> args, const std::string& input = "") {
        args.insert(args.begin(), {"--machine", WriteFile("machine.json", kMachine), "--fast"});
        return Ctl(args, input);
    }
    std::string WriteFile(const std::string& name, const std::string& text) {
        const auto path = home_.path() / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    // Parsing with exceptions turned off gives a discarded value for output that is not JSON, so
    // the later comparisons fail instead of the test aborting.
    json StoredProfiles() {
        const CtlResult run = Fast({"--json", "profiles", "list"});
        EXPECT_EQ(run.status, 0) << run.err;
        return json::parse(run.out, nullptr, false);
    }
    ScratchFolder home_;
};

// A profile the record would not keep as given is refused whole: exit 1, the field and the rule
// named, nothing stored.
TEST_F(RobustnessCommandsTest, ProfilesSaveRefusesWhatTheRecordWouldLose) {
    // Stores one valid profile, Home, as the baseline that every refused save must leave
    // unchanged.
    ASSERT_EQ(
        Fast({"profiles", "save", WriteFile("home.json", R"({"ProfileName":"Home","SSID":"Home",
                      "IsWPAEnabled":1,"WPAType":7,"WPAPSKPassphrase":"swordfish"})")})
            .status,
        0);
    const json before = StoredProfiles();
    ASSERT_EQ(before.size(), 1u);

    struct Case {
        std::string text;
        const char* message;
    };
    // Each case breaks exactly one rule, and the message must name the field. The SSID is 33
    // bytes, and NitroTime is 2^64 - 1, which the message must call out of range.
    const Case cases[] = {
        {R"({"ProfileName":"Open","SSID":"Open","IsWPAEnabled":1,"WPAType":7,
             "WPAAuthenticationMode":4,"WPAPSKPassphrase":"abc"})",
         "\"WPAPSKPassphrase\" must be 8 to 63 characters, or 64 hex digits"},
        {R"({"ProfileName":"Leap","WPAType":1,"User Name":"u","WPAPassword":"p"})",
         "\"WPAType\" 1 needs \"IsWPAEnabled\" or \"Is8021XEnabled\" set to 1"},
        {R"({"ProfileName":"Wep","UsePrivacy":1,"Key0":"0102030405GG"})", "\"Key0\" is not a WEP"},
        {R"({"ProfileName":"K","DefaultKeyID":9})", "\"DefaultKeyID\" must be a key index"},
        {R"({"ProfileName":"S","SSID":"123456789012345678901234567890123"})",
         "\"SSID\" is 33 bytes long"},
        {R"({"ProfileName":"C","DSChannel":300})", "\"DSChannel\" must be a channel between 1"},
        {R"({"ProfileName":"M","NetworkMode":7})", "\"NetworkMode\" must be 0 (Ad-Hoc) or 1"},
        {R"({"ProfileName":"N","NitroTime":18446744073709551615})",
         "\"NitroTime\" is out of range"},
        // Cut at the NUL this name would overwrite "Home".
        {R"({"ProfileName":"Home\u0000x","SSID":"Open"})",
         "\"ProfileName\" must not contain a NUL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const CtlResult run = Fast({"profiles", "save", WriteFile("p.json", c.text)});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // A refused save prints nothing on stdout.
        EXPECT_EQ(run.out, "");
    }
    // Both the stored list and Home's passphrase must be unchanged, which shows that the NUL name
    // did not overwrite Home.
    EXPECT_EQ(StoredProfiles(), before);
    const CtlResult home = Fast({"--json", "profiles", "show", "Home"});
    ASSERT_EQ(home.status, 0) << home.err;
    EXPECT_EQ(json::parse(home.out)["WPAPSKPassphrase"], "swordfish");
}

// Inputs without end are refused at a limit with a message, not read into memory.
TEST_F(RobustnessCommandsTest, InputsAreBounded) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // /dev/zero never ends, so only a size limit stops the read. Machine files and .reg imports
    // are allowed 16 MiB, and a profile 1 MiB.
    const Case cases[] = {
        {{"--machine", "/dev/zero", "adapters"}, "/dev/zero: is larger than 16 MiB (the limit)"},
        {{"profiles", "save", "/dev/zero"}, "/dev/zero: is larger than 1 MiB (the limit)"},
        {{"reg", "import", "/dev/zero"}, "/dev/zero: is larger than 16 MiB (the limit)"},
    };
    for (const Case& c : cases) {
        const CtlResult run = Ctl(c.args);
        EXPECT_EQ(run.status, 1) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }

    // An overlong shell line is skipped with its number; the lines after it still run.
    const CtlResult shell =
        Fast({"shell"}, "radio\n" + std::string(2 * 1024 * 1024, 'x') + "\nradio\n");
    // The skipped line makes the shell exit 2, yet it carries on with the lines after it.
    EXPECT_EQ(shell.status, 2);
    EXPECT_NE(shell.err.find("line 2: longer than 1 MiB (the limit); skipped"), std::string::npos)
        << shell.err.substr(0, 300);
    // stderr ends at its first newline, so exactly one message was written and the 2 MiB line was
    // not echoed.
    EXPECT_EQ(shell.err.size(), shell.err.find('\n') + 1) << "one message";
    // The first and last positions of "Radio on" differ only if it was printed at least twice.
    EXPECT_NE(shell.out.find("Radio on"), shell.out.rfind("Radio on")) << "both radio lines ran";

    // A bad argument of megabytes is echoed clipped.
    const std::string huge(5 * 1024 * 1024, 'H');
    // A 5 MiB option value and a 5 MiB command name must both be echoed clipped, ending in a count
    // of the bytes left out, and stay under twice kMaxMessageBytes.
    for (const auto& args : {std::vector<std::string>{"reg", "query", "--root", huge, "X"},
                             std::vector<std::string>{huge}}) {
        const CtlResult run = Ctl(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_LT(run.err.size(), 2 * kMaxMessageBytes);
        EXPECT_NE(run.err.find("more bytes)"), std::string::npos) << run.err.substr(0, 300);
    }
}

// Failures are reported: exit 1 or 2 with a message, never an empty success.
TEST_F(RobustnessCommandsTest, FailuresAreReported) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    // Each case fixes the status: 1 when the command ran and failed, such as the unreachable
    // driver socket, and 2 for usage errors.
    const Case cases[] = {
        {{"--driver", "unix:/nonexistent", "status"},
         1,
         "--driver: cannot connect to /nonexistent: No such file or directory"},
        {{"frobnicate"}, 2, "unknown command \"frobnicate\""},
        {{"--json", "frobnicate", "--adapter", "1"}, 2, "unknown command \"frobnicate\""},
        {{"reg", "query", "--root", "HKXX", "Software"}, 2, "unknown root HKXX (HKLM or HKCU)"},
        {{"reg", "query", "HKLM\\X", "--root", "HKCU"}, 2, "names another root than --root"},
        // Numbers out of range say the range in words.
        {{"scan", "--wait", "5000"},
         2,
         "--wait: must be a number of seconds from 0 to 3600 (it is 5000)"},
        {{"status", "--adapter", "99999999999"},
         2,
         "--adapter: must be a whole number from 0 to 2147483647 (it is 99999999999)"},
        {{"profiles", "move", "-1", "0"}, 2, "FROM: must be a whole number from 0 to"},
    };
    for (const Case& c : cases) {
        const CtlResult run = Ctl(c.args);
        EXPECT_EQ(run.status, c.status) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }

    // An empty --home would mean the user's real folders: a usage error, nothing written.
    std::ostringstream out, err;
    // Called directly, without the fixture's --home prefix, so the empty value is the only home
    // given.
    EXPECT_EQ(RunNetpanelctl({"--home", "", "reg", "export"}, out, err), 2);
    EXPECT_NE(err.str().find("--home needs a folder"), std::string::npos) << err.str();
}

// In a --json shell every command line answers with one JSON document; a failed command that
// printed nothing answers with an error object.
TEST_F(RobustnessCommandsTest, JsonShellAnswersEveryLine) {
    const CtlResult run = Fast({"--json", "shell"},
                               "radio\nprofiles show Nobody\nfrobnicate\nwait x\n\"open\nradio\n");
    EXPECT_EQ(run.status, 2);
    std::vector<json> lines;
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(json::parse(line));
    ASSERT_EQ(lines.size(), 6u) << run.out;
    EXPECT_TRUE(lines[0].contains("radio")) << lines[0];
    const std::pair<int, const char*> errors[] = {{1, "no profile named \"Nobody\""},
                                                  {2, "unknown command \"frobnicate\""},
                                                  {2, "usage: wait SECONDS"},
                                                  {2, "line 5: unterminated quote"}};
    for (std::size_t i = 0; i < std::size(errors); ++i) {
        const json& answer = lines[i + 1];
        EXPECT_EQ(answer["exit"], errors[i].first) << answer;
        // Answer line numbers count input lines from 1, so errors[i] belongs to line i + 2.
        EXPECT_EQ(answer["line"], i + 2) << answer;
        EXPECT_NE(answer["error"].get<std::string>().find(errors[i].second), std::string::npos)
            << answer;
    }
    // The last radio must answer exactly like the first, showing that the failures in between
    // changed no state.
    EXPECT_EQ(lines[5], lines[0]);
}

}  // namespace

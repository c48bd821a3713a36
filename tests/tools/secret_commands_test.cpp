/*
 * Checks netpanelctl's secret and wep-keys commands in-process, with no home folder, against fixed
 * expected strings. Ctl runs one command and captures its status and both streams. Each test
 * checks known output, then the --json form, then usage errors (exit 2).
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "tools/netpanelctl.h"

namespace {

struct Result {
    int status;
    std::string out;
    std::string err;
};

Result Ctl(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int status = RunNetpanelctl(args, out, err);
    return {status, out.str(), err.str()};
}

}  // namespace

TEST(SecretCommands, EncryptAndDecrypt) {
    Result run = Ctl({"secret", "encrypt", "hello"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "D4DA417642CD2AA80FB4303D5\n");
    run = Ctl({"secret", "decrypt", "D4DA417642CD2AA80FB4303D5"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "hello\n");
    // Text that is not enciphered is not refused: it comes back unchanged with status 0.
    run = Ctl({"--json", "secret", "decrypt", "not enciphered"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(nlohmann::json::parse(run.out)["text"], "not enciphered");
    EXPECT_EQ(Ctl({"secret", "encrypt"}).status, 2);
    EXPECT_EQ(Ctl({"secret"}).status, 2);
}

TEST(SecretCommands, WepKeys) {
    Result run = Ctl({"wep-keys", "--bits", "40", "netpanel"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Five 40-bit keys, and the fifth is the same as the first.
    EXPECT_EQ(run.out, "1003C84F24\n9AC743B7D1\n90DE483B3A\n69489658BE\n1003C84F24\n");
    run = Ctl({"--json", "wep-keys", "--bits", "104", "netpanel"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto json = nlohmann::json::parse(run.out);
    EXPECT_EQ(json["bits"], 104);
    ASSERT_EQ(json["keys"].size(), 5u);
    EXPECT_EQ(json["keys"][4], "6B689D533E175FE91953FFEB11");
    // A 128-bit size and a missing --bits are usage errors (2). An empty passphrase is a failure
    // at run time (1), reported with the program's name as prefix.
    EXPECT_EQ(Ctl({"wep-keys", "--bits", "128", "netpanel"}).status, 2);
    EXPECT_EQ(Ctl({"wep-keys", "netpanel"}).status, 2);
    run = Ctl({"wep-keys", "--bits", "40", ""});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("netpanelctl:"), std::string::npos);
}

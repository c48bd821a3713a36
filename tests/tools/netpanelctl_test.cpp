/*
 * Runs RunNetpanelctl in-process against a scratch home folder and checks its output and exit
 * status. The fixture's Ctl puts --home with that folder in front of every call, so each test
 * reads and writes only its own hive files. WriteFile puts input files in the same folder.
 * ImportQueryExport takes one .reg file through import, a JSON query, a text query and an export
 * that must give back the same bytes. ExitStatuses expects 2 for usage errors and 1 for failures
 * at run time.
 */
#include "tools/netpanelctl.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/platform/hive_test_util.h"

namespace {

struct CtlResult {
    int status;
    std::string out;
    std::string err;
};

class NetpanelctlTest : public ::testing::Test {
  protected:
    // Takes args by value so --home can be inserted without changing the caller's list; stdout and
    // stderr are captured separately so each can be checked on its own.
    CtlResult Ctl(std::vector<std::string> args) {
        args.insert(args.begin(), {"--home", home_.path().string()});
        std::ostringstream out, err;
        int status = RunNetpanelctl(args, out, err);
        return {status, out.str(), err.str()};
    }
    std::string WriteFile(const std::string& name, const std::string& text) {
        const auto path = home_.path() / name;
        // Binary mode keeps the \r\n line ends exactly as written, and the export comparison in
        // ImportQueryExport depends on that.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    ScratchFolder home_;
};

TEST_F(NetpanelctlTest, ImportQueryExport) {
    const std::string file = WriteFile("in.reg",
                                       "Windows Registry Editor Version 5.00\r\n\r\n"
                                       "[HKEY_CURRENT_USER\\Software\\Test]\r\n"
                                       "\"Name\"=\"value\"\r\n"
                                       "\"Count\"=dword:0000002a\r\n"
                                       "\"Blob\"=hex:01,02\r\n\r\n"
                                       "[HKEY_CURRENT_USER\\Software\\Test\\Sub]\r\n\r\n");
    CtlResult run = Ctl({"reg", "import", file});
    ASSERT_EQ(run.status, 0) << run.err;

    // With --json the query answers with one document whose values are in import order: Name,
    // Count, Blob.
    run = Ctl({"--json", "reg", "query", "--root", "HKCU", "Software\\Test"});
    ASSERT_EQ(run.status, 0) << run.err;
    auto json = nlohmann::json::parse(run.out);
    EXPECT_EQ(json["key"], "HKEY_CURRENT_USER\\Software\\Test");
    ASSERT_EQ(json["values"].size(), 3u);
    EXPECT_EQ(json["values"][0]["name"], "Name");
    EXPECT_EQ(json["values"][0]["type"], "REG_SZ");
    EXPECT_EQ(json["values"][0]["data"], "value");
    // The dword 0000002a comes back as the number 42, and hex:01,02 comes back as the string
    // "0102".
    EXPECT_EQ(json["values"][1]["data"], 42);
    EXPECT_EQ(json["values"][2]["hex"], "0102");
    EXPECT_EQ(json["subkeys"], nlohmann::json::array({"Sub"}));

    // Key path and value name match without regard to case. The header echoes the path as typed,
    // while the value line shows the stored name Count, with its dword printed as 0x2a.
    run = Ctl({"reg", "query", "HKCU\\software\\test", "count"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "HKEY_CURRENT_USER\\software\\test\n    Count    REG_DWORD    0x2a\n");

    run = Ctl({"reg", "export", "--root", "HKCU", "Software\\Test"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::ifstream in(file, std::ios::binary);
    // Export must reproduce the imported file exactly, including the header, the CRLF line ends
    // and the empty key Sub.
    EXPECT_EQ(run.out, std::string(std::istreambuf_iterator<char>(in), {}));
}

TEST_F(NetpanelctlTest, ExitStatuses) {
    // Missing or unknown commands, missing arguments and bad options all exit 2.
    EXPECT_EQ(Ctl({}).status, 2);
    EXPECT_EQ(Ctl({"reg"}).status, 2);
    EXPECT_EQ(Ctl({"reg", "query"}).status, 2);
    EXPECT_EQ(Ctl({"--os", "vista", "reg", "export"}).status, 2);
    EXPECT_EQ(Ctl({"nonsense"}).status, 2);

    // A path without a root prefix is looked up under HKEY_LOCAL_MACHINE, as the message shows; a
    // key that is not found exits 1.
    CtlResult run = Ctl({"reg", "query", "Missing\\Key"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("no such key: HKEY_LOCAL_MACHINE\\Missing\\Key"), std::string::npos);
    run = Ctl({"--machine", "missing.json", "status"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("missing.json"), std::string::npos);
    // HKCR is not an accepted root, so this is a usage error (2) and not a failed lookup (1).
    EXPECT_EQ(Ctl({"reg", "query", "--root", "HKCR", "X"}).status, 2);

    const std::string bad =
        WriteFile("bad.reg", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"x\"=hex:1,zz\n");
    run = Ctl({"reg", "import", bad});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("bad.reg:3:"), std::string::npos) << run.err;
    EXPECT_EQ(Ctl({"reg", "query", "A"}).status, 1);  // nothing was imported

    // A hive file that is not a database is refused, not replaced.
    WriteFile("machine.hive", "not a hive");
    run = Ctl({"reg", "export"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("not a hive database"), std::string::npos) << run.err;
}

}  // namespace

// The library's export table, as the setup program and `nm -D` see it.
#include <cstdio>
#include <set>
#include <string>

#include "tests/installer/installer_fixture.h"

namespace installer_test {
namespace {

// The names are compared with the whole dynamic table, so one extra or one missing export fails
// the test.
const std::set<std::string> kExports = {
    "InstallNetworkComponentNT",
    "RemoveNetworkComponentNT",
    "InstallNetworkComponent2K",
    "RemoveNetworkComponent2K",
    "_NcInstUnbind@8",
    "InstallNetworkComponent95",
    "RemoveNetworkComponent95",
    "InstallDevice95",
    "RemoveDevice95",
    "InstallServiceName",
    "RemoveServiceName",
    "StartServiceName",
    "StopServiceName",
    "ExitWindowsNT",
    "thk_ThunkData32",
};

// Runs nm on the library and keeps the last space-separated field of each line, which is the
// symbol name, after stripping the line ending. If the pipe cannot be opened the set is empty, and
// the equality test fails.
std::set<std::string> DefinedDynamicSymbols(const std::filesystem::path& library) {
    std::set<std::string> names;
    const std::string command = "nm -D --defined-only '" + library.string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return names;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        const auto space = text.rfind(' ');
        // A line that has no space is taken whole.
        names.insert(space == std::string::npos ? text : text.substr(space + 1));
    }
    ::pclose(pipe);
    return names;
}

TEST(InstallerExports, ExactlyTheNamesOfTheTableAreExported) {
    EXPECT_EQ(DefinedDynamicSymbols(LibraryPath()), kExports);
}

TEST_F(InstallerTest, EveryExportResolvesByItsName) {
    for (const std::string& name : kExports)
        EXPECT_NE(Library().Symbol(name.c_str()), nullptr) << name;
    // The stand-in name the build renamed is gone.
    EXPECT_EQ(Library().Symbol("_NcInstUnbind_8"), nullptr);
}

TEST_F(InstallerTest, ThunkRecordCarriesTheConnectionSignature) {
    // The record must begin with this signature and a terminating NUL, because STREQ reads the
    // bytes up to the first NUL.
    const auto* record = static_cast<const char*>(Library().Symbol("thk_ThunkData32"));
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record, "NCTHK01");
}

}  // namespace
}  // namespace installer_test

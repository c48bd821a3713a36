// The exports forwarded to the 16-bit companion through the flat thunk, and ExitWindowsNT.
#include <cstring>
#include <string>

#include "platform/shutdown_request.h"
#include "tests/installer/installer_fixture.h"

namespace installer_test {
namespace {

// The companion records each call under this key (Entry, Value, Argument1 to Argument3, Calls) and
// takes its answers from Result and ResultText.
constexpr const char* kCompanion = "Software\\netpanel\\Companion16";

class CompanionExportsTest : public InstallerTest {
  protected:
    // The base setup runs first; the OS family is then set to 98, where the exports do reach the
    // companion.
    void SetUp() override {
        InstallerTest::SetUp();
        ::setenv("NETPANEL_OS", "98", 1);
    }
    // The export's own pointer types: the companion may write through any of them.
    Long InstallComponent(WORD value, std::string a, std::string b, char* result) {
        // The strings are taken by value so that data() gives writable buffers for the export's
        // char* parameters.
        return Library().Get<Long (*)(WORD, char*, char*, char*)>("InstallNetworkComponent95")(
            value, a.data(), b.data(), result);
    }
};

// Holds the export's name, the thunk entry it must reach and the number of char* arguments it
// takes after the WORD.
struct ForwardCase {
    const char* exportName;
    DWORD entry;
    int pointers;
};

TEST_F(CompanionExportsTest, EachExportReachesItsThunkEntryWithItsArguments) {
    const ForwardCase cases[] = {
        {"RemoveNetworkComponent95", 0, 3},
        {"InstallDevice95", 3, 2},
        {"RemoveDevice95", 2, 2},
    };
    char first[] = "MSTCP";
    char second[] = "PT560";
    char third[] = "third";
    for (const ForwardCase& c : cases) {
        Long result = 0;
        // The function type has to match the export's arity, so the three-pointer and two-pointer
        // exports are called through different casts.
        if (c.pointers == 3)
            result = Library().Get<Long (*)(WORD, char*, char*, char*)>(c.exportName)(
                0x1234, first, second, third);
        else
            result =
                Library().Get<Long (*)(WORD, char*, char*)>(c.exportName)(0x1234, first, second);
        EXPECT_EQ(result, 0) << c.exportName;
        EXPECT_EQ(Dword(kCompanion, "Entry"), c.entry) << c.exportName;
        EXPECT_EQ(Dword(kCompanion, "Value"), 0x1234u) << c.exportName;
        EXPECT_EQ(Text(kCompanion, "Argument1"), "MSTCP") << c.exportName;
        EXPECT_EQ(Text(kCompanion, "Argument2"), "PT560") << c.exportName;
        // Text yields no value when the companion wrote no third argument, which is expected of
        // the two-pointer exports.
        EXPECT_EQ(Text(kCompanion, "Argument3"),
                  c.pointers == 3 ? std::optional<std::string>("third") : std::nullopt)
            << c.exportName;
    }
}

TEST_F(CompanionExportsTest, TheSixteenBitResultIsSignExtended) {
    // 0xFFFE read as a signed 16-bit value is -2, and widening it keeps the sign; 0x7FFF is
    // positive and comes back unchanged.
    SetDword(kCompanion, "Result", 0xFFFE);
    EXPECT_EQ(InstallComponent(1, "a", "b", nullptr), -2);
    SetDword(kCompanion, "Result", 0x7FFF);
    EXPECT_EQ(InstallComponent(1, "a", "b", nullptr), 0x7FFF);
}

TEST_F(CompanionExportsTest, InstallFillsTheCallersResultBufferOrItsOwn) {
    SetText(kCompanion, "ResultText", "MSTCP installed");
    char buffer[256];
    // Filling the buffer with 'x' makes EXPECT_STREQ fail unless the copied text is
    // NUL-terminated.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(InstallComponent(2, "MSTCP", "PT560", buffer), 0);
    EXPECT_STREQ(buffer, "MSTCP installed");
    // Without a buffer the library lends a zeroed one; the companion still runs.
    EXPECT_EQ(InstallComponent(2, "MSTCP", "PT560", nullptr), 0);
    // Both calls are counted, so the call without a buffer also reached the companion.
    EXPECT_EQ(Dword(kCompanion, "Calls"), 2u);
}

TEST_F(CompanionExportsTest, OnTheNtFamilyTheCallsReturn1154WithoutTheCompanion) {
    ::setenv("NETPANEL_OS", "2000", 1);
    // Loaded on 98, the thunk is connected; the family test still comes first.
    EXPECT_EQ(InstallComponent(1, "a", "b", nullptr), 1154);
    EXPECT_EQ(Library().Get<Long (*)(WORD, char*, char*)>("InstallDevice95")(1, nullptr, nullptr),
              1154);
    // The key is never created, so neither call reached the companion.
    EXPECT_FALSE(KeyExists(kCompanion));
}

TEST_F(CompanionExportsTest, AMissingCompanionFailsTheCallsWithoutACrash) {
    // This copy of the library is loaded without the fixture's companion; each export must return
    // the failure code for both arities instead of crashing.
    LoadedLibrary lone(LoneLibraryCopy());
    ASSERT_TRUE(lone.Loaded());
    char a[] = "a";
    char b[] = "b";
    EXPECT_EQ(lone.Get<Long (*)(WORD, char*, char*, char*)>("InstallNetworkComponent95")(1, a, b,
                                                                                         nullptr),
              1157);
    EXPECT_EQ(lone.Get<Long (*)(WORD, char*, char*)>("RemoveDevice95")(1, nullptr, nullptr), 1157);
    EXPECT_FALSE(KeyExists(kCompanion));
}

// Holds the OS family, whether the privilege is refused, and the expected result and shutdown
// request count.
struct ExitCase {
    const char* os;
    bool privilegeDenied;
    Long result;
    DWORD requests;
};

TEST_F(InstallerTest, ExitWindowsNeedsTheShutdownPrivilegeOnNtOnly) {
    const ExitCase cases[] = {
        {"xp", false, 1, 1},
        {"xp", true, 0, 0},
        {"nt4", false, 1, 1},
        {"98", true, 1, 1},  // no privileges on the 95 family
    };
    for (const ExitCase& c : cases) {
        // The key is cleared for each case, so a PrivilegeDenied value from an earlier case cannot
        // carry over.
        DeleteKeyTree(HKEY_LOCAL_MACHINE, kShutdownKeyPath);
        if (c.privilegeDenied)
            SetDword(kShutdownKeyPath, "PrivilegeDenied", 1);
        ::setenv("NETPANEL_OS", c.os, 1);
        LoadedLibrary copy(LoneLibraryCopy());  // a fresh process token for each case
        ASSERT_TRUE(copy.Loaded());
        EXPECT_EQ(copy.Get<Long (*)(UINT)>("ExitWindowsNT")(EWX_REBOOT), c.result) << c.os;
        EXPECT_EQ(ShutdownRequestCount(), c.requests) << c.os;
        // The flags are checked only when a request was made, since a refused call records none.
        if (c.requests != 0) {
            EXPECT_EQ(LastShutdownFlags(), EWX_REBOOT) << c.os;
        }
    }
}

}  // namespace
}  // namespace installer_test

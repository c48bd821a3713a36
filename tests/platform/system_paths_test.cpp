/*
 * Checks how Windows paths map into per-drive folders under the simulated home, which mapped paths
 * count as readable files, where the home comes from, and which system directory each OS family
 * uses. The fixture builds a real drive_c tree holding one driver file, in a folder unique to the
 * process, and points the home at it. It relies on the scope member to put the previous home back.
 */
#include "platform/system_paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/os_version.h"
#include "platform/platform_state_scope.h"

namespace {

class SystemPathsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // One folder per process: tests of other runs may use theirs at the same time.
        home_ = std::filesystem::temp_directory_path() /
                ("np_system_paths_" + std::to_string(::getpid()));
        std::filesystem::remove_all(home_);
        std::filesystem::create_directories(home_ / "drive_c" / "Windows" / "System32" / "drivers");
        std::ofstream(home_ / "drive_c" / "Windows" / "System32" / "drivers" / "ka410.sys") << "x";
        SetSimulatedHome(home_);
    }
    void TearDown() override { std::filesystem::remove_all(home_); }
    // Declared before home_, so it is destroyed after it; SetUp changes the home only once the
    // scope is built.
    PlatformStateScope state_;  // puts the home back after the test
    std::filesystem::path home_;
};

TEST_F(SystemPathsTest, WindowsPathsMapOntoTheDriveWithoutRegardToCase) {
    const auto drivers = home_ / "drive_c" / "Windows" / "System32" / "drivers";
    // Each component is matched against the existing folders without regard to case, so the result
    // takes the on-disk spelling "Windows", "System32" and "drivers".
    EXPECT_EQ(MapWindowsPath("C:\\WINDOWS\\SYSTEM32\\Drivers\\KA410.SYS"), drivers / "ka410.sys");
    EXPECT_EQ(MapWindowsPath("c:/windows/system32/DRIVERS/ka410.sys"), drivers / "ka410.sys");
    // Missing components keep the given spelling.
    EXPECT_EQ(MapWindowsPath("C:\\WINDOWS\\New\\x.sys"),
              home_ / "drive_c" / "Windows" / "New" / "x.sys");
    // Drive letter D gives drive_d even though that folder does not exist.
    EXPECT_EQ(MapWindowsPath("D:\\x"), home_ / "drive_d" / "x");
    // Never above the drive folder.
    EXPECT_EQ(MapWindowsPath("C:\\..\\..\\etc\\passwd"), home_ / "drive_c" / "etc" / "passwd");
    EXPECT_EQ(MapWindowsPath("C:\\"), home_ / "drive_c");
    // Host paths pass through.
    EXPECT_EQ(MapWindowsPath("/usr/lib/x.so"), std::filesystem::path("/usr/lib/x.so"));
}

TEST_F(SystemPathsTest, ReadableFilesOnly) {
    EXPECT_TRUE(CanOpenForReading("C:\\WINDOWS\\SYSTEM32\\DRIVERS\\ka410.sys"));
    // A folder is not a readable file, and the tree has no SYSTEM folder.
    EXPECT_FALSE(CanOpenForReading("C:\\WINDOWS\\SYSTEM32\\DRIVERS"));
    EXPECT_FALSE(CanOpenForReading("C:\\WINDOWS\\SYSTEM\\ka410.sys"));
}

TEST_F(SystemPathsTest, HomeComesFromTheOverrideThenTheEnvironment) {
    EXPECT_EQ(GetSimulatedHome(), home_);
    // Clearing the override makes the home fall back to NETPANEL_HOME; the previous variable is
    // saved and put back.
    SetSimulatedHome({});
    const char* previous = std::getenv("NETPANEL_HOME");
    const std::string saved = previous != nullptr ? previous : "";
    setenv("NETPANEL_HOME", "/srv/np", 1);
    EXPECT_EQ(GetSimulatedHome(), std::filesystem::path("/srv/np"));
    EXPECT_EQ(MapWindowsPath("C:\\A"), std::filesystem::path("/srv/np/drive_c/A"));
    if (previous != nullptr) {
        setenv("NETPANEL_HOME", saved.c_str(), 1);
    } else {
        unsetenv("NETPANEL_HOME");
    }
}

// Unknown, 98 and ME share C:\WINDOWS\SYSTEM, while 2000 and NT4 use C:\WINNT\System32.
TEST(SystemDirectoryTest, PerFamily) {
    const std::pair<int, const char*> cases[] = {
        {kOSUnknown, "C:\\WINDOWS\\SYSTEM"}, {kOSWin98, "C:\\WINDOWS\\SYSTEM"},
        {kOSWinMe, "C:\\WINDOWS\\SYSTEM"},   {kOSWin2000, "C:\\WINNT\\System32"},
        {kOSWinXP, "C:\\WINDOWS\\System32"}, {kOSWinNT4, "C:\\WINNT\\System32"},
    };
    for (const auto& [family, directory] : cases) {
        EXPECT_EQ(SystemDirectoryOfFamily(family), directory) << family;
    }
}

}  // namespace

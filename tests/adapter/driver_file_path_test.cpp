/*
 * Checks how GetDriverFilePath turns an adapter's registry key into a driver file path for each
 * platform family. Each test runs against fresh in-memory hives and its own simulated home folder.
 * On XP, 2003 and 2000 the path comes from the key's "DeviceVxDs" value with no look at the disk.
 * NT 4 takes the file name from the service key's "ImagePath". 98 and Me search the simulated
 * drive, so CreateFile places files under home_/drive_c. The family is cached, so each test
 * switches the OS through UseOS before asking.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "adapter/driver_file.h"
#include "config/registry.h"
#include "platform/file_version.h"
#include "platform/os_version.h"
#include "platform/platform_state_scope.h"
#include "platform/registry_api.h"
#include "platform/system_paths.h"

namespace {

// Adapter key under the network class key; its "DeviceVxDs" value names the driver on every family
// these tests use except NT 4.
constexpr const char* kClassKey =
    "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002BE10318}\\0001";
// On NT 4 this Parameters key only identifies the adapter; the path is read from the parent
// service key's "ImagePath" value.
constexpr const char* kNT4Key = "SYSTEM\\CurrentControlSet\\Services\\KA4101\\Parameters";
constexpr const char* kNT4ServiceKey = "SYSTEM\\CurrentControlSet\\Services\\KA4101";

class DriverFilePathTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The folder is named after the running test so tests never share one, and remove_all
        // clears anything a previous run left before it becomes the simulated home.
        home_ = std::filesystem::temp_directory_path() /
                ("np_driver_path_" +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(home_);
        SetSimulatedHome(home_);
    }
    void TearDown() override { std::filesystem::remove_all(home_); }
    static void UseOS(const char* name) {
        // The optional is dereferenced unchecked, so the name must be one PlatformVersionFromName
        // knows; resetting the family cache makes the next lookup see the new version.
        SetMachinePlatformVersion(*PlatformVersionFromName(name));
        ResetOSFamilyCache();
    }
    static void SetValue(const char* key, const char* name, const char* value) {
        CRegistry registry;
        // An ASSERT inside a void helper only returns from the helper, so the calling test goes on
        // after a failed write.
        ASSERT_TRUE(registry.OpenKey(key, TRUE));
        ASSERT_TRUE(registry.SetString(name, value));
    }
    // Creates a file on the simulated drive (folders given in the case they have on disk).
    void CreateFile(const std::string& relative) {
        const std::filesystem::path path = home_ / "drive_c" / relative;
        std::filesystem::create_directories(path.parent_path());
        ASSERT_TRUE(WriteVersionedPEImage(path, PEImageVersion{MakeFileVersion(1, 2, 3, 4), {}}));
    }
    static std::string PathOf(const char* key) {
        // The "stale" preset shows that a failed lookup empties the output instead of leaving its
        // old contents, as the tests expecting "" rely on.
        std::string out = "stale";
        GetDriverFilePath(key, out);
        return out;
    }
    std::filesystem::path home_;
    // Fresh hives; the home, the platform version and the rest put back after the test.
    PlatformStateScope state_{PlatformStateScope::Hives::kFreshMemory};
};

TEST_F(DriverFilePathTest, NTFamilyNamesTheDriversFolderWithoutLookingForTheFile) {
    const std::pair<const char*, const char*> cases[] = {
        {"xp", "C:\\WINDOWS\\System32\\Drivers\\ka410.sys"},
        {"2003", "C:\\WINDOWS\\System32\\Drivers\\ka410.sys"},
        {"2000", "C:\\WINNT\\System32\\Drivers\\ka410.sys"},
    };
    SetValue(kClassKey, "DeviceVxDs", "ka410.sys");
    // The key value stays the same and only the family changes; 2000 gets the WINNT folder, XP and
    // 2003 the WINDOWS one.
    for (const auto& [os, path] : cases) {
        UseOS(os);
        EXPECT_EQ(PathOf(kClassKey), path) << os;
    }
}

TEST_F(DriverFilePathTest, NT4TakesTheFileNameOfTheServiceImagePath) {
    UseOS("nt4");
    SetValue(kNT4ServiceKey, "ImagePath", "\\SystemRoot\\System32\\drivers\\KA410nt.sys");
    // Only the last component of ImagePath is kept, with its case, under the Drivers folder; a
    // bare file name works the same way.
    EXPECT_EQ(PathOf(kNT4Key), "C:\\WINNT\\System32\\Drivers\\KA410nt.sys");
    SetValue(kNT4ServiceKey, "ImagePath", "ka410nt.sys");
    EXPECT_EQ(PathOf(kNT4Key), "C:\\WINNT\\System32\\Drivers\\ka410nt.sys");
    // The adapter key's own "DeviceVxDs" is not consulted on NT 4.
    SetValue(kNT4Key, "DeviceVxDs", "other.sys");
    SetValue(kNT4ServiceKey, "ImagePath", "");
    // An empty ImagePath gives an empty path, and so does a key name with no Parameters part.
    EXPECT_EQ(PathOf(kNT4Key), "");
    EXPECT_EQ(PathOf("KA4101"), "");
}

TEST_F(DriverFilePathTest, NineXLooksInSystem32DriversThenSystem) {
    for (const char* os : {"98", "me"}) {
        // Wipes the simulated drive for each OS so files created in the previous pass don't decide
        // the result.
        std::filesystem::remove_all(home_);
        UseOS(os);
        SetValue(kClassKey, "DeviceVxDs", "ka410.sys");
        // On 98/Me a registry name alone is not enough: the result stays empty until a file
        // exists.
        EXPECT_EQ(PathOf(kClassKey), "") << os;
        CreateFile("windows/system/KA410.SYS");
        // The file on disk is KA410.SYS in a lower-case folder, yet the result uses upper-case
        // folders and the registry's spelling of the file name.
        EXPECT_EQ(PathOf(kClassKey), "C:\\WINDOWS\\SYSTEM\\ka410.sys") << os;
        CreateFile("Windows/System32/drivers/ka410.sys");
        // Once both files exist, System32\Drivers is preferred over System.
        EXPECT_EQ(PathOf(kClassKey), "C:\\WINDOWS\\SYSTEM32\\Drivers\\ka410.sys") << os;
        // The found file is readable through the same path.
        std::string version;
        GetFileVersionString(PathOf(kClassKey), version);
        EXPECT_EQ(version, "1.2.3.4");
    }
}

TEST_F(DriverFilePathTest, NothingWithoutANameOrOnAnUnknownFamily) {
    UseOS("xp");
    EXPECT_EQ(PathOf(kClassKey), "");  // no key
    SetValue(kClassKey, "DriverDesc", "Adapter");
    EXPECT_EQ(PathOf(kClassKey), "");  // no value
    SetValue(kClassKey, "DeviceVxDs", "ka410.sys");
    // 95 is not among the handled families, so even a file in the Drivers folder gives an empty
    // path.
    UseOS("95");
    CreateFile("WINDOWS/SYSTEM32/DRIVERS/ka410.sys");
    EXPECT_EQ(PathOf(kClassKey), "");
}

}  // namespace

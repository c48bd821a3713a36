/*
 * Checks how a platform identifier with major and minor numbers maps to an OS family, how short
 * names such as "98" or "xp" become versions, and how GetOSFamily caches its answer. The cache
 * test first clears NETPANEL_OS and the cache, because an earlier override or cached family would
 * win over the version set by SetMachinePlatformVersion. It puts an empty version back at the end.
 */
#include "platform/os_version.h"

#include <gtest/gtest.h>

namespace {

struct FamilyCase {
    PlatformVersion version;
    int family;
};

// Each row pairs a version with its expected family; versions outside the listed ones, such as NT
// 5.3, NT 6.0 or a zero platform id, must give kOSUnknown.
TEST(OSFamilyTest, TableCoversEveryVersion) {
    const FamilyCase cases[] = {
        {{VER_PLATFORM_WIN32_WINDOWS, 4, 0}, kOSUnknown},  // Windows 95
        {{VER_PLATFORM_WIN32_WINDOWS, 4, 10}, kOSWin98},
        {{VER_PLATFORM_WIN32_WINDOWS, 4, 90}, kOSWinMe},
        {{VER_PLATFORM_WIN32_WINDOWS, 4, 11}, kOSUnknown},
        {{VER_PLATFORM_WIN32_NT, 3, 51}, kOSUnknown},
        {{VER_PLATFORM_WIN32_NT, 4, 0}, kOSWinNT4},
        {{VER_PLATFORM_WIN32_NT, 4, 7}, kOSWinNT4},
        {{VER_PLATFORM_WIN32_NT, 5, 0}, kOSWin2000},
        {{VER_PLATFORM_WIN32_NT, 5, 1}, kOSWinXP},
        {{VER_PLATFORM_WIN32_NT, 5, 2}, kOSWinXP},
        {{VER_PLATFORM_WIN32_NT, 5, 3}, kOSUnknown},
        {{VER_PLATFORM_WIN32_NT, 6, 0}, kOSUnknown},
        {{0, 5, 1}, kOSUnknown},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FamilyOfVersion(c.version), c.family)
            << c.version.platformId << " " << c.version.major << "." << c.version.minor;
    }
}

TEST(OSFamilyTest, NamesMapToFamilies) {
    // Both "xp" and "2003" must give the same family 4.
    const std::pair<const char*, int> names[] = {{"95", 0},   {"98", 1}, {"ME", 2},  {"nt4", 5},
                                                 {"2000", 3}, {"xp", 4}, {"2003", 4}};
    for (const auto& [name, family] : names) {
        auto version = PlatformVersionFromName(name);
        ASSERT_TRUE(version) << name;
        EXPECT_EQ(FamilyOfVersion(*version), family) << name;
    }
    // A name with no matching version, and the empty name, give an empty result.
    EXPECT_FALSE(PlatformVersionFromName("vista"));
    EXPECT_FALSE(PlatformVersionFromName(""));
}

// The order matters: the unknown result is not cached, so the 2000 version is read next; once that
// is cached, the 98 version set later is ignored until ResetOSFamilyCache.
TEST(OSFamilyTest, CachedOnceNonZero) {
    unsetenv("NETPANEL_OS");
    ResetOSFamilyCache();
    SetMachinePlatformVersion(*PlatformVersionFromName("95"));
    EXPECT_EQ(GetOSFamily(), kOSUnknown);  // zero is not cached: the next call asks again
    SetMachinePlatformVersion(*PlatformVersionFromName("2000"));
    EXPECT_EQ(GetOSFamily(), kOSWin2000);
    SetMachinePlatformVersion(*PlatformVersionFromName("98"));
    EXPECT_EQ(GetOSFamily(), kOSWin2000);  // cached
    ResetOSFamilyCache();
    setenv("NETPANEL_OS", "nt4", 1);  // the environment overrides the machine
    EXPECT_EQ(GetOSFamily(), kOSWinNT4);
    unsetenv("NETPANEL_OS");
    ResetOSFamilyCache();
    // Puts an empty machine version back so that later tests start without one.
    SetMachinePlatformVersion(PlatformVersion{});
}

}  // namespace

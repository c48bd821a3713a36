/*
 * Maps platform versions to family codes through a first-match table, and names to versions
 * through a second table. It serves the machine's version from NETPANEL_OS, else from the value a
 * machine description set, else the default XP version. The family is cached in an atomic. Setting
 * a new machine version does not clear that cache, so ResetOSFamilyCache must follow.
 */
#include "platform/os_version.h"

#include "platform/case_fold.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>

namespace {

struct FamilyRow {
    DWORD platformId;
    DWORD major;
    DWORD minor;  // kAnyMinor: every minor version
    int family;
};

constexpr DWORD kAnyMinor = 0xFFFFFFFF;

// Windows 95 (9x 4.0) has no row and maps to kOSUnknown. Server 2003 (NT 5.2) maps to XP, and NT 4
// matches any minor version.
constexpr FamilyRow kFamilyTable[] = {
    {VER_PLATFORM_WIN32_WINDOWS, 4, 10, kOSWin98}, {VER_PLATFORM_WIN32_WINDOWS, 4, 90, kOSWinMe},
    {VER_PLATFORM_WIN32_NT, 5, 0, kOSWin2000},     {VER_PLATFORM_WIN32_NT, 5, 1, kOSWinXP},
    {VER_PLATFORM_WIN32_NT, 5, 2, kOSWinXP},       {VER_PLATFORM_WIN32_NT, 4, kAnyMinor, kOSWinNT4},
};

struct NamedVersion {
    std::string_view name;
    PlatformVersion version;
};

constexpr NamedVersion kNamedVersions[] = {
    {"95", {VER_PLATFORM_WIN32_WINDOWS, 4, 0}},  {"98", {VER_PLATFORM_WIN32_WINDOWS, 4, 10}},
    {"me", {VER_PLATFORM_WIN32_WINDOWS, 4, 90}}, {"nt4", {VER_PLATFORM_WIN32_NT, 4, 0}},
    {"2000", {VER_PLATFORM_WIN32_NT, 5, 0}},     {"xp", {VER_PLATFORM_WIN32_NT, 5, 1}},
    {"2003", {VER_PLATFORM_WIN32_NT, 5, 2}},
};

std::mutex g_versionMutex;
std::optional<PlatformVersion> g_machineVersion;
std::atomic<int> g_cachedFamily{0};

}  // namespace

int FamilyOfVersion(const PlatformVersion& version) {
    for (const FamilyRow& row : kFamilyTable) {
        if (row.platformId == version.platformId && row.major == version.major &&
            (row.minor == kAnyMinor || row.minor == version.minor)) {
            return row.family;
        }
    }
    return kOSUnknown;
}

std::optional<PlatformVersion> PlatformVersionFromName(std::string_view name) {
    const std::string lower = FoldCase(name);
    for (const NamedVersion& named : kNamedVersions) {
        if (named.name == lower)
            return named.version;
    }
    return std::nullopt;
}

PlatformVersion GetPlatformVersion() {
    // Read on every call and outside the mutex; an empty or unknown name falls through to the
    // machine's version.
    if (const char* env = std::getenv("NETPANEL_OS"); env != nullptr && *env != '\0') {
        if (auto version = PlatformVersionFromName(env))
            return *version;
    }
    std::lock_guard lock(g_versionMutex);
    return g_machineVersion.value_or(PlatformVersion{});
}

void SetMachinePlatformVersion(const PlatformVersion& version) {
    std::lock_guard lock(g_versionMutex);
    g_machineVersion = version;
}

std::optional<PlatformVersion> GetMachinePlatformVersion() {
    std::lock_guard lock(g_versionMutex);
    return g_machineVersion;
}

void RestoreMachinePlatformVersion(const std::optional<PlatformVersion>& version) {
    std::lock_guard lock(g_versionMutex);
    g_machineVersion = version;
}

// Zero means not yet computed. Since kOSUnknown is also 0, an unknown version is recomputed on
// each call instead of cached.
int GetOSFamily() {
    int family = g_cachedFamily.load();
    if (family != 0)
        return family;
    family = FamilyOfVersion(GetPlatformVersion());
    if (family != 0)
        g_cachedFamily.store(family);
    return family;
}

void ResetOSFamilyCache() {
    g_cachedFamily.store(0);
}

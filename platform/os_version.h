// The platform version of the (simulated) machine and the operating-system family code derived
// from it: 0 none (Windows 95 included), 1 Windows 98, 2 Windows Me, 3 Windows 2000, 4 Windows XP
// and Server 2003, 5 Windows NT 4.
#pragma once

#include <optional>
#include <string_view>

#include "platform/win_types.h"

inline constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;  // the 9x family
inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

struct PlatformVersion {
    DWORD platformId = VER_PLATFORM_WIN32_NT;
    DWORD major = 5;
    DWORD minor = 1;
};

enum OSFamily : int {
    kOSUnknown = 0,
    kOSWin98 = 1,
    kOSWinMe = 2,
    kOSWin2000 = 3,
    kOSWinXP = 4,
    kOSWinNT4 = 5,
};

// The family code of a platform version (the table, without caching).
int FamilyOfVersion(const PlatformVersion& version);

// The version named by "95", "98", "me", "nt4", "2000", "xp" or "2003" (case-insensitive).
std::optional<PlatformVersion> PlatformVersionFromName(std::string_view name);

// The machine's platform version: the one set by the machine description, overridden by the
// NETPANEL_OS environment variable; Windows XP when neither says.
PlatformVersion GetPlatformVersion();
void SetMachinePlatformVersion(const PlatformVersion& version);
// The version the machine description set, if any (for scopes that put it back).
std::optional<PlatformVersion> GetMachinePlatformVersion();
void RestoreMachinePlatformVersion(const std::optional<PlatformVersion>& version);

// The family code of the machine, computed on first use and cached once it is non-zero.
int GetOSFamily();
inline bool IsWin9xFamily(int family) {
    return family == kOSWin98 || family == kOSWinMe;
}
inline bool IsWin2000XPFamily(int family) {
    return family == kOSWin2000 || family == kOSWinXP;
}
inline bool IsNTFamily(int family) {
    return family >= kOSWin2000 && family <= kOSWinNT4;
}

// Tests and tools that switch machines within one process forget the cached code with this.
void ResetOSFamilyCache();

/*
 * Maps Windows paths of the simulated machine onto host folders under a home folder and answers
 * simple file questions there. The home comes from a process-wide override guarded by a mutex, or
 * else from environment variables that are read on each call. MapWindowsPath joins drive_<letter>
 * to the home and resolves each component against what exists on disk, ignoring case.
 * GetSystemDirectory only requires a known home and picks the directory text by operating-system
 * family.
 */
#include "platform/system_paths.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include "platform/case_fold.h"
#include "platform/os_version.h"

namespace {

// Guards only g_homeOverride; the environment is read outside the lock.
std::mutex g_homeMutex;
std::filesystem::path g_homeOverride;

struct FamilySystemDirectory {
    int family;
    std::string_view directory;
};

// The unknown-family row comes first because SystemDirectoryOfFamily falls back to row 0 for any
// family not listed.
constexpr FamilySystemDirectory kSystemDirectories[] = {
    {kOSUnknown, "C:\\WINDOWS\\SYSTEM"}, {kOSWin98, "C:\\WINDOWS\\SYSTEM"},
    {kOSWinMe, "C:\\WINDOWS\\SYSTEM"},   {kOSWin2000, "C:\\WINNT\\System32"},
    {kOSWinXP, "C:\\WINDOWS\\System32"}, {kOSWinNT4, "C:\\WINNT\\System32"},
};

// A variable counts only when it is set and non-empty: NETPANEL_HOME="" with HOME=/home/u gives
// /home/u/.local/state/netpanel.
std::filesystem::path FromEnvironment() {
    if (const char* home = std::getenv("NETPANEL_HOME"); home != nullptr && *home != '\0') {
        return home;
    }
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state != '\0') {
        return std::filesystem::path(state) / "netpanel";
    }
    if (const char* user = std::getenv("HOME"); user != nullptr && *user != '\0') {
        return std::filesystem::path(user) / ".local" / "state" / "netpanel";
    }
    return {};
}

// The entry of folder whose name equals name without regard to case; name itself when the exact
// spelling exists or nothing matches.
std::filesystem::path ResolveComponent(const std::filesystem::path& folder, std::string_view name) {
    // The exact spelling is tried first, so the common case needs no directory scan. A folder that
    // cannot be read ends the scan and keeps the given spelling. When several entries fold equal,
    // the first one the iterator yields wins.
    std::error_code error;
    const std::filesystem::path exact = folder / std::string(name);
    if (std::filesystem::exists(exact, error))
        return exact;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string entry = it->path().filename().string();
        if (EqualsFolded(entry, name))
            return it->path();
    }
    return exact;
}

}  // namespace

// The override is copied out under the lock; the environment is consulted only when it is empty.
std::filesystem::path GetSimulatedHome() {
    {
        std::lock_guard lock(g_homeMutex);
        if (!g_homeOverride.empty())
            return g_homeOverride;
    }
    return FromEnvironment();
}

void SetSimulatedHome(const std::filesystem::path& home) {
    std::lock_guard lock(g_homeMutex);
    g_homeOverride = home;
}

std::filesystem::path GetSimulatedHomeOverride() {
    std::lock_guard lock(g_homeMutex);
    return g_homeOverride;
}

std::filesystem::path MapWindowsPath(std::string_view windowsPath) {
    // Only a letter followed by ':' counts as a drive, so "\\server\x" or "dir\x" is returned as a
    // host path untouched.
    const bool hasDrive = windowsPath.size() >= 2 && windowsPath[1] == ':' &&
                          std::isalpha(static_cast<unsigned char>(windowsPath[0]));
    if (!hasDrive)
        return std::filesystem::path(std::string(windowsPath));
    const std::filesystem::path home = GetSimulatedHome();
    if (home.empty())
        return {};

    // "C:\WINDOWS\..\System32\x.sys" becomes <home>/drive_c/WINDOWS/System32/x.sys, because ".."
    // is skipped rather than applied. Each step resolves against the folder built so far, so
    // components after a missing one keep their given spelling.
    std::string drive = "drive_";
    drive += FoldCase(windowsPath[0]);
    std::filesystem::path result = home / drive;
    std::string_view rest = windowsPath.substr(2);
    while (!rest.empty()) {
        // Both separators are accepted; repeated separators yield empty components, which are
        // skipped.
        const std::size_t separator = rest.find_first_of("\\/");
        const std::string_view component = rest.substr(0, separator);
        rest =
            separator == std::string_view::npos ? std::string_view{} : rest.substr(separator + 1);
        // Empty, "." and ".." components never leave the drive folder.
        if (component.empty() || component == "." || component == "..")
            continue;
        result = ResolveComponent(result, component);
    }
    return result;
}

BOOL CanOpenForReading(std::string_view windowsPath) {
    const std::filesystem::path path = MapWindowsPath(windowsPath);
    if (path.empty())
        return FALSE;
    std::error_code error;
    // Directories and missing paths are rejected here, before an open is tried.
    if (!std::filesystem::is_regular_file(path, error))
        return FALSE;
    std::ifstream in(path, std::ios::binary);
    return in.is_open() ? TRUE : FALSE;
}

std::string SystemDirectoryOfFamily(int family) {
    for (const FamilySystemDirectory& row : kSystemDirectories) {
        if (row.family == family)
            return std::string(row.directory);
    }
    return std::string(kSystemDirectories[0].directory);
}

BOOL GetSystemDirectory(std::string& out) {
    out.clear();
    if (GetSimulatedHome().empty())
        return FALSE;
    out = SystemDirectoryOfFamily(GetOSFamily());
    return TRUE;
}

// The simulated machine's file system. Windows paths such as C:\WINDOWS\SYSTEM32\Drivers\x.sys
// live under the home folder (drive C: is <home>/drive_c); each component is matched without
// regard to ASCII case, as Windows does, and keeps its spelling on disk.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/win_types.h"

// The home folder: the one set by SetSimulatedHome, else $NETPANEL_HOME, else
// $XDG_STATE_HOME/netpanel, else $HOME/.local/state/netpanel. Empty when none can be found.
std::filesystem::path GetSimulatedHome();
// Overrides the home folder for this process (tools with --home, tests); empty restores the
// environment's choice.
void SetSimulatedHome(const std::filesystem::path& home);
// The folder SetSimulatedHome set; empty when the environment chooses.
std::filesystem::path GetSimulatedHomeOverride();

// The host path of a Windows path ("C:\A\b.sys" or "C:/A/b.sys"). Components that exist on disk in
// another case resolve to that spelling; the rest keep the given one. A path without a drive letter
// is taken as a host path and returned unchanged. Empty when the home folder is unknown.
std::filesystem::path MapWindowsPath(std::string_view windowsPath);

// TRUE when the file named by a Windows path can be opened for reading.
BOOL CanOpenForReading(std::string_view windowsPath);

// The Windows system directory of the machine's operating-system family, without a trailing
// backslash: C:\WINDOWS\SYSTEM on the 9x family (and Windows 95), C:\WINNT\System32 on NT 4 and
// Windows 2000, C:\WINDOWS\System32 on XP. FALSE (out empty) when the home folder is unknown.
BOOL GetSystemDirectory(std::string& out);
// The same for a given family code.
std::string SystemDirectoryOfFamily(int family);

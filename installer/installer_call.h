// InstallerCall: what each export of the installer library sets up before it works, for the
// simulated machine the environment names: the machine hives (NETPANEL_HOME), the call's clock
// (a virtual one with NETPANEL_CLOCK=virtual), and the operating system and services of the
// machine description (NETPANEL_MACHINE; NETPANEL_OS overrides its "os").
#pragma once

#include <filesystem>
#include <vector>

#include "platform/machine_environment.h"
#include "platform/win_types.h"

class InstallerCall {
  public:
    InstallerCall();
    InstallerCall(const InstallerCall&) = delete;
    InstallerCall& operator=(const InstallerCall&) = delete;

  private:
    CallClockScope clock_;
};

// The platform's GetVersion: major version in the low byte, minor in the next, and the high bit
// set on Windows 95/98/Me.
DWORD GetVersion();
// The family test of the library: the high bit of GetVersion.
bool IsWindows95Family();

// This library's own file (empty if it cannot be found).
std::filesystem::path InstallerModulePath();
// Where system libraries are looked for: this library's folder (the setup program's), then the
// machine's system directory.
std::vector<std::filesystem::path> LibrarySearchFolders();

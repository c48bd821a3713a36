// ExitWindowsEx and the shutdown privilege on the simulated machine. A request is recorded in the
// machine hive under HKLM\Software\netpanel\Shutdown ("Flags" of the last one, "Requests" counted)
// instead of ending anything. A machine whose key holds "PrivilegeDenied" = 1 refuses the
// privilege, as Windows NT does for a user who lacks it.
#pragma once

#include "platform/win_types.h"

inline constexpr const char* kShutdownKeyPath = "Software\\netpanel\\Shutdown";
inline constexpr LONG ERROR_NOT_ALL_ASSIGNED = 1300;
inline constexpr LONG ERROR_PRIVILEGE_NOT_HELD = 1314;

inline constexpr UINT EWX_LOGOFF = 0;
inline constexpr UINT EWX_SHUTDOWN = 1;
inline constexpr UINT EWX_REBOOT = 2;
inline constexpr UINT EWX_FORCE = 4;
inline constexpr UINT EWX_POWEROFF = 8;

// Opens the process token and enables "SeShutdownPrivilege" in it: ERROR_SUCCESS, or
// ERROR_NOT_ALL_ASSIGNED when the machine does not grant it.
LONG EnableShutdownPrivilege();
// Whether this process holds the enabled privilege.
BOOL ShutdownPrivilegeEnabled();
// Forgets the enabled privilege (tests that switch machines).
void ResetShutdownPrivilege();

// Records the request. On the NT family without the enabled privilege it fails with
// ERROR_PRIVILEGE_NOT_HELD in *error; a hive that cannot be written fails too. TRUE on success.
BOOL ExitWindowsEx(UINT flags, DWORD reason, LONG* error = nullptr);

// The requests recorded so far and the flags of the last one.
DWORD ShutdownRequestCount();
DWORD LastShutdownFlags();

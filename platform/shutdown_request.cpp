/*
 * Simulates the shutdown privilege and shutdown requests. The privilege is a process-wide flag,
 * enabled unless the shutdown key has a nonzero `PrivilegeDenied`. On the NT platform
 * `ExitWindowsEx` needs that flag. It records the flags and increments a request counter under the
 * shutdown key in one transaction. The readers return 0 when the key or value is missing.
 */
#include "platform/shutdown_request.h"

#include <atomic>

#include "platform/os_version.h"
#include "platform/registry_key.h"

namespace {
std::atomic<bool> g_privilegeEnabled{false};
}  // namespace

LONG EnableShutdownPrivilege() {
    RegistryKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, kShutdownKeyPath) == ERROR_SUCCESS &&
        key.QueryDword("PrivilegeDenied").value_or(0) != 0)
        return ERROR_NOT_ALL_ASSIGNED;
    g_privilegeEnabled = true;
    return ERROR_SUCCESS;
}

BOOL ShutdownPrivilegeEnabled() {
    return g_privilegeEnabled ? TRUE : FALSE;
}

void ResetShutdownPrivilege() {
    g_privilegeEnabled = false;
}

BOOL ExitWindowsEx(UINT flags, DWORD reason, LONG* error) {
    (void)reason;
    auto fail = [&](LONG code) {
        if (error != nullptr)
            *error = code;
        return FALSE;
    };
    // On other platforms no privilege is needed.
    if (GetPlatformVersion().platformId == VER_PLATFORM_WIN32_NT && !g_privilegeEnabled)
        return fail(ERROR_PRIVILEGE_NOT_HELD);
    HiveTransaction transaction;
    RegistryKey key;
    if (const LONG result = key.Create(HKEY_LOCAL_MACHINE, kShutdownKeyPath);
        result != ERROR_SUCCESS)
        return fail(result);
    key.SetDword("Flags", flags);
    // The counter starts from 0 when absent, so the first request stores 1.
    key.SetDword("Requests", key.QueryDword("Requests").value_or(0) + 1);
    key.Close();
    if (!transaction.Commit())
        return fail(ERROR_DISK_FULL);
    if (error != nullptr)
        *error = ERROR_SUCCESS;
    return TRUE;
}

DWORD ShutdownRequestCount() {
    RegistryKey key;
    return key.Open(HKEY_LOCAL_MACHINE, kShutdownKeyPath) == ERROR_SUCCESS
               ? key.QueryDword("Requests").value_or(0)
               : 0;
}

DWORD LastShutdownFlags() {
    RegistryKey key;
    return key.Open(HKEY_LOCAL_MACHINE, kShutdownKeyPath) == ERROR_SUCCESS
               ? key.QueryDword("Flags").value_or(0)
               : 0;
}

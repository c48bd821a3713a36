// Stand-in of the NT 4 network setup library (NETCFG.DLL): installs and removes network components
// by their INF option in the machine's network configuration and counts binding reviews.
#include <cstring>
#include <string>

#include "installer/stand_ins/stand_in_load_log.h"
#include "platform/machine_environment.h"
#include "platform/net_cfg_com.h"
#include "platform/net_cfg_store.h"
#include "platform/registry_key.h"
#include "platform/system_paths.h"

#define STAND_IN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// These values come back both as the call's result and, for a change that ran, through returnCode;
// 170 means the write lock was not taken within kLockTimeoutMs.
constexpr DWORD kSetupOk = 0;
constexpr DWORD kErrorFileNotFound = 2;
constexpr DWORD kErrorInvalidParameter = 87;
constexpr DWORD kErrorBusy = 170;
constexpr DWORD kLockTimeoutMs = 5000;

__attribute__((constructor)) void Loaded() {
    NoteStandInLoad("NETCFG.DLL");
}

// Runs a change of the configuration under its write lock and saves it.
template <typename Change>
DWORD ChangeConfiguration(Change change, DWORD* returnCode) {
    if (EnsureMachineHives() != ERROR_SUCCESS)
        return kErrorFileNotFound;
    const CallClockScope clock;
    std::uint32_t token = 0;
    std::string holder;
    // If another writer still holds the lock after 5000 ms, the call returns kErrorBusy and
    // returnCode is not touched.
    if (!NetCfgStore::AcquireWriteLock(kLockTimeoutMs, "NETCFG.DLL", &token, &holder))
        return kErrorBusy;
    NetCfgStore store;
    DWORD result = kErrorFileNotFound;
    if (store.Load()) {
        *returnCode = change(store);
        // A refused change still makes the call succeed: its code is in returnCode and nothing is
        // saved. An accepted change must also save, or the call returns kErrorFileNotFound. If the
        // store cannot load, returnCode is left unset.
        result = *returnCode != kSetupOk || store.Save() ? kSetupOk : kErrorFileNotFound;
    }
    // Every path that took the lock reaches this line, so a failed load or save never leaves the
    // lock held.
    NetCfgStore::ReleaseWriteLock(token);
    return result;
}

}  // namespace

STAND_IN_EXPORT DWORD NetSetupComponentInstall(HWND, LPCWSTR infOption, LPCWSTR infName, LPCWSTR,
                                               LPCWSTR, DWORD, DWORD* returnCode) {
    if (infOption == nullptr || infName == nullptr || returnCode == nullptr)
        return kErrorInvalidParameter;
    const std::string option = NarrowFromWide(infOption);
    const std::string file = NarrowFromWide(infName);
    if (option.empty() || file.empty())
        return kErrorInvalidParameter;
    // An INF named by a Windows path must be on the machine's drive.
    if (file.find(':') != std::string::npos && !CanOpenForReading(file))
        return kErrorFileNotFound;
    return ChangeConfiguration(
        [&](NetCfgStore& store) {
            // The INF option becomes both the component's id and its display name, under the
            // network class.
            NetComponent component;
            component.id = option;
            component.classGuid = std::string(kNetClassGuid);
            component.displayName = option;
            store.Add(component);
            return kSetupOk;
        },
        returnCode);
}

STAND_IN_EXPORT DWORD NetSetupComponentRemove(HWND, LPCWSTR infOption, DWORD, DWORD* returnCode) {
    if (infOption == nullptr || returnCode == nullptr)
        return kErrorInvalidParameter;
    const std::string option = NarrowFromWide(infOption);
    // Removing a component that is not there counts as a refusal: the call returns kSetupOk with
    // kErrorFileNotFound in returnCode, and nothing is saved.
    return ChangeConfiguration(
        [&](NetCfgStore& store) { return store.Remove(option) ? kSetupOk : kErrorFileNotFound; },
        returnCode);
}

STAND_IN_EXPORT DWORD NetSetupReviewBindings(HWND, DWORD) {
    if (EnsureMachineHives() != ERROR_SUCCESS)
        return kErrorFileNotFound;
    RegistryKey key;
    if (key.Create(HKEY_LOCAL_MACHINE, kNetCfgKeyPath) != ERROR_SUCCESS)
        return kErrorFileNotFound;
    // Each review adds one to the counter; a missing counter starts from 0, so the first review
    // stores 1.
    key.SetDword("BindingReviews", key.QueryDword("BindingReviews").value_or(0) + 1);
    return kSetupOk;
}

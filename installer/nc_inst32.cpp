// The exports of the installer library. Every entry sets up the machine it works on
// (InstallerCall) and hands over to the unit that does the work; names and arguments are the ones
// the setup program calls, with C linkage, and nothing else leaves the library.
#include <cstring>
#include <memory>
#include <mutex>

#include "installer/flat_thunk.h"
#include "installer/installer_call.h"
#include "installer/net_cfg_installer.h"
#include "installer/net_setup_nt.h"
#include "installer/service_installer.h"
#include "platform/registry_api.h"
#include "platform/service_table.h"
#include "platform/shutdown_request.h"
#include "platform/trace.h"

#define NCINST_EXPORT extern "C" __attribute__((visibility("default")))

// The 32-bit side's connection record of the flat thunk.
extern "C" {
__attribute__((visibility("default")))
ThunkData32 thk_ThunkData32 = {"NCTHK01", kThunkEntryCount, 0};
}

namespace {

constexpr std::size_t kResultBufferBytes = 256;

struct ThunkState {
    std::mutex mutex;
    int attaches = 0;
    FlatThunk thunk;
};

ThunkState& Thunk() {
    static ThunkState state;
    return state;
}

// Connects the thunk on the 95 family, when it is not connected yet.
void ConnectThunkLocked(ThunkState& state) {
    if (!state.thunk.IsConnected() && IsWindows95Family())
        state.thunk.Connect(&thk_ThunkData32, InstallerModulePath());
}

__attribute__((constructor)) void AttachProcess() {
    ThunkState& state = Thunk();
    std::lock_guard lock(state.mutex);
    ++state.attaches;
    const InstallerCall call;
    ConnectThunkLocked(state);
}

__attribute__((destructor)) void DetachProcess() {
    ThunkState& state = Thunk();
    std::lock_guard lock(state.mutex);
    if (--state.attaches == 0)
        state.thunk.Disconnect();
}

LONG ForwardToCompanion(ThunkEntry entry, WORD value, std::initializer_list<void*> pointers) {
    if (!IsWindows95Family())
        return ERROR_INVALID_DLL;
    ThunkState& state = Thunk();
    std::lock_guard lock(state.mutex);
    ConnectThunkLocked(state);
    return state.thunk.Call(entry, value, pointers);
}

}  // namespace

NCINST_EXPORT LONG InstallNetworkComponentNT(HWND owner, const char* infFile,
                                             const char* infOption) {
    const InstallerCall call;
    return InstallComponentNT(owner, infFile, infOption);
}

NCINST_EXPORT LONG RemoveNetworkComponentNT(HWND owner, const char* infOption) {
    const InstallerCall call;
    return RemoveComponentNT(owner, infOption);
}

NCINST_EXPORT LONG InstallNetworkComponent2K(HWND owner, const char* className,
                                             const char* componentId) {
    const InstallerCall call;
    return InstallComponent2K(owner, className, componentId);
}

NCINST_EXPORT LONG RemoveNetworkComponent2K(DWORD /*ignored*/, const char* componentId) {
    const InstallerCall call;
    return RemoveComponent2K(componentId);
}

// Exported as "_NcInstUnbind@8", the decorated name of the standard calling convention with 8
// bytes of arguments. Linkers take "@" in a name for a symbol version, so it is linked under the
// assembler label "_NcInstUnbind_8" and the build renames the export (tools/).
NCINST_EXPORT LONG NcInstUnbind(DWORD ignored, const char* serviceName) __asm__("_NcInstUnbind_8");
LONG NcInstUnbind(DWORD /*ignored*/, const char* serviceName) {
    const InstallerCall call;
    return UnbindStandardComponents(serviceName);
}

NCINST_EXPORT LONG InstallNetworkComponent95(WORD value, char* first, char* second, char* result) {
    const InstallerCall call;
    // The companion writes into the result buffer; a caller without one gets a zeroed one.
    std::unique_ptr<char[]> own;
    if (result == nullptr) {
        own = std::make_unique<char[]>(kResultBufferBytes);
        result = own.get();
    }
    return ForwardToCompanion(kThunkInstallComponent, value, {first, second, result});
}

NCINST_EXPORT LONG RemoveNetworkComponent95(WORD value, char* first, char* second, char* third) {
    const InstallerCall call;
    return ForwardToCompanion(kThunkRemoveComponent, value, {first, second, third});
}

NCINST_EXPORT LONG InstallDevice95(WORD value, char* first, char* second) {
    const InstallerCall call;
    return ForwardToCompanion(kThunkInstallDevice, value, {first, second});
}

NCINST_EXPORT LONG RemoveDevice95(WORD value, char* first, char* second) {
    const InstallerCall call;
    return ForwardToCompanion(kThunkRemoveDevice, value, {first, second});
}

NCINST_EXPORT LONG InstallServiceName(const char* name, const char* binaryPath, DWORD startType,
                                      DWORD serviceType) {
    const InstallerCall call;
    ServiceTable services;
    return InstallService(services, name, binaryPath, startType, serviceType);
}

NCINST_EXPORT LONG RemoveServiceName(const char* name) {
    const InstallerCall call;
    ServiceTable services;
    return RemoveServiceByName(services, name);
}

NCINST_EXPORT LONG StartServiceName(const char* name) {
    const InstallerCall call;
    ServiceTable services;
    return StartServiceByName(services, name);
}

NCINST_EXPORT LONG StopServiceName(const char* name) {
    const InstallerCall call;
    ServiceTable services;
    return StopServiceByName(services, name);
}

NCINST_EXPORT LONG ExitWindowsNT(UINT flags) {
    const InstallerCall call;
    if (IsWindows95Family())
        return ExitWindowsEx(flags, 0);
    // OpenProcessToken, LookupPrivilegeValue and AdjustTokenPrivileges for the shutdown
    // privilege; ExitWindowsEx only when that raised no error.
    if (const LONG error = EnableShutdownPrivilege(); error != ERROR_SUCCESS) {
        Trace("NCINST32: the shutdown privilege was not granted (%ld)\n", static_cast<long>(error));
        return 0;
    }
    return ExitWindowsEx(flags, 0);
}

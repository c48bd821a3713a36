/*
 * Opens the machine's hives on demand and, when NETPANEL_CLOCK asks for it, runs each library call
 * on a virtual clock whose time is kept in the registry between calls.
 */
#include "platform/machine_environment.h"

#include <cstdlib>
#include <cstring>

#include <charconv>
#include <string>

#include "platform/registry_api.h"
#include "platform/registry_key.h"

namespace {

constexpr const char* kClockKeyPath = "Software\\netpanel\\Clock";

// A missing key, a missing value or text that does not parse gives 0, so the first call starts its
// clock at zero.
std::uint64_t StoredMachineTime() {
    RegistryKey key;
    std::uint64_t value = 0;
    if (key.Open(HKEY_LOCAL_MACHINE, kClockKeyPath) == ERROR_SUCCESS) {
        if (const auto text = key.QueryString("VirtualMs", 32))
            std::from_chars(text->data(), text->data() + text->size(), value);
    }
    return value;
}

}  // namespace

LONG EnsureMachineHives() {
    HKEY probe = HKEY_NULL;
    const LONG result = RegOpenKeyExA(HKEY_LOCAL_MACHINE, "", KEY_READ, &probe);
    if (result == ERROR_SUCCESS) {
        RegCloseKey(probe);
        return ERROR_SUCCESS;
    }
    // Only ERROR_INVALID_HANDLE, taken as no hives being open, leads to opening the defaults; any
    // other failure is returned unchanged.
    if (result != ERROR_INVALID_HANDLE)
        return result;
    return OpenDefaultHives();
}

BOOL VirtualClockRequested() {
    const char* choice = std::getenv("NETPANEL_CLOCK");
    return choice != nullptr && std::strcmp(choice, "virtual") == 0 ? TRUE : FALSE;
}

CallClockScope::CallClockScope() {
    if (VirtualClockRequested()) {
        startMs_ = StoredMachineTime();
        clock_ = std::make_unique<VirtualClock>(startMs_);
        binding_ = std::make_unique<ScopedThreadClock>(*clock_);
    }
}

CallClockScope::~CallClockScope() {
    binding_.reset();
    if (!clock_)
        return;
    // Time moved only through this call's waits; a nested call may have moved it further.
    const std::uint64_t now = clock_->NowMs();
    if (now == startMs_)
        return;
    HiveTransaction transaction;
    // Writes only a later time, as decimal text that StoredMachineTime parses back, and commits
    // even when nothing was written.
    if (now > StoredMachineTime()) {
        RegistryKey key;
        if (key.Create(HKEY_LOCAL_MACHINE, kClockKeyPath) == ERROR_SUCCESS)
            key.SetString("VirtualMs", std::to_string(now));
    }
    transaction.Commit();
}

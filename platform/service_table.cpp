/*
 * Keeps services in the machine hive: configuration under the services key and a runtime record
 * (state, pending-since stamp, timings) under a separate state key. Every status-changing call
 * first runs `Settle`. It loads both records, forces out-of-range states to stopped, and completes
 * a pending start or stop whose time has passed. It also removes a stopped service that was marked
 * for deletion. Changes are grouped in a `HiveTransaction`, and a failed commit is reported as
 * `ERROR_DISK_FULL`. Timings in the state record outlive removal of a service, so recreating the
 * name picks them up again.
 */
#include "platform/service_table.h"

#include <charconv>

#include "platform/clock.h"
#include "platform/registry_key.h"

namespace {

std::string ServiceKeyPath(const std::string& name) {
    return std::string(kServicesKeyPath) + "\\" + name;
}
std::string StateKeyPath(const std::string& name) {
    return std::string(kServiceStateKeyPath) + "\\" + name;
}

// A missing or unparsable stamp yields 0, because `from_chars` leaves `value` untouched on
// failure.
std::uint64_t ParseStamp(const std::optional<std::string>& text) {
    std::uint64_t value = 0;
    if (text)
        std::from_chars(text->data(), text->data() + text->size(), value);
    return value;
}

bool IsPending(DWORD state) {
    return state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING;
}

}  // namespace

bool ServiceTable::IsValidName(std::string_view name) {
    // Slashes are refused because the name becomes one path component; "a\\b" would address a
    // nested key.
    return !name.empty() && name.size() <= 256 &&
           name.find_first_of("/\\") == std::string_view::npos;
}

LONG ServiceTable::OpenService(const std::string& name) {
    if (!IsValidName(name))
        return ERROR_INVALID_NAME;
    RegistryKey key;
    return key.Open(HKEY_LOCAL_MACHINE, ServiceKeyPath(name)) == ERROR_SUCCESS
               ? NO_ERROR
               : ERROR_SERVICE_DOES_NOT_EXIST;
}

LONG ServiceTable::CreateService(const std::string& name, const ServiceConfig& config) {
    if (!IsValidName(name))
        return ERROR_INVALID_NAME;
    // An existing key is reported as marked for deletion when its flag is set, otherwise as
    // existing.
    if (OpenService(name) == NO_ERROR)
        return IsMarkedForDelete(name) ? ERROR_SERVICE_MARKED_FOR_DELETE : ERROR_SERVICE_EXISTS;
    HiveTransaction transaction;
    RegistryKey key;
    if (LONG result = key.Create(HKEY_LOCAL_MACHINE, ServiceKeyPath(name)); result != ERROR_SUCCESS)
        return result;
    key.SetDword("Type", config.type);
    key.SetDword("Start", config.start);
    key.SetDword("ErrorControl", config.errorControl);
    key.SetString("ImagePath", config.imagePath, REG_EXPAND_SZ);
    key.SetString("DisplayName", config.displayName);
    if (!config.objectName.empty())
        key.SetString("ObjectName", config.objectName);
    key.Close();
    // A fresh service is stopped; timings a machine description gave for the name stay.
    Runtime runtime;
    RegistryKey state;
    if (state.Open(HKEY_LOCAL_MACHINE, StateKeyPath(name)) == ERROR_SUCCESS) {
        // The state key may exist already, written by `SetServiceTiming` before the service was
        // created or left by `RemoveService`; only its timings are taken over.
        runtime.timing.startMs = state.QueryDword("StartMs").value_or(0);
        runtime.timing.stopMs = state.QueryDword("StopMs").value_or(0);
        runtime.timing.startFails = state.QueryDword("StartFails").value_or(0) != 0;
    }
    state.Close();
    WriteRuntime(name, runtime);
    return transaction.Commit() ? NO_ERROR : ERROR_DISK_FULL;
}

LONG ServiceTable::QueryServiceConfig(const std::string& name, ServiceConfig* config) {
    RegistryKey key;
    if (!IsValidName(name) || key.Open(HKEY_LOCAL_MACHINE, ServiceKeyPath(name)) != ERROR_SUCCESS)
        return ERROR_SERVICE_DOES_NOT_EXIST;
    config->type = key.QueryDword("Type").value_or(0);
    // Missing values fall back to defaults: demand start, normal error control, and the service
    // name as display name.
    config->start = key.QueryDword("Start").value_or(SERVICE_DEMAND_START);
    config->errorControl = key.QueryDword("ErrorControl").value_or(SERVICE_ERROR_NORMAL);
    config->imagePath = key.QueryString("ImagePath").value_or("");
    config->displayName = key.QueryString("DisplayName").value_or(name);
    config->objectName = key.QueryString("ObjectName").value_or("");
    return NO_ERROR;
}

bool ServiceTable::IsMarkedForDelete(const std::string& name) {
    RegistryKey key;
    return IsValidName(name) &&
           key.Open(HKEY_LOCAL_MACHINE, ServiceKeyPath(name)) == ERROR_SUCCESS &&
           key.QueryDword("DeleteFlag").value_or(0) != 0;
}

LONG ServiceTable::WriteRuntime(const std::string& name, const Runtime& runtime) {
    RegistryKey state;
    if (LONG result = state.Create(HKEY_LOCAL_MACHINE, StateKeyPath(name)); result != ERROR_SUCCESS)
        return result;
    state.SetDword("State", runtime.state);
    // The 64-bit stamp is stored as decimal text because it does not fit a `DWORD`.
    state.SetString("PendingSince", std::to_string(runtime.pendingSince));
    state.SetDword("StartMs", runtime.timing.startMs);
    state.SetDword("StopMs", runtime.timing.stopMs);
    // Only the result of this last write is returned.
    return state.SetDword("StartFails", runtime.timing.startFails ? 1 : 0);
}

LONG ServiceTable::SetServiceTiming(const std::string& name, const ServiceTiming& timing) {
    if (!IsValidName(name))
        return ERROR_INVALID_NAME;
    Runtime runtime;
    RegistryKey state;
    // State and stamp are kept and only the timings are replaced. The state record is created even
    // for a name without a service.
    if (state.Open(HKEY_LOCAL_MACHINE, StateKeyPath(name)) == ERROR_SUCCESS) {
        runtime.state = state.QueryDword("State").value_or(SERVICE_STOPPED);
        runtime.pendingSince = ParseStamp(state.QueryString("PendingSince"));
    }
    state.Close();
    runtime.timing = timing;
    return WriteRuntime(name, runtime);
}

LONG ServiceTable::SetServiceState(const std::string& name, DWORD state) {
    Runtime runtime;
    DWORD type = 0;
    if (LONG result = Settle(name, &runtime, &type); result != NO_ERROR)
        return result;
    // Any value other than running becomes stopped; pending states cannot be set this way.
    runtime.state = state == SERVICE_RUNNING ? SERVICE_RUNNING : SERVICE_STOPPED;
    return WriteRuntime(name, runtime);
}

LONG ServiceTable::Settle(const std::string& name, Runtime* runtime, DWORD* serviceType) {
    RegistryKey key;
    if (!IsValidName(name) || key.Open(HKEY_LOCAL_MACHINE, ServiceKeyPath(name)) != ERROR_SUCCESS)
        return ERROR_SERVICE_DOES_NOT_EXIST;
    *serviceType = key.QueryDword("Type").value_or(SERVICE_KERNEL_DRIVER);
    const bool markedForDelete = key.QueryDword("DeleteFlag").value_or(0) != 0;
    key.Close();

    RegistryKey state;
    if (state.Open(HKEY_LOCAL_MACHINE, StateKeyPath(name)) == ERROR_SUCCESS) {
        runtime->state = state.QueryDword("State").value_or(SERVICE_STOPPED);
        runtime->pendingSince = ParseStamp(state.QueryString("PendingSince"));
        runtime->timing.startMs = state.QueryDword("StartMs").value_or(0);
        runtime->timing.stopMs = state.QueryDword("StopMs").value_or(0);
        runtime->timing.startFails = state.QueryDword("StartFails").value_or(0) != 0;
    }
    state.Close();
    // Only 1 to 4 (stopped through running) are valid states; anything else from the hive counts
    // as stopped.
    if (runtime->state < SERVICE_STOPPED || runtime->state > SERVICE_RUNNING)
        runtime->state = SERVICE_STOPPED;

    if (IsPending(runtime->state)) {
        const std::uint64_t now = CurrentClock().NowMs();
        const DWORD takes = runtime->state == SERVICE_START_PENDING ? runtime->timing.startMs
                                                                    : runtime->timing.stopMs;
        // A stamp later than now came from another time base and counts as elapsed. For example,
        // start-pending since 1000 with `startMs` 3000 stays pending at 2500, and becomes running
        // at 4500 because 3500 ≥ 3000.
        if (now < runtime->pendingSince || now - runtime->pendingSince >= takes) {
            runtime->state =
                runtime->state == SERVICE_START_PENDING ? SERVICE_RUNNING : SERVICE_STOPPED;
            // The state stands even where it cannot be recorded (a read-only hive).
            WriteRuntime(name, *runtime);
        }
    }
    // This check follows completion, so a stop that has just finished removes the service in this
    // same call.
    if (markedForDelete && runtime->state == SERVICE_STOPPED) {
        RemoveService(name);
        return ERROR_SERVICE_DOES_NOT_EXIST;
    }
    return NO_ERROR;
}

LONG ServiceTable::QueryServiceStatus(const std::string& name, SERVICE_STATUS* status) {
    Runtime runtime;
    DWORD type = 0;
    if (LONG result = Settle(name, &runtime, &type); result != NO_ERROR)
        return result;
    *status = SERVICE_STATUS{};
    status->dwServiceType = type;
    status->dwCurrentState = runtime.state;
    // Only a running service accepts the stop control.
    status->dwControlsAccepted = runtime.state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
    if (IsPending(runtime.state)) {
        const DWORD takes =
            runtime.state == SERVICE_START_PENDING ? runtime.timing.startMs : runtime.timing.stopMs;
        // The hint is the time still to run and the checkpoint counts whole seconds plus one. For
        // example, `takes` 3000 and `spent` 1200 give a hint of 1800 and a checkpoint of 2.
        const std::uint64_t spent = CurrentClock().NowMs() - runtime.pendingSince;
        status->dwWaitHint = static_cast<DWORD>(takes - spent);
        status->dwCheckPoint = static_cast<DWORD>(spent / 1000 + 1);
    }
    return NO_ERROR;
}

LONG ServiceTable::StartService(const std::string& name) {
    HiveTransaction transaction;
    Runtime runtime;
    DWORD type = 0;
    if (LONG result = Settle(name, &runtime, &type); result != NO_ERROR)
        return result;
    if (IsMarkedForDelete(name))
        return ERROR_SERVICE_MARKED_FOR_DELETE;
    ServiceConfig config;
    // Its result is not checked because `Settle` has just confirmed the service exists.
    QueryServiceConfig(name, &config);
    // Checks go in this order: disabled, already running or starting, stopping, configured to
    // fail. Only then is the state written.
    if (config.start == SERVICE_DISABLED)
        return ERROR_SERVICE_DISABLED;
    if (runtime.state == SERVICE_RUNNING || runtime.state == SERVICE_START_PENDING)
        return ERROR_SERVICE_ALREADY_RUNNING;
    if (runtime.state == SERVICE_STOP_PENDING)
        return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
    if (runtime.timing.startFails)
        return ERROR_SERVICE_REQUEST_TIMEOUT;
    // With `startMs` 0 the service is running at once, so no later `Settle` is needed.
    runtime.state = runtime.timing.startMs > 0 ? SERVICE_START_PENDING : SERVICE_RUNNING;
    runtime.pendingSince = CurrentClock().NowMs();
    if (LONG result = WriteRuntime(name, runtime); result != ERROR_SUCCESS)
        return result;
    return transaction.Commit() ? NO_ERROR : ERROR_DISK_FULL;
}

LONG ServiceTable::StopService(const std::string& name, SERVICE_STATUS* status) {
    HiveTransaction transaction;
    Runtime runtime;
    DWORD type = 0;
    if (LONG result = Settle(name, &runtime, &type); result != NO_ERROR)
        return result;
    if (runtime.state == SERVICE_STOPPED)
        return ERROR_SERVICE_NOT_ACTIVE;
    if (IsPending(runtime.state))
        return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
    // A running service either enters stop-pending for `stopMs` or stops at once when `stopMs` is
    // 0.
    runtime.state = runtime.timing.stopMs > 0 ? SERVICE_STOP_PENDING : SERVICE_STOPPED;
    runtime.pendingSince = CurrentClock().NowMs();
    if (LONG result = WriteRuntime(name, runtime); result != ERROR_SUCCESS)
        return result;
    if (!transaction.Commit())
        return ERROR_DISK_FULL;
    // Status is filled only after the commit succeeds; its wait hint is the full stop time.
    if (status != nullptr) {
        *status = SERVICE_STATUS{};
        status->dwServiceType = type;
        status->dwCurrentState = runtime.state;
        status->dwWaitHint = runtime.state == SERVICE_STOP_PENDING ? runtime.timing.stopMs : 0;
    }
    // A stopped service that was marked for deletion goes now.
    if (runtime.state == SERVICE_STOPPED && IsMarkedForDelete(name))
        RemoveService(name);
    return NO_ERROR;
}

LONG ServiceTable::DeleteService(const std::string& name) {
    Runtime runtime;
    DWORD type = 0;
    if (LONG result = Settle(name, &runtime, &type); result != NO_ERROR)
        return result;
    if (IsMarkedForDelete(name))
        return ERROR_SERVICE_MARKED_FOR_DELETE;
    // A stopped service goes immediately. Otherwise only `DeleteFlag` is set, and `Settle` or
    // `StopService` removes the service once it has stopped.
    if (runtime.state == SERVICE_STOPPED)
        return RemoveService(name);
    RegistryKey key;
    if (LONG result = key.Open(HKEY_LOCAL_MACHINE, ServiceKeyPath(name), KEY_ALL_ACCESS);
        result != ERROR_SUCCESS)
        return result;
    return key.SetDword("DeleteFlag", 1);
}

LONG ServiceTable::RemoveService(const std::string& name) {
    HiveTransaction transaction;
    // The result is held back so the state record is reset even if deleting the tree failed.
    const LONG result = DeleteKeyTree(HKEY_LOCAL_MACHINE, ServiceKeyPath(name));
    // Timings from the machine description belong to the name and stay; the state goes.
    RegistryKey state;
    if (state.Open(HKEY_LOCAL_MACHINE, StateKeyPath(name), KEY_ALL_ACCESS) == ERROR_SUCCESS) {
        state.SetDword("State", SERVICE_STOPPED);
        state.SetString("PendingSince", "0");
    }
    state.Close();
    // A key that is already gone counts as removed.
    if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND)
        return result;
    return transaction.Commit() ? NO_ERROR : ERROR_DISK_FULL;
}

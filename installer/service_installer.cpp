/*
 * Installs, starts, stops and removes services in a ServiceTable, with every message box replaced
 * by a trace. Each export first checks that the service manager can be opened, then opens the
 * named service (except for install) and calls the table. Some results count as success: a service
 * that already exists, is already running, or is already stopped or gone. StopAndWait is shared by
 * stop and remove; it polls the status until the service reports stopped or the query count runs
 * out. Failures are traced through Format and ErrorText and returned as the table's code.
 */
#include "installer/service_installer.h"

#include "platform/clock.h"
#include "platform/registry_api.h"
#include "platform/service_table.h"
#include "platform/system_messages.h"
#include "platform/trace.h"

namespace {

constexpr const char* kLocalSystem = "LocalSystem";

// The silent mode of the message boxes: the text is formatted and traced with its caption.
void SilentMessage(const char* caption, const std::string& text) {
    Trace("%s: %s", caption, text.c_str());
}

// Fills the first %s with name, then the first remaining %s with detail. For example,
// "StopService(%s) failed - %s\n" with Svc becomes "StopService(Svc) failed - " followed by the
// detail. A missing %s is simply skipped.
std::string Format(const char* pattern, const std::string& name, const std::string& detail = {}) {
    std::string text = pattern;
    if (const auto at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, name);
    if (const auto at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, detail);
    return text;
}

bool Usable(const char* text) {
    return text != nullptr && ServiceTable::IsValidName(text);
}

// Stops a service and waits for it: 0 once it reports stopped within the queries, else an error.
LONG StopAndWait(ServiceTable& services, const std::string& name, const char* caption,
                 const char* pattern) {
    SERVICE_STATUS status;
    LONG result = services.StopService(name, &status);
    if (result == ERROR_SERVICE_NOT_ACTIVE)
        return NO_ERROR;  // already stopped: what the caller asked for
    // A stop asked for earlier is still under way: wait for it as for this one.
    if (result == ERROR_SERVICE_CANNOT_ACCEPT_CTRL &&
        services.QueryServiceStatus(name, &status) == NO_ERROR &&
        status.dwCurrentState == SERVICE_STOP_PENDING)
        result = NO_ERROR;
    // Other failures are traced with the caller's pattern and returned without waiting.
    if (result != NO_ERROR) {
        SilentMessage(caption, Format(pattern, name, ErrorText(result)));
        return result;
    }
    // status comes from the stop call at first, so a service that stopped at once skips the wait.
    // Otherwise there are up to kStopQueries polls, each after a sleep.
    for (int query = 0; query < kStopQueries && status.dwCurrentState != SERVICE_STOPPED; ++query) {
        Sleep(kStopQueryIntervalMs);
        result = services.QueryServiceStatus(name, &status);
        if (result == ERROR_SERVICE_DOES_NOT_EXIST)
            return NO_ERROR;  // marked for deletion and gone once stopped
        if (result != NO_ERROR)
            return result;
    }
    // Still not stopped after the last query: this is traced and reported as a timeout.
    if (status.dwCurrentState != SERVICE_STOPPED) {
        SilentMessage(caption,
                      Format("StopService(%s) failed - Service will stop once it is no longer busy "
                             "or in use\n",
                             name));
        return ERROR_SERVICE_REQUEST_TIMEOUT;
    }
    return NO_ERROR;
}

}  // namespace

// Only checks that the services key, or failing that the machine root, can be read; no key stays
// open afterwards.
LONG OpenServiceManager() {
    HKEY machine = HKEY_NULL;
    const LONG result = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kServicesKeyPath, KEY_READ, &machine);
    if (result == ERROR_SUCCESS) {
        RegCloseKey(machine);
        return NO_ERROR;
    }
    // A machine without any service yet still has a service manager.
    HKEY root = HKEY_NULL;
    const LONG rootResult = RegOpenKeyExA(HKEY_LOCAL_MACHINE, "", KEY_READ, &root);
    if (rootResult == ERROR_SUCCESS)
        RegCloseKey(root);
    return rootResult == ERROR_SUCCESS ? NO_ERROR : ERROR_DATABASE_DOES_NOT_EXIST;
}

std::string ErrorText(LONG code) {
    char hex[16];
    // The code is shown unsigned, so -1 becomes 0xffffffff. 16 bytes hold "0x", eight digits and
    // the terminator.
    std::snprintf(hex, sizeof hex, "0x%x", static_cast<unsigned>(code));
    return SystemMessageText(static_cast<DWORD>(code)) + " (" + hex + ")";
}

LONG InstallService(ServiceTable& services, const char* name, const char* binaryPath,
                    DWORD startType, DWORD serviceType) {
    // A null name is shown and passed on as the empty string.
    const std::string shown = name != nullptr ? name : "";
    if (LONG result = OpenServiceManager(); result != NO_ERROR) {
        SilentMessage("InstallService",
                      Format("CreateService(%s) failed - Service manager not opened\n", shown));
        return result;
    }
    if (!Usable(name) || binaryPath == nullptr) {
        SilentMessage("InstallService", Format("CreateService(%s) failed - %s\n", shown,
                                               ErrorText(ERROR_INVALID_PARAMETER)));
        // Returns ERROR_INVALID_NAME for a null or invalid name, and ERROR_INVALID_PARAMETER only
        // when the path is missing.
        return name == nullptr || !ServiceTable::IsValidName(shown) ? ERROR_INVALID_NAME
                                                                    : ERROR_INVALID_PARAMETER;
    }
    // Start types run from boot (0) to SERVICE_DISABLED. The service type is only checked for
    // being nonzero.
    if (startType > SERVICE_DISABLED || serviceType == 0) {
        SilentMessage("InstallService", Format("CreateService(%s) failed - %s\n", shown,
                                               ErrorText(ERROR_INVALID_PARAMETER)));
        return ERROR_INVALID_PARAMETER;
    }
    // The service runs as LocalSystem with normal error control, and its display name is its own
    // name.
    ServiceConfig config;
    config.type = serviceType;
    config.start = startType;
    config.errorControl = SERVICE_ERROR_NORMAL;
    config.imagePath = binaryPath;
    config.displayName = shown;
    config.objectName = kLocalSystem;
    const LONG result = services.CreateService(shown, config);
    // An existing service counts as installed, so repeating the install succeeds.
    if (result == ERROR_SERVICE_EXISTS) {
        SilentMessage("InstallService", Format("CreateService(%s) already installed\n", shown));
        return NO_ERROR;
    }
    if (result != NO_ERROR) {
        SilentMessage("InstallService",
                      Format("CreateService(%s) failed - %s\n", shown, ErrorText(result)));
        return result;
    }
    return NO_ERROR;
}

LONG StartServiceByName(ServiceTable& services, const char* name) {
    const std::string shown = name != nullptr ? name : "";
    if (LONG result = OpenServiceManager(); result != NO_ERROR) {
        SilentMessage("StartService",
                      Format("StartService(%s) failed - Service manager not opened\n", shown));
        return result;
    }
    if (LONG result = services.OpenService(shown); result != NO_ERROR) {
        SilentMessage("StartService",
                      Format("StartService(%s) failed - Service would not open - %s\n", shown,
                             ErrorText(result)));
        return result;
    }
    const LONG result = services.StartService(shown);
    // A service that is already running is what the caller asked for, so this is success.
    if (result == ERROR_SERVICE_ALREADY_RUNNING)
        return NO_ERROR;
    if (result != NO_ERROR) {
        SilentMessage("StartService",
                      Format("StartService(%s) failed - %s\n", shown, ErrorText(result)));
        return result;
    }
    return NO_ERROR;
}

LONG StopServiceByName(ServiceTable& services, const char* name) {
    const std::string shown = name != nullptr ? name : "";
    if (LONG result = OpenServiceManager(); result != NO_ERROR) {
        SilentMessage("StopService",
                      Format("StopService(%s) failed - Service manager not opened\n", shown));
        return result;
    }
    if (LONG result = services.OpenService(shown); result != NO_ERROR) {
        SilentMessage("StopService",
                      Format("StopService(%s) failed - Service would not open - %s\n", shown,
                             ErrorText(result)));
        return result;
    }
    return StopAndWait(services, shown, "StopService", "StopService(%s) failed - %s\n");
}

LONG RemoveServiceByName(ServiceTable& services, const char* name) {
    const std::string shown = name != nullptr ? name : "";
    if (LONG result = OpenServiceManager(); result != NO_ERROR) {
        SilentMessage("RemoveService",
                      Format("DeleteService(%s) failed - Service manager not opened\n", shown));
        return result;
    }
    if (LONG result = services.OpenService(shown); result != NO_ERROR) {
        SilentMessage("RemoveService",
                      Format("DeleteService(%s) failed - Service would not open - %s\n", shown,
                             ErrorText(result)));
        return result;
    }
    // The stop's result is not used; deletion is tried whatever it returned.
    StopAndWait(services, shown, "RemoveService", "DeleteService(%s) failed - %s\n");
    // Reopening after the wait checks that the service still exists; any failure to open counts as
    // success.
    if (services.OpenService(shown) != NO_ERROR)
        return NO_ERROR;  // it was marked for deletion before and went when it stopped
    const LONG result = services.DeleteService(shown);
    if (result != NO_ERROR) {
        SilentMessage("RemoveService",
                      Format("DeleteService(%s) failed - %s\n", shown, ErrorText(result)));
        return result;
    }
    return NO_ERROR;
}

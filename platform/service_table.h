// ServiceTable: the machine's service control manager kept in the machine hive, so that services
// created by one process are there for the next. Each service is stored as Windows keeps it, under
// HKLM\System\CurrentControlSet\Services\<name> with "Type", "Start", "ErrorControl",
// "ImagePath", "DisplayName" and "ObjectName". What a running system keeps only in memory (the
// state, since when a start or stop is pending, how long the service takes to start or stop and
// whether its start fails) lives under HKLM\Software\netpanel\ServiceState\<name>.
//
// A start or stop that takes time leaves the service start- or stop-pending; it completes when a
// later call finds that the time has passed on the calling thread's clock (a pending operation
// recorded under another process's time base counts as completed). A service deleted while it
// still runs is marked for deletion, as Windows does, and its key goes once it has stopped.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/service_control.h"
#include "platform/win_types.h"

inline constexpr DWORD SERVICE_WIN32_OWN_PROCESS = 0x10;
inline constexpr DWORD SERVICE_FILE_SYSTEM_DRIVER = 0x2;
inline constexpr DWORD SERVICE_BOOT_START = 0;
inline constexpr DWORD SERVICE_SYSTEM_START = 1;
inline constexpr DWORD SERVICE_AUTO_START = 2;
inline constexpr DWORD SERVICE_DEMAND_START = 3;
inline constexpr DWORD SERVICE_DISABLED = 4;
inline constexpr DWORD SERVICE_ERROR_NORMAL = 1;

inline constexpr LONG ERROR_INVALID_NAME = 123;
inline constexpr LONG ERROR_SERVICE_DISABLED = 1058;
inline constexpr LONG ERROR_SERVICE_EXISTS = 1073;
inline constexpr LONG ERROR_INVALID_SERVICE_ACCOUNT = 1057;

// Where the services live in the machine hive.
inline constexpr const char* kServicesKeyPath = "System\\CurrentControlSet\\Services";
inline constexpr const char* kServiceStateKeyPath = "Software\\netpanel\\ServiceState";

struct ServiceConfig {
    DWORD type = SERVICE_KERNEL_DRIVER;
    DWORD start = SERVICE_DEMAND_START;
    DWORD errorControl = SERVICE_ERROR_NORMAL;
    std::string imagePath;
    std::string displayName;
    std::string objectName;  // account; empty for a driver
};

// How the simulated service behaves when started and stopped.
struct ServiceTiming {
    DWORD startMs = 0;  // time a start takes
    DWORD stopMs = 0;   // time a stop takes
    bool startFails = false;
};

class ServiceTable final : public ServiceControl {
  public:
    // A name the service manager accepts: 1 to 256 characters, no slash or backslash.
    static bool IsValidName(std::string_view name);

    // ERROR_SERVICE_EXISTS when a service of that name (any case) is there already,
    // ERROR_SERVICE_MARKED_FOR_DELETE when it is only waiting to go.
    LONG CreateService(const std::string& name, const ServiceConfig& config);
    // NO_ERROR when the service exists, else ERROR_SERVICE_DOES_NOT_EXIST.
    LONG OpenService(const std::string& name);
    LONG QueryServiceConfig(const std::string& name, ServiceConfig* config);
    LONG SetServiceTiming(const std::string& name, const ServiceTiming& timing);
    // Puts a service into a settled state (running or stopped) as a machine description says.
    LONG SetServiceState(const std::string& name, DWORD state);
    bool IsMarkedForDelete(const std::string& name);

    LONG QueryServiceStatus(const std::string& name, SERVICE_STATUS* status) override;
    LONG StartService(const std::string& name) override;
    LONG StopService(const std::string& name, SERVICE_STATUS* status) override;
    LONG DeleteService(const std::string& name) override;

  private:
    struct Runtime {
        DWORD state = SERVICE_STOPPED;
        std::uint64_t pendingSince = 0;
        ServiceTiming timing;
    };
    // The runtime record with a pending operation completed when its time has come; a service
    // that has stopped while marked for deletion is deleted here (then
    // ERROR_SERVICE_DOES_NOT_EXIST).
    LONG Settle(const std::string& name, Runtime* runtime, DWORD* serviceType);
    LONG WriteRuntime(const std::string& name, const Runtime& runtime);
    LONG RemoveService(const std::string& name);
};

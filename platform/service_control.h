// The service control manager of the machine: state of named services, start, stop (which may take
// a while, reported through wait hints) and delete. Served by the simulated machine; absent (null)
// when no machine is installed, in which case callers treat every service as missing.
#pragma once

#include <string>

#include "platform/win_types.h"

inline constexpr DWORD SERVICE_STOPPED = 1;
inline constexpr DWORD SERVICE_START_PENDING = 2;
inline constexpr DWORD SERVICE_STOP_PENDING = 3;
inline constexpr DWORD SERVICE_RUNNING = 4;

inline constexpr DWORD SERVICE_KERNEL_DRIVER = 0x1;
inline constexpr DWORD SERVICE_WIN32_SHARE_PROCESS = 0x20;
inline constexpr DWORD SERVICE_ACCEPT_STOP = 0x1;

// Results of the calls below (0 is success).
inline constexpr LONG NO_ERROR = 0;
inline constexpr LONG ERROR_SERVICE_REQUEST_TIMEOUT = 1053;
inline constexpr LONG ERROR_SERVICE_ALREADY_RUNNING = 1056;
inline constexpr LONG ERROR_SERVICE_DOES_NOT_EXIST = 1060;
inline constexpr LONG ERROR_SERVICE_CANNOT_ACCEPT_CTRL = 1061;
inline constexpr LONG ERROR_SERVICE_NOT_ACTIVE = 1062;
inline constexpr LONG ERROR_SERVICE_MARKED_FOR_DELETE = 1072;

struct SERVICE_STATUS {
    DWORD dwServiceType = 0;
    DWORD dwCurrentState = 0;
    DWORD dwControlsAccepted = 0;
    DWORD dwWin32ExitCode = 0;
    DWORD dwServiceSpecificExitCode = 0;
    DWORD dwCheckPoint = 0;
    DWORD dwWaitHint = 0;  // ms the pending operation is expected to take from now
};

class ServiceControl {
  public:
    virtual ~ServiceControl() = default;

    // Names compare case-insensitively.
    virtual LONG QueryServiceStatus(const std::string& name, SERVICE_STATUS* status) = 0;
    virtual LONG StartService(const std::string& name) = 0;
    // Sends the stop control; status receives the state right after it (stop-pending while the
    // service takes its time to stop).
    virtual LONG StopService(const std::string& name, SERVICE_STATUS* status) = 0;
    virtual LONG DeleteService(const std::string& name) = 0;
};

// The machine's service control manager, or null when no machine is installed.
ServiceControl* CurrentServiceControl();
void SetCurrentServiceControl(ServiceControl* services);

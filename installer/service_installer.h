// The service exports of the installer library: create, start, stop and delete a driver service
// through the machine's service control manager. Each returns 0 or the error of the failing call;
// the message texts are formatted for a silent mode (written to the trace, never shown).
#pragma once

#include <string>

#include "platform/win_types.h"

class ServiceTable;

inline constexpr LONG ERROR_DATABASE_DOES_NOT_EXIST = 1065;

// How a stop is waited for: queries every 1000 ms, at most five.
inline constexpr DWORD kStopQueryIntervalMs = 1000;
inline constexpr int kStopQueries = 5;

LONG InstallService(ServiceTable& services, const char* name, const char* binaryPath,
                    DWORD startType, DWORD serviceType);
LONG StartServiceByName(ServiceTable& services, const char* name);
LONG StopServiceByName(ServiceTable& services, const char* name);
LONG RemoveServiceByName(ServiceTable& services, const char* name);

// The service control manager, opened with all access: NO_ERROR, or why it cannot be (the
// machine's hives cannot be opened: ERROR_DATABASE_DOES_NOT_EXIST).
LONG OpenServiceManager();

// "<system message> (0x<code>)", the form the messages name an error in.
std::string ErrorText(LONG code);

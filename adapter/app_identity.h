// The application's identity as the per-user settings use it: the registry key below
// HKEY_CURRENT_USER\Software and the program name ("Lu-Mo, Inc." and "netpanel" by default).
// Process-wide; the program sets it once at start-up, before adapters are attached.
#pragma once

#include <string>

void SetAppIdentity(const std::string& registryKey, const std::string& appName);
std::string GetAppRegistryKey();
std::string GetAppName();

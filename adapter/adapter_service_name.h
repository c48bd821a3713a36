// The adapter's service name, derived from its registry key as enumeration found it.
#pragma once

#include <string>

// 2000/XP: the key's "NetCfgInstanceId"; NT 4: the second-to-last path component (the service of
// "SYSTEM\CurrentControlSet\Services\<service>\Parameters"); 9x and unknown families: the last four
// characters of the path (the class-key instance). Empty for a path without a backslash.
std::string AdapterServiceNameFromKey(const std::string& registryKey);

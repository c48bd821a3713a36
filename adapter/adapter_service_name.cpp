/*
 * Derives the name that identifies an adapter's service from the registry key that enumeration
 * reported for it. The rule depends on the OS family: on 2000/XP it reads a registry value, and on
 * other families it takes parts of the key path.
 */
#include "adapter/adapter_service_name.h"

#include "config/registry.h"
#include "platform/os_version.h"

std::string AdapterServiceNameFromKey(const std::string& registryKey) {
    const int family = GetOSFamily();
    if (IsWin2000XPFamily(family)) {
        CRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        if (!reg.OpenKeyReadOnly(registryKey))
            return {};
        return reg.GetString("NetCfgInstanceId");
    }
    // On the families that use the path, a key without any backslash gives an empty name. This
    // holds even for 9x, which keeps only the last four characters.
    const std::size_t last = registryKey.rfind('\\');
    if (last == std::string::npos)
        return {};
    if (family == kOSWinNT4) {
        // A key whose only backslash is its first character has no component before it. Returning
        // here also keeps last - 1 from wrapping.
        if (last == 0)
            return {};
        // Example: in "SYSTEM\CurrentControlSet\Services\E100\Parameters", previous is the
        // backslash before "E100" and last is the one after it, so the result is "E100".
        const std::size_t previous = registryKey.rfind('\\', last - 1);
        const std::size_t start = previous == std::string::npos ? 0 : previous + 1;
        return registryKey.substr(start, last - start);
    }
    // Example: "...\Class\Net\0003" gives "0003". A key of four characters or fewer is returned
    // whole.
    return registryKey.size() <= 4 ? registryKey : registryKey.substr(registryKey.size() - 4);
}

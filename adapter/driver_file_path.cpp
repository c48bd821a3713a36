#include "adapter/driver_file.h"
#include "config/registry.h"
#include "platform/os_version.h"
#include "platform/system_paths.h"
#include "platform/trace.h"

namespace {

// The file name of the adapter's driver as the registry names it; empty when it is not there.
std::string DriverFileName(const std::string& registryKey, int family) {
    CRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    if (family == kOSWinNT4) {
        // The adapter key is ...\Services\<service>\Parameters; the service key is its parent.
        const std::size_t last = registryKey.find_last_of('\\');
        if (last == std::string::npos)
            return {};
        if (!registry.OpenKeyReadOnly(registryKey.substr(0, last)))
            return {};
        const std::string imagePath = registry.GetString("ImagePath");
        const std::size_t slash = imagePath.find_last_of('\\');
        return slash == std::string::npos ? imagePath : imagePath.substr(slash + 1);
    }
    if (!registry.OpenKeyReadOnly(registryKey))
        return {};
    return registry.GetString("DeviceVxDs");
}

}  // namespace

void GetDriverFilePath(const std::string& registryKey, std::string& out) {
    out.clear();
    const int family = GetOSFamily();
    const std::string name = DriverFileName(registryKey, family);
    if (name.empty()) {
        Trace("Driver Name is not found!\n");
        return;
    }
    std::string systemDirectory;
    if (!GetSystemDirectory(systemDirectory)) {
        Trace("error: Get System Directory fail\n");
        return;
    }
    if (IsWin9xFamily(family)) {
        // The 9x system directory is ...\SYSTEM, so this names ...\SYSTEM32\Drivers.
        for (const std::string& candidate :
             {systemDirectory + "32\\Drivers\\" + name, systemDirectory + "\\" + name}) {
            if (CanOpenForReading(candidate)) {
                out = candidate;
                return;
            }
        }
        return;
    }
    if (IsNTFamily(family))
        out = systemDirectory + "\\Drivers\\" + name;
}

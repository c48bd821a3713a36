/*
 * Prepares the simulated machine for each export of the installer library. The constructor makes
 * sure the machine hives exist, then reads the description named by NETPANEL_MACHINE. A known "os"
 * replaces the platform version and clears the cached OS family, and the described services are
 * applied to the service table. A hive failure is only traced, while an unreadable description is
 * traced and leaves OS and services unchanged. The file also derives GetVersion from the platform
 * version and lists the folders searched for system libraries.
 */
#include "installer/installer_call.h"

#include <cstdlib>
#include <string>

#include "installer/machine_description_services.h"
#include "platform/module_library.h"
#include "platform/os_version.h"
#include "platform/registry_key.h"
#include "platform/service_table.h"
#include "platform/system_paths.h"
#include "platform/trace.h"

namespace {

// Brings the described services into the machine's service table: their timings always, their
// installation and state only the first time the machine sees them.
void ApplyDescribedServices(const DescribedMachine& machine) {
    ServiceTable services;
    for (const DescribedService& service : machine.services) {
        RegistryKey state;
        // A service counts as seen when its state key opens; the key is closed at once because
        // only its existence matters.
        const bool seen = state.Open(HKEY_LOCAL_MACHINE, std::string(kServiceStateKeyPath) + "\\" +
                                                             service.name) == ERROR_SUCCESS;
        state.Close();
        // Timing is applied before the seen check, so each call refreshes it even for services
        // already known.
        services.SetServiceTiming(service.name, service.timing);
        // Creation is skipped for services already seen, described as not installed, or already
        // present in the table.
        if (seen || !service.installed || services.OpenService(service.name) == NO_ERROR)
            continue;
        ServiceConfig config;
        config.type = SERVICE_KERNEL_DRIVER;
        config.start = SERVICE_DEMAND_START;
        config.imagePath = "System32\\DRIVERS\\" + service.name + ".sys";
        config.displayName = service.name;
        // A described state is applied only when this call created the service.
        if (services.CreateService(service.name, config) == NO_ERROR && service.state)
            services.SetServiceState(service.name, *service.state);
    }
}

}  // namespace

InstallerCall::InstallerCall() {
    if (const LONG result = EnsureMachineHives(); result != ERROR_SUCCESS)
        Trace("NCINST32: the machine hives cannot be opened (%ld)\n", static_cast<long>(result));
    DescribedMachine machine;
    std::string error;
    if (!ReadDescribedMachine(&machine, &error)) {
        Trace("NCINST32: %s\n", error.c_str());
        return;
    }
    if (machine.os) {
        // An unrecognised os name is ignored and the platform stays as it was.
        if (auto version = PlatformVersionFromName(*machine.os)) {
            SetMachinePlatformVersion(*version);
            // The cache is cleared after the version is set, so family queries see the new
            // version.
            ResetOSFamilyCache();
        }
    }
    ApplyDescribedServices(machine);
}

DWORD GetVersion() {
    const PlatformVersion version = GetPlatformVersion();
    // For example, major 4 and minor 10 off NT give 0x80000A04, and NT 5.0 gives 0x00000005.
    DWORD value = (version.major & 0xFF) | (version.minor & 0xFF) << 8;
    if (version.platformId != VER_PLATFORM_WIN32_NT)
        value |= 0x80000000u;
    return value;
}

bool IsWindows95Family() {
    return (GetVersion() & 0x80000000u) != 0;
}

std::filesystem::path InstallerModulePath() {
    // The address of a function inside this library locates the library's own file.
    return ModulePathOf(reinterpret_cast<const void*>(&InstallerModulePath));
}

std::vector<std::filesystem::path> LibrarySearchFolders() {
    std::vector<std::filesystem::path> folders;
    // An empty module path adds no folder. The system directory is added only when it is known and
    // maps to a non-empty host path.
    if (const std::filesystem::path self = InstallerModulePath(); !self.empty())
        folders.push_back(self.parent_path());
    std::string system;
    if (GetSystemDirectory(system)) {
        if (std::filesystem::path mapped = MapWindowsPath(system); !mapped.empty())
            folders.push_back(std::move(mapped));
    }
    return folders;
}

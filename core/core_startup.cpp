/*
 * Sets the process up for the core in a fixed order. The order is the hives, the simulated home,
 * then either the socket transport to a running wlansim or an in-process simulated machine, then
 * the model and supplicant factories, the unmanaged card's registration and the adapter list.
 * FromEnvironment fills the options from four environment variables. The destructor tears down in
 * reverse order, dropping the list before resetting the transport and freeing the machine.
 */
#include "core/core_startup.h"

#include <cstdlib>

#include "adapter/nic_list.h"
#include "core/demo_machine.h"
#include "models/model_factory.h"
#include "platform/ndis_request.h"
#include "platform/os_version.h"
#include "platform/registry_api.h"
#include "platform/system_paths.h"
#include "sim/machine_description.h"
#include "sim/sim_machine.h"
#include "supplicant/supplicant_mdc.h"

namespace {

constexpr char kSocketPrefix[] = "unix:";

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable reads as empty, the same as an option that was not given.
    return value != nullptr ? value : "";
}

}  // namespace

CoreStartupOptions CoreStartupOptions::FromEnvironment() {
    CoreStartupOptions options;
    options.home = Environment("NETPANEL_HOME");
    options.machine = Environment("NETPANEL_MACHINE");
    options.driver = Environment("NETPANEL_DRIVER");
    options.os = Environment("NETPANEL_OS");
    return options;
}

CoreStartup::CoreStartup() = default;

CoreStartup::~CoreStartup() {
    // The list goes first: its adapters close their devices while the transport and the machine
    // still exist.
    list_.reset();
    // No request may reach the machine once it is gone; state_ then restores the transport before.
    if (machine_)
        W32N_ResetTransport();
    machine_.reset();
    if (hivesOpened_)
        CloseHives();
}

bool CoreStartup::BuildMachine(const CoreStartupOptions& options, std::string* error) {
    // A driver setting takes precedence: machine and os are then ignored and no in-process machine
    // is built, so Machine() stays null.
    if (!options.driver.empty()) {
        // Rejects text that does not start with "unix:" and the bare prefix with no path; sizeof
        // counts the terminating zero, hence the - 1 (5 characters).
        if (options.driver.rfind(kSocketPrefix, 0) != 0 ||
            options.driver.size() == sizeof kSocketPrefix - 1) {
            *error = "expected unix:PATH, got \"" + options.driver + "\"";
            return false;
        }
        W32N_UseSocketTransport(options.driver.substr(sizeof kSocketPrefix - 1));
        return true;
    }

    MachineDescription desc;
    std::string parseError;
    // Without a machine file the embedded demo description is parsed; a failure there lies in the
    // embedded text, so the message says so.
    if (options.machine.empty()) {
        if (!ParseMachineDescription(DemoMachineJson(), &desc, &parseError)) {
            *error = "the embedded demo machine: " + parseError;
            return false;
        }
    } else if (!LoadMachineDescription(options.machine, &desc, &parseError)) {
        *error = parseError;  // names the file already
        return false;
    }
    if (!options.os.empty()) {
        // The family wins over the description: the machine is built where that family keeps
        // things.
        const std::optional<PlatformVersion> version = PlatformVersionFromName(options.os);
        if (!version) {
            *error = "unknown operating-system family \"" + options.os + "\"";
            return false;
        }
        desc.os = options.os;
        desc.version = *version;
    }
    machine_ = SimMachine::Create(std::move(desc), &parseError);
    if (!machine_) {
        *error = "cannot build the machine: " + parseError;
        return false;
    }
    // Requests are routed to the machine only once it is fully built; the destructor resets the
    // transport before the machine is freed.
    W32N_SetInProcessEndpoint(machine_.get());
    return true;
}

bool CoreStartup::Open(const CoreStartupOptions& options, std::string* error) {
    // hivesOpened_ records only hives opened here, so the destructor never closes hives the caller
    // opened itself.
    if (options.openHives) {
        std::string hiveError;
        const LONG rc = OpenDefaultHives(options.home, &hiveError);
        if (rc != ERROR_SUCCESS) {
            *error = "cannot open the registry hives: " +
                     (hiveError.empty() ? "error " + std::to_string(rc) : hiveError);
            return false;
        }
        hivesOpened_ = true;
    }
    if (!options.home.empty())
        SetSimulatedHome(options.home);
    // On failure the hives opened above stay open until the destructor closes them.
    if (!BuildMachine(options, error))
        return false;
    // As the tray program does at start: the model classes, and the one card it leaves alone.
    InstallModelFactory();
    // Adapter objects of the models with WPA support authenticate through the supplicant.
    InstallSupplicantFactory();
    CNICList::RegisterNIC(kNICUnmanagedMatchingId, kNICModelPT560);
    list_ = std::make_unique<CNICList>();
    return true;
}

bool CoreStartup::StartList(HWND uiWnd, std::string* error) {
    if (!list_ || !list_->Start(uiWnd)) {
        *error = "cannot start the adapter list";
        return false;
    }
    return true;
}

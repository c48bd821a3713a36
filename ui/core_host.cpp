/*
 * Sets up the registry hives, the machine the adapters talk to and the GUI message loop from a
 * CoreOptions, which FromEnvironment fills from environment variables. Start runs the steps in
 * order and stops at the first failure. BuildMachine either points the transport at a simulator
 * socket or builds a SimMachine in this process and registers it as the in-process endpoint. The
 * destructor tears these down in reverse order.
 */
#include "ui/core_host.h"

#include <cstdlib>

#include "adapter/app_identity.h"
#include "models/model_factory.h"
#include "platform/ndis_request.h"
#include "platform/os_version.h"
#include "platform/registry_api.h"
#include "platform/system_paths.h"
#include "sim/machine_description.h"
#include "sim/sim_machine.h"
#include "tools/demo_machine.h"
#include "ui/gui_loop.h"

namespace {

constexpr char kSocketPrefix[] = "unix:";
constexpr char kCompanyKey[] = "Lu-Mo, Inc.";
constexpr char kProgramName[] = "netpanel";

// An unset variable reads as an empty string, which every option treats as not given.
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

}  // namespace

CoreOptions CoreOptions::FromEnvironment() {
    CoreOptions options;
    options.home = Env("NETPANEL_HOME");
    options.machine = Env("NETPANEL_MACHINE");
    options.driver = Env("NETPANEL_DRIVER");
    options.os = Env("NETPANEL_OS");
    return options;
}

CoreHost::CoreHost() = default;

CoreHost::~CoreHost() {
    m_pLoop.reset();
    // The transport is reset while m_pMachine still exists, because BuildMachine handed the
    // transport a raw pointer to it.
    if (m_bTransportSet)
        W32N_ResetTransport();
    m_pMachine.reset();
}

bool CoreHost::BuildMachine(const CoreOptions& options, std::string* error) {
    // A driver socket is used only when no machine text was given; the machine file and
    // NETPANEL_OS are then ignored.
    if (options.machineJson.empty() && !options.driver.empty()) {
        // Rejects anything not starting with "unix:", and also the bare prefix with no path;
        // sizeof counts the terminating zero, hence the minus 1 (5 characters).
        if (options.driver.rfind(kSocketPrefix, 0) != 0 ||
            options.driver.size() == sizeof kSocketPrefix - 1) {
            *error = "NETPANEL_DRIVER: expected unix:PATH, got \"" + options.driver + "\"";
            return false;
        }
        W32N_UseSocketTransport(options.driver.substr(sizeof kSocketPrefix - 1));
        m_bTransportSet = true;
        return true;
    }
    MachineDescription desc;
    std::string parseError;
    // Sources are tried in this order: machine text, then the machine file, then the embedded demo
    // machine.
    if (!options.machineJson.empty()) {
        if (!ParseMachineDescription(options.machineJson, &desc, &parseError)) {
            *error = "machine description: " + parseError;
            return false;
        }
    } else if (!options.machine.empty()) {
        if (!LoadMachineDescription(options.machine, &desc, &parseError)) {
            *error = options.machine + ": " + parseError;
            return false;
        }
    } else if (!ParseMachineDescription(DemoMachineJson(), &desc, &parseError)) {
        *error = "the embedded demo machine: " + parseError;
        return false;
    }
    // The OS family overrides the description's own os and version; an unknown name fails the
    // whole start.
    if (!options.os.empty()) {
        const auto version = PlatformVersionFromName(options.os);
        if (!version) {
            *error = "NETPANEL_OS: unknown family \"" + options.os + "\"";
            return false;
        }
        desc.os = options.os;
        desc.version = *version;
    }
    // parseError is reused to carry the reason Create fails.
    m_pMachine = SimMachine::Create(std::move(desc), &parseError);
    if (!m_pMachine) {
        *error = "cannot build the machine: " + parseError;
        return false;
    }
    W32N_SetInProcessEndpoint(m_pMachine.get());
    m_bTransportSet = true;
    return true;
}

bool CoreHost::Start(const CoreOptions& options, std::string* error) {
    std::string hiveError;
    LONG rc = ERROR_SUCCESS;
    // The hives open first; a failure in any later step returns false without closing them.
    if (options.memoryHives)
        UseMemoryHives();
    else
        rc = OpenDefaultHives(options.home, &hiveError);
    if (rc != ERROR_SUCCESS) {
        *error = "cannot open the registry hives: " +
                 (hiveError.empty() ? "error " + std::to_string(rc) : hiveError);
        return false;
    }
    if (!options.home.empty())
        SetSimulatedHome(options.home);
    if (!BuildMachine(options, error))
        return false;
    SetAppIdentity(kCompanyKey, kProgramName);
    InstallModelFactory();
    // Loop() dereferences m_pLoop, so it is usable only after Start has returned true.
    m_pLoop = CreateGuiLoop();
    return true;
}

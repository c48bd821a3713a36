/*
 * Runs `wlansim serve`. It points the simulated home at the given folder, opens the registry
 * hives, builds the machine from its file and optionally starts a capture. It then serves the
 * machine over a Unix socket until a signal arrives, with requests and the periodic tick sharing
 * machineMutex.
 */
#include "sim/app/serve_command.h"

#include <cstdio>

#include "platform/registry_api.h"
#include "platform/system_paths.h"
#include "sim/machine_description.h"
#include "sim/sim_machine.h"

int RunServe(const ServeOptions& options) {
    std::string error;
    // Set first, so that every Windows path mapped later in this run resolves under this home;
    // empty keeps the environment's choice.
    if (!options.home.empty())
        SetSimulatedHome(options.home);
    if (OpenDefaultHives(options.home, &error) != ERROR_SUCCESS) {
        std::fprintf(stderr, "wlansim serve: cannot open the hives: %s\n", error.c_str());
        return 1;
    }
    auto machine = SimMachine::FromFile(options.machineFile, &error);
    if (!machine) {
        std::fprintf(stderr, "wlansim: %s\n", error.c_str());
        CloseHives();
        return 1;
    }
    if (!options.captureFile.empty() && !machine->StartCapture(options.captureFile, &error)) {
        std::fprintf(stderr, "wlansim serve: %s\n", error.c_str());
        CloseHives();
        return 1;
    }

    SimMachine& sim = *machine;
    // Handles ctl requests: the JSON is parsed against the machine's adapter count and then
    // applied, and the problem text from either step goes back in the reply.
    auto applyAction = [&sim](const std::string& json) -> NdisActionResult {
        TimelineAction action;
        std::string problem;
        if (!ParseTimelineAction(json, sim.AdapterCount(), &action, &problem) ||
            !sim.Apply(action, &problem)) {
            return {false, problem};
        }
        return {true, {}};
    };
    std::mutex machineMutex;
    std::string pathError;
    const std::string path =
        options.socketPath.empty() ? DefaultSimulatorSocketPath(&pathError) : options.socketPath;
    if (path.empty()) {
        std::fprintf(stderr, "wlansim serve: %s\n", pathError.c_str());
        return 1;
    }
    const int status = ServeUntilSignalled(
        sim, machineMutex, applyAction, path, [&sim] { sim.Tick(); }, &sim.authenticator());
    // The machine is destroyed while the hives are still open.
    machine.reset();
    CloseHives();
    return status;
}

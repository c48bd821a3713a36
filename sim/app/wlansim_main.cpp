// wlansim: the simulated machine's command-line tool.
#include <cstdio>
#include <string>

#include <CLI/CLI.hpp>

#include "platform/registry_api.h"
#include "sim/app/serve_command.h"
#include "sim/sim_machine.h"

namespace {

// Validates a description and prints the machine it builds (into scratch hives, no files).
int RunCheck(const std::string& path) {
    // Memory hives are selected before the machine is built, so the check writes no hive files;
    // with writeDriverFiles and install turned off, the check only parses the description and
    // builds the machine.
    UseMemoryHives();
    SimMachineOptions options;
    options.writeDriverFiles = false;
    options.install = false;
    std::string error;
    // FromFile returns an empty pointer on failure and fills error. The error is printed with the
    // tool's prefix, and exit status 1 marks a description that does not build.
    auto machine = SimMachine::FromFile(path, &error, options);
    if (!machine) {
        std::fprintf(stderr, "wlansim: %s\n", error.c_str());
        return 1;
    }
    std::fputs(machine->Describe().c_str(), stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"wlansim - the simulated machine: wireless adapters, networks in range, services"};
    // Exactly one subcommand must be given; CLI11 rejects none or more than one during parsing.
    app.require_subcommand(1);

    std::string checkPath;
    CLI::App* check = app.add_subcommand(
        "check", "Validate a machine description and print the machine it builds");
    check->add_option("MACHINE", checkPath, "machine description (JSON)")->required();

    ServeOptions serveOptions;
    CLI::App* serve = app.add_subcommand(
        "serve", "Build the machine and serve its adapters on a Unix socket until SIGINT/SIGTERM");
    serve->add_option("MACHINE", serveOptions.machineFile, "machine description (JSON)")
        ->required();
    serve->add_option("--socket", serveOptions.socketPath,
                      "socket path (default $XDG_RUNTIME_DIR/wlansim.sock)");
    serve->add_option("--home", serveOptions.home, "folder of the hives and the simulated drive");
    serve->add_option("--capture", serveOptions.captureFile,
                      "write one JSON line per request to this file");

    CtlOptions ctlOptions;
    CLI::App* ctl = app.add_subcommand(
        "ctl",
        "Apply a timeline action now: unplug N, plug N, set-rssi BSSID DBM, remove-network "
        "BSSID, add-network JSON, fail-oid N OID COUNT, service NAME STATE, traffic N TX RX, "
        "or a JSON object");
    ctl->add_option("--socket", ctlOptions.socketPath,
                    "socket path (default $XDG_RUNTIME_DIR/wlansim.sock)");
    // Everything after the options is the action, negative numbers included ("set-rssi X -80").
    ctl->prefix_command();

    // On a parse error or a help request, this macro returns from main with CLI11's exit code, so
    // the checks below run only after a good parse.
    CLI11_PARSE(app, argc, argv);
    if (check->parsed())
        return RunCheck(checkPath);
    if (serve->parsed())
        return RunServe(serveOptions);
    if (ctl->parsed()) {
        // Because of prefix_command, remaining() holds every argument after ctl's own options, in
        // order, and they are passed on unparsed as the action.
        ctlOptions.action = ctl->remaining();
        return RunCtl(ctlOptions);
    }
    // Reached only when no subcommand reports being parsed.
    return 2;
}

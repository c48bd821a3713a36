// wlansim: the simulated machine's command-line tool.
#include <cstdio>
#include <string>

#include <CLI/CLI.hpp>

#include "platform/registry_api.h"
#include "sim/sim_machine.h"

namespace {

// Validates a description and prints the machine it builds (into scratch hives, no files).
int RunCheck(const std::string& path) {
    UseMemoryHives();
    SimMachineOptions options;
    options.writeDriverFiles = false;
    options.install = false;
    std::string error;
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
    app.require_subcommand(1);

    std::string checkPath;
    CLI::App* check = app.add_subcommand(
        "check", "Validate a machine description and print the machine it builds");
    check->add_option("MACHINE", checkPath, "machine description (JSON)")->required();

    CLI11_PARSE(app, argc, argv);
    if (check->parsed())
        return RunCheck(checkPath);
    return 2;
}

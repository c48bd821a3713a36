#include "tools/netpanelctl.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "platform/clock.h"
#include "platform/os_version.h"
#include "platform/registry_api.h"
#include "tools/command_table.h"

bool ToolContext::OpenHives() {
    if (hivesOpen_)
        return true;
    std::string error;
    LONG rc = OpenDefaultHives(options.home, &error);
    if (rc != ERROR_SUCCESS) {
        Fail("cannot open the registry hives: " +
             (error.empty() ? "error " + std::to_string(rc) : error));
        return false;
    }
    hivesOpen_ = true;
    return true;
}

int ToolContext::Fail(const std::string& message) {
    err << "netpanelctl: " << message << "\n";
    return kExitFailure;
}

int RunNetpanelctl(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    ToolContext context(out, err);
    CLI::App app("Configuration and monitoring of the wireless adapters, from the command line.",
                 "netpanelctl");
    app.require_subcommand(1);
    GlobalOptions& options = context.options;
    app.add_option("--home", options.home, "folder of the hives (as NETPANEL_HOME)");
    auto* machine =
        app.add_option("--machine", options.machine, "simulate this machine description");
    auto* driver =
        app.add_option("--driver", options.driver, "talk to a running wlansim (unix:PATH)");
    machine->excludes(driver);
    app.add_option("--os", options.os, "operating-system family: 95, 98, me, nt4, 2000, xp")
        ->check([](const std::string& value) {
            return PlatformVersionFromName(value) ? std::string() : "unknown family " + value;
        });
    app.add_flag("--fast", options.fast, "run the virtual clock as fast as the work allows");
    app.add_flag("--json", options.json, "print JSON for scripts");

    CommandRun run;
    for (CommandSetup setup : Commands())
        setup(app, context, &run);

    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help, out, err);
    } catch (const CLI::CallForAllHelp& help) {
        return app.exit(help, out, err);
    } catch (const CLI::ParseError& error) {
        app.exit(error, out, err);
        return kExitUsage;
    }

    // The simulated machine and the wlansim connection arrive with the adapter layer; until then
    // say so rather than run against something else.
    if (!options.machine.empty())
        return context.Fail("--machine: simulating a machine description is not available yet");
    if (!options.driver.empty())
        return context.Fail("--driver: connecting to wlansim is not available yet");
    if (!options.os.empty()) {
        // The family is read through NETPANEL_OS, which overrides the machine description.
        ::setenv("NETPANEL_OS", options.os.c_str(), 1);
        ResetOSFamilyCache();
    }
    std::optional<ScopedVirtualClock> clock;
    if (options.fast)
        clock.emplace();

    if (!run)
        return context.Fail("no command to run");
    int status = run();
    CloseHives();
    return status;
}

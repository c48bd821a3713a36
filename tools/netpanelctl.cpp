#include "tools/netpanelctl.h"

#include <stdlib.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>

#include "platform/clock.h"
#include "platform/os_version.h"
#include "platform/registry_api.h"
#include "tools/command_table.h"
#include "tools/core_session.h"

ToolContext::ToolContext(std::ostream& out, std::ostream& err) : out(out), err(err) {}

ToolContext::~ToolContext() = default;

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

namespace {

void AddGlobalOptions(CLI::App& app, GlobalOptions& options) {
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
    app.add_flag("--fast", options.fast,
                 "run the virtual clock as fast as the work allows (simulated machine only)")
        ->excludes(driver);
    app.add_flag("--json", options.json, "print JSON for scripts");
}

}  // namespace

int ParseCommand(ToolContext& context, const std::vector<std::string>& args, bool withGlobals,
                 CommandRun* run) {
    CLI::App app("Configuration and monitoring of the wireless adapters, from the command line.",
                 "netpanelctl");
    app.require_subcommand(1);
    if (withGlobals)
        AddGlobalOptions(app, context.options);
    for (CommandSetup setup : Commands())
        setup(app, context, run);
    if (!withGlobals) {
        // Inside the shell: the global options are fixed, and neither a nested shell nor the demo
        // (which opens hives of its own) may run.
        for (const char* name : {"shell", "demo"})
            app.remove_subcommand(app.get_subcommand(name));
    }

    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help, context.out, context.err);
    } catch (const CLI::CallForAllHelp& help) {
        return app.exit(help, context.out, context.err);
    } catch (const CLI::ParseError& error) {
        app.exit(error, context.out, context.err);
        return kExitUsage;
    }
    return -1;  // parsed: run the command
}

int RunNetpanelctl(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                   std::ostream& err) {
    ToolContext context(out, err);
    context.in = &in;
    GlobalOptions& options = context.options;
    CommandRun run;
    const int parsed = ParseCommand(context, args, true, &run);
    if (parsed >= 0)
        return parsed;

    // With --driver the machine lives in wlansim, which built it for its own family; --os tells
    // this process which family to act as. In-process the machine is built for it instead.
    std::optional<std::string> previousOS;
    bool osSet = false;
    if (!options.os.empty() && !options.driver.empty()) {
        if (const char* value = ::getenv("NETPANEL_OS"))
            previousOS = value;
        ::setenv("NETPANEL_OS", options.os.c_str(), 1);
        ResetOSFamilyCache();
        osSet = true;
    }
    std::optional<ScopedVirtualClock> clock;
    if (options.fast)
        clock.emplace();

    int status = run ? run() : context.Fail("no command to run");
    context.session.reset();
    CloseHives();
    if (osSet) {
        if (previousOS)
            ::setenv("NETPANEL_OS", previousOS->c_str(), 1);
        else
            ::unsetenv("NETPANEL_OS");
        ResetOSFamilyCache();
    }
    return status;
}

int RunNetpanelctl(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    return RunNetpanelctl(args, std::cin, out, err);
}

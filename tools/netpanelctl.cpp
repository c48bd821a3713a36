#include "tools/netpanelctl.h"

#include <stdlib.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>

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
    lastError = ClipText(message);
    err << "netpanelctl: " << lastError << "\n";
    return kExitFailure;
}

int ToolContext::UsageError(const std::string& message) {
    Fail(message);
    return kExitUsage;
}

std::string ClipText(const std::string& text) {
    if (text.size() <= kMaxMessageBytes)
        return text;
    // Cut on a character boundary, so a clipped message stays UTF-8 where it was.
    std::size_t cut = kMaxMessageBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut) + "... (" + std::to_string(text.size() - cut) + " more bytes)";
}

namespace {

// The word of args that stands where a command name belongs: the first one that is neither a
// global option nor its value. Empty when there is none.
std::string CommandWord(const CLI::App& app, const std::vector<std::string>& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (!word.starts_with("-"))
            return word;
        if (word.find('=') != std::string::npos)
            continue;
        const CLI::Option* option = app.get_option_no_throw(word);
        if (option != nullptr && option->get_items_expected_min() > 0)
            ++i;  // skip its value
    }
    return {};
}

bool IsCommand(const CLI::App& app, const std::string& word) {
    for (const CLI::App* command : app.get_subcommands({}))
        if (command->check_name(word))
            return true;
    return false;
}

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
        // A word where the command belongs that names none is reported as such, not as a
        // missing command.
        const std::string word = CommandWord(app, args);
        if (!word.empty() && !IsCommand(app, word))
            return context.UsageError("unknown command \"" + word + "\"");
        // CLI11 quotes the offending argument whole; a bad argument of megabytes is clipped.
        std::ostringstream text;
        app.exit(error, text, text);
        std::string message = text.str();
        while (!message.empty() && message.back() == '\n')
            message.pop_back();
        context.lastError = ClipText(message);
        context.err << context.lastError << "\n";
        return kExitUsage;
    }
    if (withGlobals && app.get_option("--home")->count() > 0 && context.options.home.empty())
        return context.UsageError("--home needs a folder; an empty one would mean the default");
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

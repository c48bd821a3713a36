// netpanelctl shell: reads commands, one a line, from standard input and runs them in this one
// process, so the machine, its timeline and the adapters carry on from line to line. Lines take
// the commands' own syntax (words split at blanks, quoted with '...' or "..."), plus
// `wait SECONDS`, which lets the status cycles run. Blank lines and lines starting with # are
// skipped. The exit status is the worst of the lines'.
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tools/command_table.h"
#include "tools/core_session.h"
#include "tools/netpanelctl.h"
#include "tools/shell_words.h"

namespace {

int Wait(ToolContext& context, const std::vector<std::string>& words) {
    char* end = nullptr;
    const double seconds = words.size() == 2 ? std::strtod(words[1].c_str(), &end) : -1.0;
    if (words.size() != 2 || end == words[1].c_str() || *end != '\0' || !(seconds >= 0.0) ||
        seconds > 86400.0) {
        context.err << "netpanelctl: usage: wait SECONDS\n";
        return kExitUsage;
    }
    CoreSession* session = GetSession(context);
    if (session == nullptr)
        return kExitFailure;
    session->Run(static_cast<DWORD>(seconds * 1000.0));
    return kExitSuccess;
}

int Shell(ToolContext& context) {
    if (context.in == nullptr)
        return context.Fail("no input to read commands from");
    int worst = kExitSuccess;
    int lineNumber = 0;
    for (std::string line; std::getline(*context.in, line);) {
        ++lineNumber;
        const auto words = SplitShellWords(line);
        if (!words) {
            context.err << "netpanelctl: line " << lineNumber << ": unterminated quote\n";
            worst = std::max(worst, kExitUsage);
            continue;
        }
        if (words->empty() || (*words)[0].starts_with("#"))
            continue;
        int status;
        if ((*words)[0] == "wait") {
            status = Wait(context, *words);
        } else {
            CommandRun run;
            status = ParseCommand(context, *words, false, &run);
            if (status < 0)
                status = run ? run() : kExitUsage;
        }
        context.out.flush();
        worst = std::max(worst, status);
    }
    return worst;
}

}  // namespace

void AddShellCommand(CLI::App& app, ToolContext& context, CommandRun* run) {
    CLI::App* command =
        app.add_subcommand("shell", "run commands read from standard input, one a line");
    command->callback([run, &context] { *run = [&context] { return Shell(context); }; });
}

// netpanelctl shell: reads commands, one a line, from standard input and runs them in this one
// process, so the machine, its timeline and the adapters carry on from line to line. Lines take
// the commands' own syntax (words split at blanks, quoted with '...' or "..."), plus
// `wait SECONDS`, which lets the status cycles run. Blank lines and lines starting with # are
// skipped. The exit status is the worst of the lines'.
#include <algorithm>
#include <cstdlib>
#include <istream>
#include <optional>
#include <streambuf>
#include <string>
#include <vector>

#include "platform/bounded_file.h"
#include "tools/command_table.h"
#include "tools/core_session.h"
#include "tools/counting_buffer.h"
#include "tools/json_text.h"
#include "tools/netpanelctl.h"
#include "tools/shell_words.h"

namespace {

int Wait(ToolContext& context, const std::vector<std::string>& words) {
    char* end = nullptr;
    const double seconds = words.size() == 2 ? std::strtod(words[1].c_str(), &end) : -1.0;
    if (words.size() != 2 || end == words[1].c_str() || *end != '\0' || !(seconds >= 0.0) ||
        seconds > 86400.0) {
        return context.UsageError("usage: wait SECONDS (0 to 86400)");
    }
    CoreSession* session = GetSession(context);
    if (session == nullptr)
        return kExitFailure;
    session->Run(static_cast<DWORD>(seconds * 1000.0));
    return kExitSuccess;
}

// A shell line holds one command with its arguments; a longer one is refused, not collected.
constexpr std::size_t kMaxShellLineBytes = 1024 * 1024;

enum class LineRead { kLine, kTooLong, kEnd };

// The next line of in (without its '\n'); a line over the limit is skipped up to its end and
// reported as kTooLong, so it never takes more memory than the limit.
LineRead ReadLine(std::istream& in, std::string& line) {
    line.clear();
    std::streambuf* buffer = in.rdbuf();
    bool tooLong = false;
    bool any = false;
    for (;;) {
        const int c = buffer->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            in.setstate(std::ios::eofbit);
            if (!any)
                return LineRead::kEnd;
            break;
        }
        any = true;
        if (c == '\n')
            break;
        if (line.size() < kMaxShellLineBytes)
            line += static_cast<char>(c);
        else
            tooLong = true;
    }
    if (tooLong) {
        line.clear();
        return LineRead::kTooLong;
    }
    return LineRead::kLine;
}

int Shell(ToolContext& context) {
    if (context.in == nullptr)
        return context.Fail("no input to read commands from");
    CountingBuffer counter(context.out.rdbuf());
    struct Restore {
        std::ostream& out;
        std::streambuf* original;
        ~Restore() { out.rdbuf(original); }
    } restore{context.out, context.out.rdbuf(&counter)};

    int worst = kExitSuccess;
    int lineNumber = 0;
    std::string line;
    for (LineRead read; (read = ReadLine(*context.in, line)) != LineRead::kEnd;) {
        ++lineNumber;
        const std::string where = "line " + std::to_string(lineNumber) + ": ";
        const std::size_t printed = counter.Count();
        context.lastError.clear();
        int status;
        if (read == LineRead::kTooLong) {
            status = context.UsageError(where + "longer than " + ByteSizeText(kMaxShellLineBytes) +
                                        " (the limit); skipped");
        } else if (const auto words = SplitShellWords(line); !words) {
            status = context.UsageError(where + "unterminated quote");
        } else if (words->empty() || (*words)[0].starts_with("#")) {
            continue;
        } else if ((*words)[0] == "wait") {
            status = Wait(context, *words);
        } else {
            CommandRun run;
            status = ParseCommand(context, *words, false, &run);
            if (status < 0)
                status = run ? run() : kExitUsage;
        }
        // In JSON every command line answers with one document: a failed command that printed
        // none answers with an error object, so answers stay matched to their commands.
        if (context.options.json && status != kExitSuccess && counter.Count() == printed) {
            context.out << JsonText({{"error", context.lastError.empty() ? "the command failed"
                                                                         : context.lastError},
                                     {"exit", status},
                                     {"line", lineNumber}})
                        << "\n";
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

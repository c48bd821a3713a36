// The netpanelctl program as a function: parses args (without the program name), runs the chosen
// command with in/out/err as its streams and returns the exit status (0, 1 failure, 2 usage).
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "tools/command_table.h"

// Messages longer than this are clipped, so a huge argument is never echoed whole.
inline constexpr std::size_t kMaxMessageBytes = 512;
// text, clipped to kMaxMessageBytes with a note of how much was left off.
std::string ClipText(const std::string& text);

int RunNetpanelctl(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                   std::ostream& err);
// The same with standard input.
int RunNetpanelctl(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Parses one command line into *run: with withGlobals the global options first (the program's
// command line), without them one line of the shell. Returns -1 when a command is ready to run,
// else the exit status to end with (help printed: 0; usage error: 2).
int ParseCommand(ToolContext& context, const std::vector<std::string>& args, bool withGlobals,
                 CommandRun* run);

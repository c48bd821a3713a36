// The netpanelctl commands. Each command file defines one Add...Command function that declares its
// subcommand on the application and sets *run to the work to do when it is chosen; Commands() lists
// them all (tools/command_table.cpp). A new command is a new file plus one line in that list.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <span>

#include "tools/tool_context.h"

using CommandRun = std::function<int()>;
using CommandSetup = void (*)(CLI::App& app, ToolContext& context, CommandRun* run);

std::span<const CommandSetup> Commands();

// Checks of numeric arguments whose messages say the range in words, e.g. "must be a whole number
// from 0 to 2147483647 (it is -1)".
CLI::Validator WholeNumberRange(long long min, long long max);
// An index: a whole number from 0 up.
CLI::Validator IndexNumber();
// A number of seconds from 0 to max, fractions allowed.
CLI::Validator SecondsRange(double max);

void AddRegCommand(CLI::App& app, ToolContext& context, CommandRun* run);
void AddDemoCommand(CLI::App& app, ToolContext& context, CommandRun* run);
void AddSecretCommand(CLI::App& app, ToolContext& context, CommandRun* run);
void AddWepKeysCommand(CLI::App& app, ToolContext& context, CommandRun* run);
void AddAdaptersCommand(CLI::App& app, ToolContext& context, CommandRun* run);
void AddStatusCommand(CLI::App& app, ToolContext& context, CommandRun* run);
void AddScanCommand(CLI::App& app, ToolContext& context, CommandRun* run);
void AddWatchCommand(CLI::App& app, ToolContext& context, CommandRun* run);
void AddProfilesCommand(CLI::App& app, ToolContext& context, CommandRun* run);
void AddRadioCommand(CLI::App& app, ToolContext& context, CommandRun* run);
void AddCertsCommand(CLI::App& app, ToolContext& context, CommandRun* run);
void AddShellCommand(CLI::App& app, ToolContext& context, CommandRun* run);

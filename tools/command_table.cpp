#include "tools/command_table.h"

namespace {

constexpr CommandSetup kCommands[] = {
    AddAdaptersCommand, AddStatusCommand, AddScanCommand,    AddWatchCommand,
    AddProfilesCommand, AddRadioCommand,  AddShellCommand,   AddRegCommand,
    AddDemoCommand,     AddSecretCommand, AddWepKeysCommand, AddCertsCommand,
};

}  // namespace

std::span<const CommandSetup> Commands() {
    return kCommands;
}

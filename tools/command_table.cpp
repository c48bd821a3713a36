#include "tools/command_table.h"

namespace {

constexpr CommandSetup kCommands[] = {
    AddRegCommand,
    AddDemoCommand,
    AddSecretCommand,
    AddWepKeysCommand,
};

}  // namespace

std::span<const CommandSetup> Commands() {
    return kCommands;
}

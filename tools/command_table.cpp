#include "tools/command_table.h"

namespace {

constexpr CommandSetup kCommands[] = {
    AddRegCommand,
    AddDemoCommand,
};

}  // namespace

std::span<const CommandSetup> Commands() {
    return kCommands;
}

// netpanelctl status [--adapter N]: an adapter's static and dynamic properties after its first
// status cycle (in the shell: as the cycles running since the session started left them).
#include <memory>
#include <nlohmann/json.hpp>

#include "adapter/nic.h"
#include "tools/adapter_format.h"
#include "tools/command_table.h"
#include "tools/core_session.h"
#include "tools/json_text.h"

namespace {

int Status(ToolContext& context, int adapter) {
    int index = 0;
    CNIC* nic = GetSessionAdapter(context, adapter, &index, false);
    if (nic == nullptr)
        return kExitFailure;
    if (context.options.json)
        context.out << JsonText(StatusJson(*nic, index)) << "\n";
    else
        PrintStatusText(context.out, *nic, index);
    return kExitSuccess;
}

}  // namespace

void AddStatusCommand(CLI::App& app, ToolContext& context, CommandRun* run) {
    CLI::App* command = app.add_subcommand("status", "an adapter's properties and link state");
    auto adapter = std::make_shared<int>(-1);
    command->add_option("--adapter", *adapter, "adapter index (default: the current adapter)")
        ->check(IndexNumber());
    command->callback([run, &context, adapter] {
        *run = [&context, adapter] { return Status(context, *adapter); };
    });
}

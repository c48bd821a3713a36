// netpanelctl radio [on|off]: shows or switches the adapter's radio.
#include <memory>
#include <nlohmann/json.hpp>

#include "adapter/nic.h"
#include "tools/command_table.h"
#include "tools/core_session.h"
#include "tools/json_text.h"

namespace {

// An empty state only reports. Otherwise "on" or "off" (the only values the CLI check admits) is
// requested first, and the state printed is read back from IsRadioOn rather than taken from the
// request.
int Radio(ToolContext& context, int adapter, const std::string& state) {
    int index = 0;
    // index receives the position of the adapter used, which the JSON output reports.
    CNIC* nic = GetSessionAdapter(context, adapter, &index, true);
    if (nic == nullptr)
        return kExitFailure;
    if (!state.empty() && !nic->SetRadio(state == "on" ? TRUE : FALSE))
        return context.Fail("the adapter did not switch its radio " + state);
    const bool on = nic->IsRadioOn() != FALSE;
    if (context.options.json)
        context.out << JsonText(nlohmann::json{{"index", index}, {"radio", on}}) << "\n";
    else
        context.out << "Radio " << (on ? "on" : "off") << "\n";
    return kExitSuccess;
}

}  // namespace

void AddRadioCommand(CLI::App& app, ToolContext& context, CommandRun* run) {
    CLI::App* command = app.add_subcommand("radio", "show or switch the radio");
    struct Arguments {
        int adapter = -1;
        std::string state;
    };
    // The arguments live in a shared_ptr held by the run closure, so they outlive this function
    // until the command runs.
    auto args = std::make_shared<Arguments>();
    command->add_option("--adapter", args->adapter, "adapter index (default: the current adapter)")
        ->check(IndexNumber());
    command->add_option("STATE", args->state, "on or off")->check(CLI::IsMember({"on", "off"}));
    command->callback([run, &context, args] {
        *run = [&context, args] { return Radio(context, args->adapter, args->state); };
    });
}

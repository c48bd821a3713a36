// netpanelctl adapters: enumerate the machine's adapters, attach them and list them.
#include <nlohmann/json.hpp>

#include "adapter/nic.h"
#include "adapter/nic_list.h"
#include "tools/adapter_format.h"
#include "tools/command_table.h"
#include "tools/core_session.h"
#include "tools/json_text.h"

namespace {

// Lists the adapters of the session's list, with the current one marked "* " in text and
// "current": true in JSON.
int Adapters(ToolContext& context) {
    CoreSession* session = GetSession(context);
    // When no session can be had, the command fails.
    if (session == nullptr)
        return kExitFailure;
    CNICList& list = session->List();
    // -1 when there is no current adapter, so no index matches it and nothing is marked.
    const int current = list.HasCurrent() ? list.GetCurrentIndex() : -1;
    // JSON output is always an array, empty when no adapter was found; only the text form prints a
    // message for that case.
    if (context.options.json) {
        nlohmann::json adapters = nlohmann::json::array();
        for (int i = 0; i < list.GetCount(); ++i)
            adapters.push_back(AdapterJson(*list.GetAt(i), i, i == current));
        context.out << JsonText(adapters) << "\n";
        return kExitSuccess;
    }
    if (list.GetCount() == 0) {
        context.out << "No wireless adapter of a supported model found.\n";
        return kExitSuccess;
    }
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < list.GetCount(); ++i) {
        CNIC& nic = *list.GetAt(i);
        std::string description;
        nic.GetDescription(description, FALSE);
        rows.push_back({(i == current ? "* " : "  ") + std::to_string(i),
                        ModelName(nic.GetModelType()), nic.IsActive() ? "active" : "inactive",
                        nic.GetServiceName(), description});
    }
    // The "  #" header lines up with the two-character "* " or "  " prefix of each index.
    PrintTable(context.out, {"  #", "Model", "State", "Service", "Description"}, rows);
    return kExitSuccess;
}

}  // namespace

// The callback only stores a closure in *run, and the caller runs it later; context is captured by
// reference, so it must outlive *run.
void AddAdaptersCommand(CLI::App& app, ToolContext& context, CommandRun* run) {
    CLI::App* command =
        app.add_subcommand("adapters", "enumerate and attach the wireless adapters and list them");
    command->callback([run, &context] { *run = [&context] { return Adapters(context); }; });
}

// netpanelctl scan [--adapter N] [--wait S]: asks the adapter for a scan, waits for the status
// cycle to read the new list, and prints it in scan-list order.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

#include "adapter/nic.h"
#include "platform/clock.h"
#include "tools/adapter_format.h"
#include "tools/command_table.h"
#include "tools/core_session.h"
#include "tools/json_text.h"

namespace {

// A driver answers the list request at once, with what its previous scan saw, and completes a new
// scan a moment later; the list is read again after this long so that it shows the new scan.
constexpr DWORD kScanSettleMs = 2000;

int Scan(ToolContext& context, int adapter, double waitSeconds) {
    int index = 0;
    CNIC* nic = GetSessionAdapter(context, adapter, &index, true);
    if (nic == nullptr)
        return kExitFailure;
    CoreSession* session = GetSession(context);

    const DWORD waitMs = static_cast<DWORD>(waitSeconds * 1000.0);
    const std::uint64_t start = session->ElapsedMs();
    // What the scan timer does: request, mark the list stale, remember when.
    if (!nic->ScanBSS())
        return context.Fail("the adapter refused the scan request");
    nic->SetLastScanTick(GetTickCount());
    session->Run(std::min(kScanSettleMs, waitMs));
    nic->SetBSSListStale(TRUE);
    const std::uint64_t spent = session->ElapsedMs() - start;
    const DWORD left = spent >= waitMs ? 0 : static_cast<DWORD>(waitMs - spent);
    if (!session->RunUntil([nic] { return !nic->IsBSSListStale(); }, left)) {
        char text[64];
        std::snprintf(text, sizeof text, "no scan list within %g s", waitMs / 1000.0);
        return context.Fail(text);
    }
    if (context.options.json) {
        nlohmann::json list = nlohmann::json::array();
        for (int i = 0; i < nic->GetBSSCount(); ++i)
            list.push_back(ScanEntryJson(nic->GetBSS(i)));
        context.out << JsonText(list) << "\n";
    } else {
        PrintScanText(context.out, *nic);
    }
    return kExitSuccess;
}

}  // namespace

void AddScanCommand(CLI::App& app, ToolContext& context, CommandRun* run) {
    CLI::App* command = app.add_subcommand("scan", "scan for networks and list them");
    struct Arguments {
        int adapter = -1;
        double wait = 5.0;
    };
    auto args = std::make_shared<Arguments>();
    command->add_option("--adapter", args->adapter, "adapter index (default: the current adapter)")
        ->check(IndexNumber());
    command->add_option("--wait", args->wait, "seconds to wait for the scan list (default 5)")
        ->check(SecondsRange(3600.0));
    command->callback([run, &context, args] {
        *run = [&context, args] { return Scan(context, args->adapter, args->wait); };
    });
}

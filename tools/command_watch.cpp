// netpanelctl watch --seconds S: runs the status cycles for S seconds and prints every event the
// adapter list relays, as it arrives.
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

#include "adapter/nic.h"
#include "adapter/nic_list.h"
#include "tools/adapter_format.h"
#include "tools/command_table.h"
#include "tools/core_session.h"
#include "tools/json_text.h"
#include "tools/terminal_text.h"

namespace {

// Lists each profile's status as an integer, in profile order; an adapter with no profiles gives
// an empty array.
nlohmann::json Marks(CNIC& nic) {
    nlohmann::json marks = nlohmann::json::array();
    for (int i = 0; i < nic.GetProfileCount(); ++i)
        marks.push_back(static_cast<int>(nic.GetProfile(i).m_eStatus));
    return marks;
}

// One line for people: the time, the adapter, the event and what it says.
std::string EventText(CoreSession& session, const AdapterEvent& event) {
    char time[32];
    // The event time goes from milliseconds to seconds with three decimals in eight columns, e.g.
    // t 1500 gives "   1.500 s".
    std::snprintf(time, sizeof time, "%8.3f s", static_cast<double>(event.t) / 1000.0);
    std::string text = std::string(time) + "  ";
    // With no adapter, nine blanks stand in, matching the width of "adapter N" for a one-digit N
    // so the columns line up.
    text += event.adapter >= 0 ? "adapter " + std::to_string(event.adapter) : "         ";
    const std::string name = EventName(event.code);
    // Names are padded to 12 columns; a longer name gets no padding and pushes the rest of the
    // line right.
    text += "  " + name + std::string(name.size() < 12 ? 12 - name.size() : 0, ' ');
    // The index may not resolve to an adapter. In that case only an adapter-list event gets a
    // detail (the adapter count), and every other event stops at its name.
    CNIC* nic = event.adapter >= 0 ? session.List().GetAt(event.adapter) : nullptr;
    if (nic == nullptr) {
        if (event.code == kNICEventAdapterList)
            text += std::to_string(session.List().GetCount()) + " adapter(s)";
        return text;
    }
    switch (event.code) {
        case kNICEventDynamic: {
            const AdapterSnapshot s = TakeAdapterSnapshot(*nic, SnapshotRadio::kSkip);
            if (!s.active) {
                text += "inactive";
            } else if (!s.IsConnected()) {
                text += "not connected";
            } else {
                text += "\"" + s.ssid + "\" " + FormatMac(s.bssid.data()) + " channel " +
                        std::to_string(s.channel) + ", " + FormatRate(s.txRate) + ", " +
                        std::to_string(s.rssi) + " dBm, signal " +
                        (s.IsInfrastructure() ? FormatQuality(s.signal) : kNotApplicableText);
            }
            break;
        }
        case kNICEventThroughput: {
            // Both counts start at zero, so the line still shows numbers if GetLastSample leaves
            // them unset.
            DWORD tx = 0, rx = 0;
            nic->GetLastSample(tx, rx);
            text += std::to_string(tx) + " sent/s, " + std::to_string(rx) + " received/s";
            break;
        }
        case kNICEventBSSList:
            text += std::to_string(nic->GetBSSCount()) + " network(s)";
            break;
        case kNICEventProfileMarks:
            text += JsonText(Marks(*nic));
            break;
        case kNICEventAdapterList:
            text += std::to_string(session.List().GetCount()) + " adapter(s)";
            break;
        case kNICEventStatic: {
            const CNICStaticProperty& st = nic->GetStaticProperty();
            text += "MAC " + FormatMac(st.m_aucMACAddress.data()) + ", firmware " +
                    st.m_strFirmwareVersion;
            break;
        }
        case kNICEventWZCControl:
            text += nic->GetWZCControlState() ? "under WZC control" : "released by WZC";
            break;
        default:
            // Codes without a case of their own show their code text after the name.
            text += EventCode(event.code);
            break;
    }
    return text;
}

// Builds the machine-readable form of an event. Its adapter is JSON null when negative. Only
// dynamic, network-list and profile-mark events add details: the full status, the network count,
// or the marks.
nlohmann::json EventJson(CoreSession& session, const AdapterEvent& event) {
    nlohmann::json json = {
        {"t", event.t},
        {"adapter", event.adapter >= 0 ? nlohmann::json(event.adapter) : nullptr},
        {"event", EventCode(event.code)},
        {"name", EventName(event.code)}};
    CNIC* nic = event.adapter >= 0 ? session.List().GetAt(event.adapter) : nullptr;
    if (nic == nullptr)
        return json;
    if (event.code == kNICEventDynamic)
        json["status"] = StatusJson(*nic, event.adapter);
    else if (event.code == kNICEventBSSList)
        json["count"] = nic->GetBSSCount();
    else if (event.code == kNICEventProfileMarks)
        json["marks"] = Marks(*nic);
    return json;
}

int Watch(ToolContext& context, double seconds) {
    CoreSession* session = GetSession(context);
    if (session == nullptr)
        return kExitFailure;
    const bool json = context.options.json;
    // The sink runs inside session->Run for each relayed event. Every line is flushed at once, so
    // a reader of the output sees events as they happen.
    session->SetEventSink([&context, session, json](const AdapterEvent& event) {
        if (json)
            context.out << JsonText(EventJson(*session, event)) << "\n";
        else
            context.out << TerminalText(EventText(*session, event)) << "\n";
        context.out.flush();
    });
    // The maximum of 86400 seconds is 86,400,000 ms, which fits in a DWORD.
    session->Run(static_cast<DWORD>(seconds * 1000.0));
    // The sink is cleared so that, in the shell, events raised by later lines are not printed and
    // the lambda's captures are not used after Watch returns.
    session->SetEventSink(nullptr);
    return kExitSuccess;
}

}  // namespace

void AddWatchCommand(CLI::App& app, ToolContext& context, CommandRun* run) {
    CLI::App* command =
        app.add_subcommand("watch", "run the status cycle and print every adapter event");
    auto seconds = std::make_shared<double>(0.0);
    // --seconds is required and limited by SecondsRange to 0 through 86400, with fractions
    // allowed.
    command->add_option("--seconds", *seconds, "how long to watch")
        ->required()
        ->check(SecondsRange(86400.0));
    command->callback([run, &context, seconds] {
        *run = [&context, seconds] { return Watch(context, *seconds); };
    });
}

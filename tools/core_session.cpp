#include "tools/core_session.h"

#include <algorithm>

#include "adapter/nic.h"
#include "adapter/nic_events.h"
#include "adapter/nic_list.h"
#include "models/model_factory.h"
#include "platform/ndis_request.h"
#include "platform/os_version.h"
#include "platform/registry_api.h"
#include "platform/system_paths.h"
#include "sim/machine_description.h"
#include "sim/sim_machine.h"
#include "tools/demo_machine.h"
#include "tools/tool_context.h"

namespace {

constexpr char kSocketPrefix[] = "unix:";
constexpr std::uint64_t kWaitSliceMs = 100;

}  // namespace

CoreSession::CoreSession(ToolContext& context) : context_(context) {}

CoreSession::~CoreSession() {
    // The adapters go first (they close their devices), then the window they report to, the loop,
    // and last the machine that served them.
    list_.reset();
    window_.reset();
    loop_.reset();
    if (endpointSet_ || socketSet_)
        W32N_ResetTransport();
    machine_.reset();
    if (homeSet_)
        SetSimulatedHome({});
}

bool CoreSession::BuildMachine(std::string* error) {
    const GlobalOptions& options = context_.options;
    if (!options.driver.empty()) {
        if (options.driver.rfind(kSocketPrefix, 0) != 0 ||
            options.driver.size() == sizeof kSocketPrefix - 1) {
            *error = "--driver: expected unix:PATH, got \"" + options.driver + "\"";
            return false;
        }
        W32N_UseSocketTransport(options.driver.substr(sizeof kSocketPrefix - 1));
        socketSet_ = true;
        return true;
    }

    MachineDescription desc;
    std::string parseError;
    if (options.machine.empty()) {
        if (!ParseMachineDescription(DemoMachineJson(), &desc, &parseError)) {
            *error = "the embedded demo machine: " + parseError;
            return false;
        }
    } else if (!LoadMachineDescription(options.machine, &desc, &parseError)) {
        *error = options.machine + ": " + parseError;
        return false;
    }
    if (!options.os.empty()) {
        // --os wins over the description: the machine is built where that family keeps things.
        desc.os = options.os;
        desc.version = *PlatformVersionFromName(options.os);
    }
    machine_ = SimMachine::Create(std::move(desc), &parseError);
    if (!machine_) {
        *error = "cannot build the machine: " + parseError;
        // The simulated machine lays out its registry at every start, which a home the user may
        // not write refuses: say so rather than leave a bare error code.
        if (IsHiveReadOnly(HKEY_LOCAL_MACHINE))
            *error += " (the hives are read-only for this user; nothing was changed)";
        return false;
    }
    W32N_SetInProcessEndpoint(machine_.get());
    endpointSet_ = true;
    return true;
}

bool CoreSession::Start(std::string* error) {
    if (!context_.OpenHives()) {
        *error = "";  // OpenHives has said why
        return false;
    }
    if (!context_.options.home.empty()) {
        SetSimulatedHome(context_.options.home);
        homeSet_ = true;
    }
    if (!BuildMachine(error))
        return false;

    loop_ = std::make_unique<MessageLoop>();
    startMs_ = loop_->GetClock().NowMs();
    window_ = std::make_unique<MessageWindow>(
        [this](UINT msg, WPARAM wParam, LPARAM lParam) { return OnMessage(msg, wParam, lParam); });
    if (!window_->Create(loop_.get())) {
        *error = "cannot create the notification window";
        return false;
    }
    // As the tray program does at start: the model classes, and the one card it leaves alone.
    InstallModelFactory();
    CNICList::RegisterNIC(kNICUnmanagedMatchingId, kNICModelPT560);
    list_ = std::make_unique<CNICList>();
    if (!list_->Start(window_->GetSafeHwnd())) {
        *error = "cannot start the adapter list";
        return false;
    }
    return true;
}

LRESULT CoreSession::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg != WM_NIC_NOTIFY || wParam != kNICNotifyParam)
        return 0;
    AdapterEvent event;
    event.t = ElapsedMs();
    event.adapter = list_ ? list_->GetCurrentIndex() : -1;
    if (list_ && event.adapter >= list_->GetCount())
        event.adapter = -1;
    event.code = static_cast<DWORD>(lParam);
    events_.push_back(event);
    if (sink_)
        sink_(event);
    if (waitingFor_ && waitingFor_())
        loop_->Quit();
    return 0;
}

CNIC* CoreSession::Adapter(int index, int* resolved, std::string* error) {
    const int count = list_->GetCount();
    if (count == 0) {
        *error = "no adapter found";
        return nullptr;
    }
    if (index < 0) {
        index = list_->GetCurrentIndex();
        if (index < 0 || index >= count)
            index = 0;
    } else if (index >= count) {
        *error = "no adapter " + std::to_string(index) + " (there " +
                 (count == 1 ? std::string("is 1") : "are " + std::to_string(count)) + ")";
        return nullptr;
    }
    if (resolved != nullptr)
        *resolved = index;
    return list_->GetAt(index);
}

void CoreSession::Run(DWORD ms) {
    loop_->RunFor(ms);
}

bool CoreSession::RunUntil(const std::function<bool()>& ready, DWORD timeout) {
    if (ready())
        return true;
    waitingFor_ = ready;
    const std::uint64_t end = loop_->GetClock().NowMs() + timeout;
    // An event that makes ready() true ends a slice at once; the slices catch state that changes
    // without an event reaching this window (an adapter that is not the current one).
    while (!ready()) {
        const std::uint64_t now = loop_->GetClock().NowMs();
        if (now >= end)
            break;
        loop_->RunFor(static_cast<DWORD>(std::min<std::uint64_t>(end - now, kWaitSliceMs)));
    }
    waitingFor_ = nullptr;
    return ready();
}

std::uint64_t CoreSession::ElapsedMs() {
    return CurrentClock().NowMs() - startMs_;
}

CoreSession* GetSession(ToolContext& context) {
    if (context.session)
        return context.session.get();
    auto session = std::make_unique<CoreSession>(context);
    std::string error;
    if (!session->Start(&error)) {
        if (!error.empty())
            context.Fail(error);
        return nullptr;
    }
    context.session = std::move(session);
    return context.session.get();
}

CNIC* GetSessionAdapter(ToolContext& context, int index, int* resolved, bool requireActive) {
    CoreSession* session = GetSession(context);
    if (session == nullptr)
        return nullptr;
    std::string error;
    int found = 0;
    CNIC* nic = session->Adapter(index, &found, &error);
    if (resolved != nullptr)
        *resolved = found;
    if (nic == nullptr) {
        context.Fail(error);
        return nullptr;
    }
    if (requireActive && !nic->IsActive()) {
        context.Fail("adapter " + std::to_string(found) + " is not active");
        return nullptr;
    }
    return nic;
}

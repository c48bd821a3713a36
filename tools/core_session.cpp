#include "tools/core_session.h"

#include <algorithm>

#include "adapter/nic.h"
#include "adapter/nic_events.h"
#include "adapter/nic_list.h"
#include "core/core_startup.h"
#include "platform/clock.h"
#include "platform/ndis_request.h"
#include "platform/registry_api.h"
#include "tools/tool_context.h"

namespace {

constexpr std::uint64_t kWaitSliceMs = 100;

}  // namespace

CoreSession::CoreSession(ToolContext& context) : context_(context) {}

CoreSession::~CoreSession() {
    // The adapters go first (they close their devices), with the machine that served them, then
    // the window they reported to and the loop.
    core_.reset();
    window_.reset();
    loop_.reset();
}

CNICList& CoreSession::List() {
    return core_->List();
}

SimMachine* CoreSession::Machine() {
    return core_->Machine();
}

bool CoreSession::Start(std::string* error) {
    if (!context_.OpenHives()) {
        *error = "";  // OpenHives has said why
        return false;
    }
    const GlobalOptions& options = context_.options;
    CoreStartupOptions startup;
    startup.home = options.home;
    startup.machine = options.machine;
    startup.driver = options.driver;
    startup.os = options.os;
    startup.openHives = false;  // the context holds them for the commands that need no adapters
    core_ = std::make_unique<CoreStartup>();
    if (!core_->Open(startup, error)) {
        if (!options.driver.empty())
            *error = "--driver: " + *error;
        // The simulated machine lays out its registry at every start, which a home the user may
        // not write refuses: say so rather than leave a bare error code.
        if (IsHiveReadOnly(HKEY_LOCAL_MACHINE))
            *error += " (the hives are read-only for this user; nothing was changed)";
        return false;
    }
    // A simulator that is missing, full or silent is a failure of the command, not a machine
    // whose adapters quietly never turn up.
    if (!options.driver.empty() && !W32N_CheckTransport(error)) {
        *error = "--driver: " + *error;
        return false;
    }

    loop_ = std::make_unique<MessageLoop>();
    startMs_ = loop_->GetClock().NowMs();
    window_ = std::make_unique<MessageWindow>(
        [this](UINT msg, WPARAM wParam, LPARAM lParam) { return OnMessage(msg, wParam, lParam); });
    if (!window_->Create(loop_.get())) {
        *error = "cannot create the notification window";
        return false;
    }
    return core_->StartList(window_->GetSafeHwnd(), error);
}

LRESULT CoreSession::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg != WM_NIC_NOTIFY || wParam != kNICNotifyParam)
        return 0;
    AdapterEvent event;
    event.t = ElapsedMs();
    // While the list shuts down it is gone already.
    event.adapter = -1;
    if (core_ && core_->HasList()) {
        event.adapter = List().GetCurrentIndex();
        if (event.adapter >= List().GetCount())
            event.adapter = -1;
    }
    event.code = static_cast<DWORD>(lParam);
    // A shell or watch may run for days: keep the recent events only, so memory stays flat.
    constexpr std::size_t kKeptEvents = 4096;
    if (events_.size() >= kKeptEvents)
        events_.erase(events_.begin(), events_.begin() + kKeptEvents / 2);
    events_.push_back(event);
    if (sink_)
        sink_(event);
    if (waitingFor_ && waitingFor_())
        loop_->Quit();
    return 0;
}

CNIC* CoreSession::Adapter(int index, int* resolved, std::string* error) {
    CNICList& list = List();
    const int count = list.GetCount();
    if (count == 0) {
        *error = "no adapter found";
        return nullptr;
    }
    if (index < 0) {
        index = list.GetCurrentIndex();
        if (index < 0 || index >= count)
            index = 0;
    } else if (index >= count) {
        *error = "no adapter " + std::to_string(index) + " (there " +
                 (count == 1 ? std::string("is 1") : "are " + std::to_string(count)) + ")";
        return nullptr;
    }
    if (resolved != nullptr)
        *resolved = index;
    return list.GetAt(index);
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

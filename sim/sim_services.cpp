/*
 * Keeps the machine's services in a list matched by name without regard to case. Each call that
 * looks at a service first runs Settle, so a stop that is still pending finishes on its own once
 * machine time reaches its stopDoneMs. Stop with a nonzero stop_ms leaves the service stop-pending
 * with check point 1. Each Query during that time raises the check point, and Fill turns the entry
 * into a SERVICE_STATUS whose wait hint is the time left.
 */
#include "sim/sim_services.h"

#include "platform/case_fold.h"

#include <algorithm>

namespace {

// Only the four state values are named; any other value prints as stopped.
const char* StateName(DWORD state) {
    switch (state) {
        case SERVICE_RUNNING:
            return "running";
        case SERVICE_STOP_PENDING:
            return "stop-pending";
        case SERVICE_START_PENDING:
            return "start-pending";
        default:
            return "stopped";
    }
}

}  // namespace

// A description whose installed flag is unset adds nothing. Installing a name that already exists
// replaces that entry in place, so the list never holds two entries for one name, and the entry's
// state, pending stop and check point start over.
void SimServices::Install(const ServiceDesc& desc) {
    if (!desc.installed)
        return;
    Service service;
    service.desc = desc;
    service.state = desc.running ? SERVICE_RUNNING : SERVICE_STOPPED;
    if (Service* existing = Find(desc.name)) {
        *existing = service;
    } else {
        services_.push_back(service);
    }
}

// The pointer returned points into services_, so it is valid only until the next push_back in
// Install or the next erase in Delete.
SimServices::Service* SimServices::Find(const std::string& name) {
    auto it = std::find_if(services_.begin(), services_.end(),
                           [&](const Service& s) { return EqualsFolded(s.desc.name, name); });
    return it == services_.end() ? nullptr : &*it;
}

// A pending stop finishes only here. Every public call runs this first, so a stop ends at the
// first call made at or after stopDoneMs, not at that exact moment.
void SimServices::Settle(Service& service, std::uint64_t nowMs) {
    if (service.state == SERVICE_STOP_PENDING && nowMs >= service.stopDoneMs) {
        service.state = SERVICE_STOPPED;
        service.checkPoint = 0;
    }
}

// A null status is allowed; the callers that return an error still pass the status here, so it
// gets filled before they return.
void SimServices::Fill(const Service& service, std::uint64_t nowMs, SERVICE_STATUS* status) const {
    if (status == nullptr)
        return;
    *status = SERVICE_STATUS{};
    // These two names report as kernel drivers; every other name reports as a shared-process
    // service.
    const bool driver =
        EqualsFolded(service.desc.name, "PCANDIS5") || EqualsFolded(service.desc.name, "MDC8021X");
    status->dwServiceType = driver ? SERVICE_KERNEL_DRIVER : SERVICE_WIN32_SHARE_PROCESS;
    status->dwCurrentState = service.state;
    status->dwControlsAccepted = service.state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
    status->dwCheckPoint = service.checkPoint;
    if (service.state == SERVICE_STOP_PENDING) {
        // Settle has already run, so stopDoneMs is later than nowMs and the subtraction cannot
        // wrap. For example, a stop at 1000 with stop_ms 3000 ends at 4000, and a query at 2500
        // gets a hint of 1500.
        status->dwWaitHint = static_cast<DWORD>(service.stopDoneMs - nowMs);
    }
}

LONG SimServices::Query(const std::string& name, std::uint64_t nowMs, SERVICE_STATUS* status) {
    Service* service = Find(name);
    if (service == nullptr)
        return ERROR_SERVICE_DOES_NOT_EXIST;
    Settle(*service, nowMs);
    // The check point starts at 1 when the stop begins, so the first query after Stop reports 2,
    // the next one 3, and so on.
    if (service->state == SERVICE_STOP_PENDING)
        ++service->checkPoint;  // progress is being made
    Fill(*service, nowMs, status);
    return NO_ERROR;
}

LONG SimServices::Start(const std::string& name, std::uint64_t nowMs) {
    Service* service = Find(name);
    if (service == nullptr)
        return ERROR_SERVICE_DOES_NOT_EXIST;
    Settle(*service, nowMs);
    if (service->state == SERVICE_RUNNING)
        return ERROR_SERVICE_ALREADY_RUNNING;
    if (service->state == SERVICE_STOP_PENDING)
        return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
    // The failure flag is checked only after the running and stop-pending checks, so a service
    // marked to fail still reports that it is already running or cannot accept the control.
    if (service->desc.startFails)
        return ERROR_SERVICE_REQUEST_TIMEOUT;
    service->state = SERVICE_RUNNING;
    return NO_ERROR;
}

LONG SimServices::Stop(const std::string& name, std::uint64_t nowMs, SERVICE_STATUS* status) {
    Service* service = Find(name);
    if (service == nullptr)
        return ERROR_SERVICE_DOES_NOT_EXIST;
    Settle(*service, nowMs);
    if (service->state == SERVICE_STOPPED) {
        Fill(*service, nowMs, status);
        return ERROR_SERVICE_NOT_ACTIVE;
    }
    if (service->state == SERVICE_STOP_PENDING) {
        Fill(*service, nowMs, status);
        return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
    }
    // A stop_ms of 0 stops the service at once, with no pending phase and no wait hint.
    if (service->desc.stopMs == 0) {
        service->state = SERVICE_STOPPED;
    } else {
        service->state = SERVICE_STOP_PENDING;
        service->stopDoneMs = nowMs + service->desc.stopMs;
        service->checkPoint = 1;
    }
    Fill(*service, nowMs, status);
    return NO_ERROR;
}

// Delete does not settle or check the state, so it removes a running service or one in the middle
// of a stop just the same.
LONG SimServices::Delete(const std::string& name) {
    auto it = std::find_if(services_.begin(), services_.end(),
                           [&](const Service& s) { return EqualsFolded(s.desc.name, name); });
    if (it == services_.end())
        return ERROR_SERVICE_DOES_NOT_EXIST;
    services_.erase(it);
    return NO_ERROR;
}

// For a known service, the state is forced at once: a pending stop is dropped and the check point
// cleared, but stopDoneMs keeps its old value. An unknown name goes through Install with only name
// and running set.
void SimServices::SetRunning(const std::string& name, bool running) {
    Service* service = Find(name);
    if (service == nullptr) {
        ServiceDesc desc;
        desc.name = name;
        desc.running = running;
        Install(desc);
        return;
    }
    service->state = running ? SERVICE_RUNNING : SERVICE_STOPPED;
    service->checkPoint = 0;
}

// Settling first means a stop whose time has passed prints as stopped even if nothing has queried
// it.
std::vector<std::string> SimServices::Describe(std::uint64_t nowMs) {
    std::vector<std::string> lines;
    for (Service& service : services_) {
        Settle(service, nowMs);
        std::string line = service.desc.name + " " + StateName(service.state);
        if (service.desc.stopMs != 0)
            line += ", stop takes " + std::to_string(service.desc.stopMs) + " ms";
        if (service.desc.startFails)
            line += ", start fails";
        lines.push_back(line);
    }
    return lines;
}

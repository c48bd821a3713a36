/*
 * Holds the process-wide service manager pointer, read and replaced atomically from any thread.
 */
#include "platform/service_control.h"

#include <atomic>

namespace {
std::atomic<ServiceControl*> g_services{nullptr};
}  // namespace

ServiceControl* CurrentServiceControl() {
    return g_services.load();
}
void SetCurrentServiceControl(ServiceControl* services) {
    g_services.store(services);
}

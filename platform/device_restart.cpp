/*
 * Keeps the process-wide DeviceRestart pointer in an atomic, so threads can set and read it
 * without a data race; the object is not owned here.
 */
#include "platform/device_restart.h"

#include <atomic>

namespace {
std::atomic<DeviceRestart*> g_restart{nullptr};
}  // namespace

DeviceRestart* CurrentDeviceRestart() {
    return g_restart.load();
}
void SetCurrentDeviceRestart(DeviceRestart* restart) {
    g_restart.store(restart);
}

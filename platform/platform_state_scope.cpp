#include "platform/platform_state_scope.h"

#include "platform/device_restart.h"
#include "platform/ip_helper.h"
#include "platform/registry_api.h"
#include "platform/service_control.h"
#include "platform/system_paths.h"
#include "platform/trace.h"

// Captures each setting at construction and puts it back in the destructor in reverse order,
// closing fresh in-memory hives last.
PlatformStateScope::PlatformStateScope(Hives hives)
    : hives_(hives),
      transport_(W32N_GetTransportChoice()),
      home_(GetSimulatedHomeOverride()),
      version_(GetMachinePlatformVersion()),
      services_(CurrentServiceControl()),
      ipHelper_(CurrentIpHelper()),
      deviceRestart_(CurrentDeviceRestart()),
      trace_(GetTraceCapture()) {
    if (hives_ == Hives::kFreshMemory)
        UseMemoryHives();
}

PlatformStateScope::~PlatformStateScope() {
    SetTraceCapture(trace_);
    SetCurrentDeviceRestart(deviceRestart_);
    SetCurrentIpHelper(ipHelper_);
    SetCurrentServiceControl(services_);
    RestoreMachinePlatformVersion(version_);
    // After the version is restored, the cached family is dropped so it is computed again from
    // that version.
    ResetOSFamilyCache();
    SetSimulatedHome(home_);
    W32N_SetTransportChoice(transport_);
    if (hives_ == Hives::kFreshMemory)
        CloseHives();
}

// PlatformStateScope: while it lives, code may change the platform layer's process-wide settings
// freely; when it ends it puts back what was in force when it began: the request library's
// transport, the simulated home, the machine's platform version (and forgets the cached family),
// the service table, the IP helper, the device restart and the trace capture. With
// Hives::kFreshMemory it also starts with fresh in-memory hives and closes them at the end.
//
// The clock has its own scope (ScopedVirtualClock in platform/clock.h). Tests and the core's
// start-up hold one of these (or a ProcessStateScope, adapter/process_state_scope.h, which adds the
// settings of the layers above) instead of resetting each setting by hand.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "platform/ndis_request.h"
#include "platform/os_version.h"

class DeviceRestart;
class IpHelper;
class ServiceControl;

class PlatformStateScope {
  public:
    enum class Hives { kKeep, kFreshMemory };

    explicit PlatformStateScope(Hives hives = Hives::kKeep);
    ~PlatformStateScope();
    PlatformStateScope(const PlatformStateScope&) = delete;
    PlatformStateScope& operator=(const PlatformStateScope&) = delete;

  private:
    Hives hives_;
    W32N_TransportChoice transport_;
    std::filesystem::path home_;
    std::optional<PlatformVersion> version_;
    ServiceControl* services_;
    IpHelper* ipHelper_;
    DeviceRestart* deviceRestart_;
    std::function<void(std::string_view)> trace_;
};

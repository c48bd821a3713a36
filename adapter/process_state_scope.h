// ProcessStateScope: a PlatformStateScope (platform/platform_state_scope.h) that also puts back the
// process-wide settings of the configuration and adapter layers: the random source, the
// application identity, the model and supplicant factories, the status and scan periods, the wait
// cursor hook and the adapter registration table. Fixtures and the core's start-up hold one for
// their lifetime instead of resetting each setting by hand.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "adapter/nic_factory.h"
#include "adapter/nic_ip_setting.h"
#include "adapter/nic_list.h"
#include "adapter/wpa_supplicant.h"
#include "platform/platform_state_scope.h"

class ProcessStateScope {
  public:
    explicit ProcessStateScope(PlatformStateScope::Hives hives = PlatformStateScope::Hives::kKeep);
    ~ProcessStateScope();
    ProcessStateScope(const ProcessStateScope&) = delete;
    ProcessStateScope& operator=(const ProcessStateScope&) = delete;

  private:
    PlatformStateScope platform_;
    std::function<int()> random_;
    std::string appKey_;
    std::string appName_;
    NICModelFactory modelFactory_;
    SupplicantFactory supplicantFactory_;
    DWORD statusPeriod_;
    DWORD scanPeriod_;
    WaitCursorHook waitCursor_;
    std::vector<NICEnumerateInfo> registrations_;
};

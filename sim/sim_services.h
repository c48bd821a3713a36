// The machine's service table: installed services, their state, stops that take their time
// (stop-pending with a wait hint until stop_ms have passed), starts that fail on request.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/service_control.h"
#include "sim/machine_description.h"

class SimServices {
  public:
    void Install(const ServiceDesc& desc);

    // nowMs: machine time.
    LONG Query(const std::string& name, std::uint64_t nowMs, SERVICE_STATUS* status);
    LONG Start(const std::string& name, std::uint64_t nowMs);
    LONG Stop(const std::string& name, std::uint64_t nowMs, SERVICE_STATUS* status);
    LONG Delete(const std::string& name);
    // Sets the state at once (timeline); installs a service that is not there.
    void SetRunning(const std::string& name, bool running);

    // "NAME running" lines, for printing the machine.
    std::vector<std::string> Describe(std::uint64_t nowMs);

  private:
    struct Service {
        ServiceDesc desc;
        DWORD state = SERVICE_STOPPED;
        std::uint64_t stopDoneMs = 0;
        DWORD checkPoint = 0;
    };
    Service* Find(const std::string& name);
    void Settle(Service& service, std::uint64_t nowMs);
    void Fill(const Service& service, std::uint64_t nowMs, SERVICE_STATUS* status) const;

    std::vector<Service> services_;
};

// The simulated machine built from a description: platform version, registry, driver files, the
// adapters with their drivers (the NDIS request endpoint), the networks in range, the services,
// the IP helper and device restart stand-ins, the timeline and the request capture.
//
// The machine never advances time itself: it reads the current clock (platform/clock.h) whenever
// it is called and first catches up with everything due by then (timeline actions, scan
// completions, traffic), in time order. Tick() does only that. Timeline times count from the
// moment the machine was created. All calls are thread-safe.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/device_restart.h"
#include "platform/ip_helper.h"
#include "platform/ndis_endpoint.h"
#include "platform/service_control.h"
#include "sim/authenticator.h"
#include "sim/machine_description.h"
#include "sim/request_capture.h"
#include "sim/sim_driver.h"
#include "sim/sim_services.h"

struct SimMachineOptions {
    bool buildRegistry = true;     // write the machine into the hives in use
    bool writeDriverFiles = true;  // driver images on the simulated drive (when a home is known)
    bool install = true;           // serve this process's services, IP helper and device restart
};

class SimMachine final : public NdisEndpoint {
  public:
    // Builds the machine: sets the platform version, writes the registry and the driver files,
    // loads the drivers. Null with error on failure. Starts the capture named by NETPANEL_CAPTURE.
    static std::unique_ptr<SimMachine> Create(MachineDescription desc, std::string* error,
                                              SimMachineOptions options = {});
    // Reads, validates and builds in one step.
    static std::unique_ptr<SimMachine> FromFile(const std::string& path, std::string* error,
                                                SimMachineOptions options = {});
    ~SimMachine() override;
    SimMachine(const SimMachine&) = delete;
    SimMachine& operator=(const SimMachine&) = delete;

    const MachineDescription& description() const { return desc_; }
    int family() const { return family_; }

    // NdisEndpoint.
    std::uint64_t OpenDevice(const std::string& deviceName) override;
    void CloseDevice(std::uint64_t device) override;
    NdisRequestResult Request(std::uint64_t device, bool query, DWORD oid, BYTE* buffer,
                              DWORD bufferLength) override;

    // Time: machine time now (ms since creation); catching up; when the next thing is due.
    std::uint64_t NowMs();
    void Tick();
    std::optional<std::uint64_t> NextEventMs();

    // A timeline action, now. False with error when it names nothing that exists.
    bool Apply(const TimelineAction& action, std::string* error);

    bool StartCapture(const std::string& path, std::string* error);
    void StopCapture();

    // Inspection (tools, tests).
    std::size_t AdapterCount() const { return drivers_.size(); }
    std::string DeviceName(std::size_t adapter) const;
    std::string RegistryKey(std::size_t adapter) const;
    bool IsPresent(std::size_t adapter);
    DriverState AdapterState(std::size_t adapter);
    std::vector<NetworkDesc> Networks();
    // Whether a present adapter shows in the IP helper's tables (true unless changed here).
    void SetIpRegistered(std::size_t adapter, bool registered);
    // Restarts the driver as a device property change does.
    bool RestartAdapter(std::size_t adapter);
    // A readable account of the machine (wlansim check).
    std::string Describe();

    ServiceControl& serviceControl() { return serviceFacade_; }
    IpHelper& ipHelper() { return ipFacade_; }
    DeviceRestart& deviceRestart() { return deviceFacade_; }
    // The 802.1X authenticator. A machine built with `install` is also reached by the client
    // library of this process, through the registered authenticator transport.
    Authenticator& authenticator() { return authenticator_; }

  private:
    class ServiceFacade final : public ServiceControl {
      public:
        explicit ServiceFacade(SimMachine& machine) : machine_(machine) {}
        LONG QueryServiceStatus(const std::string& name, SERVICE_STATUS* status) override;
        LONG StartService(const std::string& name) override;
        LONG StopService(const std::string& name, SERVICE_STATUS* status) override;
        LONG DeleteService(const std::string& name) override;

      private:
        SimMachine& machine_;
    };
    class IpFacade final : public IpHelper {
      public:
        explicit IpFacade(SimMachine& machine) : machine_(machine) {}
        BOOL GetAdaptersInfo(std::vector<IpAdapterInfo>* adapters) override;
        BOOL GetInterfaceInfo(std::vector<IpInterfaceInfo>* interfaces) override;

      private:
        SimMachine& machine_;
    };
    class DeviceFacade final : public DeviceRestart {
      public:
        explicit DeviceFacade(SimMachine& machine) : machine_(machine) {}
        BOOL ListPresentNetDevices(std::vector<NetDeviceInfo>* devices) override;
        BOOL RestartDevice(const std::string& instanceId) override;

      private:
        SimMachine& machine_;
    };

    class AuthFacade final : public AuthenticatorHost {
      public:
        explicit AuthFacade(SimMachine& machine) : machine_(machine) {}
        std::vector<MacAddress> PresentAdapters() override;
        std::optional<AdapterView> Adapter(const MacAddress& mac) override;
        void InstallKeys(const MacAddress& mac, const std::vector<BYTE>& ssid) override;
        void DropKeys(const MacAddress& mac) override;
        std::uint64_t NowMs() override { return machine_.NowMs(); }
        std::optional<std::uint64_t> NextEventMs() override { return machine_.NextEventMs(); }

      private:
        SimDriver* DriverLocked(const MacAddress& mac);
        SimMachine& machine_;
    };

    struct OpenHandle {
        std::size_t adapter;
        std::uint32_t generation;
        std::string name;
    };

    explicit SimMachine(MachineDescription desc);
    bool Build(const SimMachineOptions& options, std::string* error);
    bool WriteDriverFiles(std::string* error);
    // With mutex_ held: machine time, catching up first.
    std::uint64_t SyncLocked();
    bool ApplyLocked(const TimelineAction& action, std::uint64_t nowMs, std::string* error);
    SimEnvironment EnvironmentLocked(std::uint64_t nowMs) {
        return SimEnvironment{networks_, nowMs};
    }
    std::string InstanceIdLocked(std::size_t adapter) const;

    MachineDescription desc_;
    int family_ = 0;
    std::mutex mutex_;
    std::uint64_t startMs_ = 0;
    std::uint64_t lastMs_ = 0;
    std::vector<std::unique_ptr<SimDriver>> drivers_;
    std::vector<bool> ipRegistered_;
    std::vector<NetworkDesc> networks_;
    SimServices services_;
    std::size_t nextTimeline_ = 0;
    std::map<std::uint64_t, OpenHandle> handles_;
    std::uint64_t nextHandle_ = 1;
    RequestCapture capture_;
    bool installed_ = false;
    ServiceFacade serviceFacade_{*this};
    IpFacade ipFacade_{*this};
    DeviceFacade deviceFacade_{*this};
    AuthFacade authFacade_{*this};
    Authenticator authenticator_{authFacade_};
    bool transportRegistered_ = false;
};

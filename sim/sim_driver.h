// The frame of one simulated driver: its device, its state as the program configured it, the
// association it derives from the networks in range, scans, counters, fault injection, and the
// standard NDIS requests answered from the driver's side. The model emulator it owns sees every
// request first.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ndis_endpoint.h"
#include "sim/driver_emulator.h"
#include "sim/machine_description.h"

// What the driver knows at the moment of a request: the networks in range and the time.
struct SimEnvironment {
    const std::vector<NetworkDesc>& networks;
    std::uint64_t nowMs;  // machine time, from the start of the run
};

// The driver's configuration and link state; model emulators read and change it.
struct DriverState {
    bool radioOn = true;
    bool configured = false;  // an SSID was set (or loaded); the driver then tries to join
    std::vector<BYTE> desiredSsid;
    DWORD infrastructureMode = 1;
    DWORD authMode = 0;
    DWORD encryption = 1;  // disabled
    std::array<std::vector<BYTE>, 4> wepKeys;
    int transmitKey = 0;
    DWORD beaconPeriod = 100;
    DWORD atimWindow = 0;
    DWORD dsConfigKhz = 2437000;  // channel of a cell this driver starts
    Band cellBand = Band::kG;     // band of such a cell on 2.4 GHz (5 GHz cells are 802.11a)
    DWORD powerMode = 0;
    DWORD fragmentationThreshold = 2346;
    DWORD rtsThreshold = 2347;

    // WPA keys the authenticator handed over after a successful authentication, for the network
    // of that SSID. A driver configured for WPA or WPA-PSK joins only with them; they are dropped
    // when authentication stops, the device goes away or the configuration changes.
    bool keysInstalled = false;
    std::vector<BYTE> keySsid;

    bool associated = false;
    bool ownCell = false;  // an ad hoc cell this driver started
    NetworkDesc bss;       // the network joined (a copy refreshed from the environment)

    std::uint64_t txFrames = 0;
    std::uint64_t rxFrames = 0;
    DWORD txErrors = 0;
    DWORD rxErrors = 0;

    std::vector<NetworkDesc> scanResults;  // what the last completed scan saw
};

class SimDriver {
  public:
    SimDriver(AdapterDesc desc, std::string deviceName, std::string registryKey,
              std::unique_ptr<DriverEmulator> emulator);

    const AdapterDesc& desc() const { return desc_; }
    const std::string& deviceName() const { return deviceName_; }
    // The driver key below HKEY_LOCAL_MACHINE (where its parameters are).
    const std::string& registryKey() const { return registryKey_; }
    bool present() const { return present_; }
    // Whether the simulator has a driver for the model (PT-560 and PT-870 have none: no device).
    bool hasDriver() const { return emulator_ != nullptr; }
    // Changes whenever the device goes away (unplug, restart): open handles become stale.
    std::uint32_t generation() const { return generation_; }
    // Changes whenever the driver is configured anew (a configuration request, a load).
    std::uint32_t configuration() const { return configuration_; }
    DriverState& state() { return state_; }
    const DriverState& state() const { return state_; }
    const SimEnvironment& environment() const { return *env_; }

    // Loads the driver: state to defaults, parameters from the registry, a first scan.
    void Load(const SimEnvironment& env);
    void Unplug();
    void Plug(const SimEnvironment& env);
    void Restart(const SimEnvironment& env);

    NdisRequestResult Request(const SimEnvironment& env, bool query, DWORD oid, BYTE* buffer,
                              DWORD length);
    // The next count requests for oid fail.
    void FailOid(DWORD oid, DWORD count);

    // Time: counters grow with the traffic while associated up to nowMs; a scan that is due
    // completes; the association follows the configuration and the networks in range.
    void AdvanceCounters(std::uint64_t nowMs);
    std::optional<std::uint64_t> scanDueMs() const { return scanDueMs_; }
    void CompleteScan(const SimEnvironment& env);
    void UpdateAssociation(const SimEnvironment& env);
    void SetTraffic(std::uint64_t txBps, std::uint64_t rxBps);

    // Whether this driver's configuration can join net (SSID, mode and security).
    bool CanJoin(const NetworkDesc& net) const;
    // Whether the radio receives net at all (the model may limit its channels).
    bool Hears(const NetworkDesc& net) const;
    // Keys from the authenticator (see DriverState::keysInstalled); the association follows at the
    // next update.
    void InstallKeys(const std::vector<BYTE>& ssid);
    void DropKeys();
    // Drops the link; the driver re-evaluates it at the next update.
    void DropAssociation() { state_.associated = false; }
    // After the configuration changed: leaves the network and looks for one to join at once.
    void ConfigurationChanged();

    // The standard responder, for emulators that extend a standard request.
    NdisRequestResult StandardRequest(bool query, DWORD oid, BYTE* buffer, DWORD length);

    // Answer helpers: copy data into a query buffer, or report the needed length.
    static NdisRequestResult Answer(BYTE* buffer, DWORD length, const std::vector<BYTE>& data);
    static NdisRequestResult AnswerU32(BYTE* buffer, DWORD length, DWORD value);
    static NdisRequestResult Status(DWORD status, DWORD written = 0, DWORD needed = 0);

    // NDIS_WLAN_BSSID_EX (extended) or NDIS_WLAN_BSSID list of networks, with its item count.
    static std::vector<BYTE> BuildBssidList(const std::vector<NetworkDesc>& networks,
                                            bool extended);
    // The information elements of a network as its beacons carry them (after the fixed fields).
    static std::vector<BYTE> BuildIEs(const NetworkDesc& net);

  private:
    NdisRequestResult QueryStandard(DWORD oid, BYTE* buffer, DWORD length);
    NdisRequestResult SetStandard(DWORD oid, const BYTE* buffer, DWORD length);
    std::vector<BYTE> AssociationInformation() const;

    AdapterDesc desc_;
    std::string deviceName_;
    std::string registryKey_;
    std::unique_ptr<DriverEmulator> emulator_;
    bool present_ = false;
    std::uint32_t generation_ = 1;
    std::uint32_t configuration_ = 1;
    DriverState state_;
    const SimEnvironment* env_ = nullptr;  // valid during Load and Request only
    std::optional<std::uint64_t> scanDueMs_;
    std::uint64_t countersAtMs_ = 0;
    std::uint64_t txBps_ = 0;
    std::uint64_t rxBps_ = 0;
    std::uint64_t txBitMs_ = 0;  // bit-milliseconds not yet a whole frame
    std::uint64_t rxBitMs_ = 0;
    std::map<DWORD, DWORD> failures_;  // oid -> requests left to fail
};

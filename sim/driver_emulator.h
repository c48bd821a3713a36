// A model's driver emulator: the part of a simulated driver that differs per adapter model (vendor
// requests, model registry parameters, model-specific answers to standard requests). The driver
// frame (SimDriver) owns one and asks it first for every request.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ndis_endpoint.h"

class SimDriver;
struct NetworkDesc;

class DriverEmulator {
  public:
    virtual ~DriverEmulator() = default;

    // Reads the model's parameters from the driver's registry key. Called whenever the driver
    // loads (machine start, plug, device restart), after the frame reset its state to defaults.
    virtual void LoadParameters(SimDriver& driver) { (void)driver; }

    // Answers a request the model handles itself; nullopt leaves it to the standard responder.
    virtual std::optional<NdisRequestResult> Request(SimDriver& driver, bool query, DWORD oid,
                                                     BYTE* buffer, DWORD length) = 0;

    // Whether the radio receives net at all (a model may only tune to the channels its regulatory
    // domain allows). Scans list only such networks, and only they can be joined.
    virtual bool Hears(const SimDriver& driver, const NetworkDesc& net) const {
        (void)driver;
        (void)net;
        return true;
    }
    // Whether the model's own settings (beyond SSID, mode and security) let the driver join net.
    virtual bool MayJoin(const SimDriver& driver, const NetworkDesc& net) const {
        (void)driver;
        (void)net;
        return true;
    }
};

using DriverEmulatorFactory = std::function<std::unique_ptr<DriverEmulator>()>;

// The emulator for a model name ("WlanIOC", case-insensitive): a registered one, else its row's in
// the emulator table (sim/emulator_table.h), else the generic 802.11 one. Rows without a driver
// (PT-560, PT-870) give nullptr.
std::unique_ptr<DriverEmulator> CreateDriverEmulator(std::string_view model);

// Adds or replaces the emulator of a model (model emulators register here; tests may too).
void RegisterDriverEmulator(std::string model, DriverEmulatorFactory factory);

/*
 * Reads the generic driver's optional settings from its registry key into the driver state and
 * answers none of the requests itself. Values that are missing or out of range leave the state as
 * it was.
 */
#include "sim/generic_emulator.h"

#include "sim/machine_registry.h"
#include "sim/ndis_oids.h"
#include "sim/sim_driver.h"

void GenericEmulator::LoadParameters(SimDriver& driver) {
    DriverState& state = driver.state();
    const std::string& key = driver.registryKey();
    if (auto mode = ReadRegistryNumber(key, "InfrastructureMode");
        mode && *mode <= ndis::kAutoUnknown) {
        state.infrastructureMode = *mode;
    }
    if (auto channel = ReadRegistryNumber(key, "Channel")) {
        // A channel that the G-band conversion maps to zero is dropped, and the state keeps its
        // earlier frequency.
        if (DWORD kHz = ChannelToFrequencyKhz(static_cast<int>(*channel), Band::kG)) {
            state.dsConfigKhz = kHz;
        }
    }
    // SSIDs longer than 32 bytes are ignored; an accepted SSID marks the driver as configured.
    if (auto ssid = ReadRegistryText(key, "SSID"); ssid && ssid->size() <= 32) {
        state.desiredSsid.assign(ssid->begin(), ssid->end());
        state.configured = true;
    }
}

// Returns nullopt for every OID because this emulator adds no requests of its own.
std::optional<NdisRequestResult> GenericEmulator::Request(SimDriver&, bool, DWORD, BYTE*, DWORD) {
    return std::nullopt;
}

// The generic 802.11 driver: standard requests only. It reads "SSID" (text), "InfrastructureMode"
// and "Channel" (numbers, also as decimal text) from its driver key when it loads; a stored SSID
// makes it join at once, as drivers that keep their configuration in the registry do.
#pragma once

#include "sim/driver_emulator.h"

class GenericEmulator final : public DriverEmulator {
  public:
    void LoadParameters(SimDriver& driver) override;
    std::optional<NdisRequestResult> Request(SimDriver& driver, bool query, DWORD oid, BYTE* buffer,
                                             DWORD length) override;
};

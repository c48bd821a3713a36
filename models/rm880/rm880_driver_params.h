// The RM-880 driver's start-up parameters: each radio value also goes into its parameter-defaults
// key when that exists, and WEP keys are kept as binary values with the "KeyInfo" mask (bit i: key
// i present; bit i + 8: key i is 13 bytes long).
#pragma once

#include <functional>
#include <vector>

#include "config/nic_profile.h"
#include "models/driver_parameters.h"

class CRegistry;

struct RM880ParamContext {
    std::function<BOOL(BYTE)> isValidChannel;
    BOOL bAnySSID = FALSE;  // the profile's SSID is the adapter's any-SSID
};

struct RM880ParamWrites {
    std::vector<DriverParamWrite> defaults;
    std::vector<DriverParamWrite> parameters;
};

RM880ParamWrites RM880DriverParamWrites(const CNICProfile& profile,
                                        const RM880ParamContext& context);

// The "KeyInfo" mask of a profile's keys 0-3 (0 when no WEP is written).
DWORD RM880KeyInfo(const CNICProfile& profile);

// Reads the parameters of the registry's current key into profile (missing values leave fields).
void ReadRM880DriverParams(CRegistry& registry, CNICProfile& profile);

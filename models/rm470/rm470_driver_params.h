// The RM-470 driver's start-up parameters: TI-style names, with values equal to the driver's own
// defaults deleted, and a WEP block of "WepReq", "DefaultKeyId", "EsarHpsSap" (the pass phrase)
// and "DefaultKeys" (the four keys' hex digits, random filler for absent keys).
#pragma once

#include <vector>

#include "config/nic_profile.h"
#include "models/driver_parameters.h"

class CRegistry;

std::vector<DriverParamWrite> RM470DriverParamWrites(const CNICProfile& profile, BOOL bAnySSID);

// Reads the parameters of the registry's current key into profile; reading stops at the first WEP
// value the profile cannot take.
void ReadRM470DriverParams(CRegistry& registry, CNICProfile& profile);

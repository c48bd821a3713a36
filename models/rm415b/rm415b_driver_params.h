// The RM-415B driver's start-up parameters: the underscore-named values of its driver key, written
// from a profile and read back into one. The model writes no parameter defaults.
#pragma once

#include <vector>

#include "config/nic_profile.h"
#include "models/driver_parameters.h"

class CRegistry;

// The parameters of a profile, in the order the driver key receives them. The WEP values are
// written only when the profile uses privacy and has keys.
std::vector<DriverParamWrite> RM415BDriverParamWrites(const CNICProfile& profile);

// Reads the parameters of the registry's current key into profile; a missing value leaves its
// field as it was, and reading stops at the first WEP value the profile cannot take.
void ReadRM415BDriverParams(CRegistry& registry, CNICProfile& profile);

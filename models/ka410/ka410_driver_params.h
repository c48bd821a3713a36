// The KA-410 driver's parameters: which profile field each lower-case Atheros name carries and how
// its value maps, both ways. The table drives SaveProfileToDriver and LoadCurrentProfile.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "config/nic_profile.h"
#include "models/driver_parameters.h"

class CRegistry;

// What the mappings need to know about the adapter.
struct KA410ParamContext {
    std::function<BOOL(BYTE)> isValidChannel;  // the channel is in the adapter's list
    std::string strCardId;                     // keys are enciphered with it
    BOOL bAnySSID = FALSE;                     // the profile's SSID stands for any network
};

struct KA410DriverParam {
    const char* name;
    DriverParamWrite (*write)(const char* name, const CNICProfile&, const KA410ParamContext&);
    // Maps a value present in the driver key into the profile; null for values not read back.
    void (*read)(CRegistry&, const char* name, CNICProfile&);
    bool hasDefault;  // also written as the Ndi\Params default
};

// The parameters in the order they are written.
extern const KA410DriverParam kKA410DriverParams[];
extern const std::size_t kKA410DriverParamCount;

// The writes for a profile (parameters and defaults), in table order.
std::vector<DriverParamWrite> KA410DriverParamWrites(const CNICProfile& profile,
                                                     const KA410ParamContext& context);
std::vector<DriverParamWrite> KA410DriverDefaultWrites(const CNICProfile& profile,
                                                       const KA410ParamContext& context);
// Reads the parameters present in the registry's current key into the profile; a missing value
// leaves its field alone. Preamble starts at 2 (the driver's default of a long-or-short preamble).
void ReadKA410DriverParams(CRegistry& registry, CNICProfile& profile);

// The key length in bytes of a profile's WEP key (0 when it is not defined), and its enciphered
// registry text ("" when it is not defined).
DWORD KA410KeyLength(const CNICProfile& profile, int index);
std::vector<BYTE> KA410KeyBytes(const CNICProfile& profile, int index);

// Driver parameters of the TI-family drivers: the PT-510's names and codings, the serial family's,
// and the key-parameter block both share ("WepReq", "DefaultKeyId", "PASSPHRASE", "DefaultKeys",
// "IsAlpha", "AuthentAlg"). Tables drive SaveProfileToDriver and LoadCurrentProfile.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "config/nic_profile.h"
#include "models/driver_parameters.h"

class CRegistry;

// The two codings of "AuthentAlg": the PT-510's (0 open, 1 shared, automatic not written) and the
// serial family's (1 open, 2 shared, 65535 automatic).
enum class TIAuthCoding { kPT510, kSerial };

// Characters of one key quarter per key size in bits (40 → 10, 104 → 26).
inline constexpr int kTIKeyDigitsPerBit = 4;

// What the writers need to know about the adapter.
struct TIParamContext {
    BOOL bAnySSID = FALSE;  // the profile's SSID stands for any network
};

// The writes of a profile, defaults and parameters, in the order the drivers' tables have them.
std::vector<DriverParamWrite> PT510DriverDefaultWrites(const CNICProfile& profile,
                                                       const TIParamContext& context);
std::vector<DriverParamWrite> PT510DriverParamWrites(const CNICProfile& profile,
                                                     const TIParamContext& context);
std::vector<DriverParamWrite> RMSerialDriverDefaultWrites(const CNICProfile& profile,
                                                          const TIParamContext& context);
std::vector<DriverParamWrite> RMSerialDriverParamWrites(const CNICProfile& profile,
                                                        const TIParamContext& context);

// Reads the parameters present in the registry's current key into the profile; a missing value
// leaves its field alone.
void ReadPT510DriverParams(CRegistry& registry, CNICProfile& profile);
void ReadRMSerialDriverParams(CRegistry& registry, CNICProfile& profile);

// One model's driver-key coding: its writers and its reader.
struct TIDriverParamCoding {
    std::vector<DriverParamWrite> (*defaultWrites)(const CNICProfile&, const TIParamContext&);
    std::vector<DriverParamWrite> (*paramWrites)(const CNICProfile&, const TIParamContext&);
    void (*read)(CRegistry&, CNICProfile&);
};
inline constexpr TIDriverParamCoding kPT510ParamCoding{
    &PT510DriverDefaultWrites, &PT510DriverParamWrites, &ReadPT510DriverParams};
inline constexpr TIDriverParamCoding kRMSerialParamCoding{
    &RMSerialDriverDefaultWrites, &RMSerialDriverParamWrites, &ReadRMSerialDriverParams};

// The key-parameter block: the deletions every profile writes, then (WEP profiles with keys only)
// the key parameters. Absent keys are filled with random characters that never read back as a key.
std::vector<DriverParamWrite> TIKeyParamWrites(const CNICProfile& profile, TIAuthCoding coding);
// Reads the key parameters; stops at the first inconsistent value.
void ReadTIKeyParams(CRegistry& registry, CNICProfile& profile, TIAuthCoding coding);

// "AuthentAlg" of a profile authentication mode (0 open, 1 shared, 2 automatic); nullopt when the
// coding writes nothing for it.
std::optional<DWORD> TIAuthentAlgOfMode(int mode, TIAuthCoding coding);

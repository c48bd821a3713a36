/*
 * Maps a CNICProfile to and from the KA-410 driver's registry parameters through one constant
 * table. Each entry pairs a value name with a writer and, optionally, a reader. Writers combine
 * profile fields with a KA410ParamContext into DriverParamWrite values: a string, a number, a
 * Delete or a Skip. Readers run only for names present in the key and update the profile in place.
 * Table order matters, because bssType is read before the ad hoc band and channel readers, which
 * test the mode it sets.
 */
#include "models/ka410/ka410_driver_params.h"

#include "adapter/radio_conversions.h"
#include "config/registry.h"
#include "models/ka410/ka410_card_key.h"
#include "models/ka410/ka410_tables.h"
#include "platform/trace.h"

namespace {

using W = DriverParamWrite;
using Ctx = KA410ParamContext;

// Any mode other than infrastructure counts as ad hoc, so every writer and reader that checks this
// treats an unknown mode value like ad hoc.
bool IsAdHoc(const CNICProfile& p) {
    return p.m_nNetworkMode != kNetworkModeInfrastructure;
}

bool IsWPA(const CNICProfile& p) {
    return p.IsWPAEnabled() != FALSE;
}

// Writers.

W WriteName(const char* n, const CNICProfile& p, const Ctx&) {
    return W::String(n, p.m_strProfileName);
}
// With bAnySSID set, the profile's own SSID is replaced by an empty string.
W WriteSSID(const char* n, const CNICProfile& p, const Ctx& c) {
    return W::String(n, c.bAnySSID ? std::string() : p.m_strSSID);
}
W WriteBssType(const char* n, const CNICProfile& p, const Ctx&) {
    return W::Int(n, IsAdHoc(p) ? 2 : 1);
}
W WriteNetBand(const char* n, const CNICProfile& p, const Ctx&) {
    return W::Int(n, DesiredToNetBand(static_cast<DWORD>(p.m_nNetworkTypesDesired)));
}
W WriteAdHocBand(const char* n, const CNICProfile& p, const Ctx&) {
    const int type = p.m_nStartAdhocNetworkType;
    // Only these four types are known. Type 0 passes without a warning but still goes to
    // AdHocBandCode like an unknown type.
    const bool known =
        type == static_cast<int>(kNetType11b) || type == static_cast<int>(kNetType11g) ||
        type == static_cast<int>(kNetType11a) || type == static_cast<int>(kNetType11aTurbo);
    // An unset or unknown type starts the cell in 802.11b, the band every adapter has.
    if (!known && type != 0)
        Trace("warning: invalid m_StartAdhocNetworkType\n");
    return W::Int(n, AdHocBandCode(type));
}
W WriteAdHocChannel(const char* n, const CNICProfile& p, const Ctx& c) {
    // In infrastructure mode the entry is a Delete write rather than a number.
    if (!IsAdHoc(p))
        return W::Delete(n);
    DWORD mhz = 0;
    // The kHz result is divided by 1000 to give MHz. An empty validity callback, or a channel the
    // adapter does not list, writes 0.
    if (c.isValidChannel && c.isValidChannel(p.m_ucChannel))
        mhz = KA410ChannelToKHz(p.m_ucChannel, p.m_nStartAdhocNetworkType) / 1000;
    return W::Int(n, mhz);
}
W WriteSleepMode(const char* n, const CNICProfile& p, const Ctx&) {
    return W::Int(n, SleepModeOfPowerMode(p.m_nPowerMode));
}
W WriteFrag(const char* n, const CNICProfile& p, const Ctx&) {
    return W::Int(n, static_cast<DWORD>(p.m_nFragmentThreshold));
}
W WriteRTS(const char* n, const CNICProfile& p, const Ctx&) {
    return W::Int(n, static_cast<DWORD>(p.m_nRTSThreshold));
}
// Preamble 0 writes 0, and 1 or 2 both write 1. Any larger value gives a Skip write instead of a
// number.
W WritePreamble(const char* n, const CNICProfile& p, const Ctx&) {
    if (p.m_ucPreamble == 0)
        return W::Int(n, 0);
    if (p.m_ucPreamble <= 2)
        return W::Int(n, 1);
    return W::Skip(n);
}
W WriteTpc(const char* n, const CNICProfile& p, const Ctx&) {
    return W::Int(n, TxPowerLevel(p.m_ucTXPower));
}
W WriteOutDoor(const char* n, const CNICProfile& p, const Ctx&) {
    // An outdoor setting of -1 becomes a Delete write; any other setting is written cast to DWORD.
    if (p.m_nOutDoorEnable == -1)
        return W::Delete(n);
    return W::Int(n, static_cast<DWORD>(p.m_nOutDoorEnable));
}
W WritePrivacy(const char* n, const CNICProfile& p, const Ctx&) {
    // The || binds tighter than ?:, so this writes 1 when either privacy or WPA is on.
    return W::Int(n, p.m_bUsePrivacy || IsWPA(p) ? 1 : 0);
}
template <int I>
W WriteKey(const char* n, const CNICProfile& p, const Ctx& c) {
    // Index 4 is the unique key. An undefined or oversized key gives no bytes, and enciphering no
    // bytes gives an empty text.
    const std::vector<BYTE> key = KA410KeyBytes(p, I);
    return W::String(n, EncipherKA410KeyHex(key, c.strCardId));
}
template <int I>
W WriteKeyLength(const char* n, const CNICProfile& p, const Ctx&) {
    return W::Int(n, KA410KeyLength(p, I));
}
W WriteDefaultKey(const char* n, const CNICProfile& p, const Ctx&) {
    const int index = p.GetDefaultKeyIndex();
    // A negative default key index is written as 0.
    return W::Int(n, index < 0 ? 0 : static_cast<DWORD>(index));
}
W WriteWPAEnabled(const char* n, const CNICProfile& p, const Ctx&) {
    return W::Int(n, IsWPA(p) ? 1 : 0);
}
W WriteAuthType(const char* n, const CNICProfile& p, const Ctx&) {
    // A non-WPA profile writes 0. A WPA profile writes 5 for a pre-shared key and 4 for any other
    // key method.
    if (!IsWPA(p))
        return W::Int(n, 0);
    return W::Int(n, p.GetKeyMethod() == kKeyMethodPSK ? 5 : 4);
}
W WriteEncryption(const char* n, const CNICProfile& p, const Ctx&) {
    // A WPA profile counts as private like "privacyInvoked" says, so the driver starts enciphered.
    if (!p.m_bUsePrivacy && !IsWPA(p))
        return W::Int(n, 0);
    // Privacy without WPA writes 1.
    if (!IsWPA(p))
        return W::Int(n, 1);
    // The driver reads this in its record's cipher coding, so a TKIP profile must not start it on
    // AES; an encryption without a code keeps the AES default.
    const DWORD code = KA410CipherCode(p.GetEncryptionStatus());
    return W::Int(n, code != 0 ? code : 3);
}

// Readers (called only for values present).

DWORD Number(CRegistry& r, const char* n) {
    DWORD value = 0;
    // The result of ReadDriverInt is ignored. A value that fails to read yields 0, which each
    // caller maps like a stored 0.
    ReadDriverInt(r, n, value);
    return value;
}
void ReadName(CRegistry& r, const char* n, CNICProfile& p) {
    ReadDriverString(r, n, p.m_strProfileName);
}
void ReadSSID(CRegistry& r, const char* n, CNICProfile& p) {
    ReadDriverString(r, n, p.m_strSSID);
}
void ReadBssType(CRegistry& r, const char* n, CNICProfile& p) {
    // Only 2 selects ad hoc; any other number, including 0 from a failed read, selects
    // infrastructure.
    p.m_nNetworkMode = Number(r, n) == 2 ? kNetworkModeAdHoc : kNetworkModeInfrastructure;
}
void ReadNetBand(CRegistry& r, const char* n, CNICProfile& p) {
    p.m_nNetworkTypesDesired = static_cast<int>(NetBandToDesired(Number(r, n)));
}
void ReadAdHocBand(CRegistry& r, const char* n, CNICProfile& p) {
    // This runs after bssType in table order, so it sees the mode from the registry. In
    // infrastructure the ad hoc type is left untouched. A band that maps to type 0 is traced and
    // ignored.
    if (!IsAdHoc(p))
        return;
    const int type = AdHocTypeOfBand(Number(r, n));
    if (type == 0) {
        Trace("warning: invalid m_StartAdhocNetworkType\n");
        return;
    }
    p.m_nStartAdhocNetworkType = type;
}
void ReadAdHocChannel(CRegistry& r, const char* n, CNICProfile& p) {
    const DWORD mhz = Number(r, n);
    if (!IsAdHoc(p) || mhz == 0)
        return;
    // The stored MHz is scaled to kHz. A value of 0 MHz, or a frequency that maps to no channel,
    // keeps the profile's channel.
    const BYTE channel = ChannelFromFrequency(mhz * 1000);
    if (channel != 0)
        p.m_ucChannel = channel;
}
void ReadSleepMode(CRegistry& r, const char* n, CNICProfile& p) {
    p.m_nPowerMode = PowerModeOfSleepMode(Number(r, n));
}
void ReadFrag(CRegistry& r, const char* n, CNICProfile& p) {
    p.m_nFragmentThreshold = static_cast<int>(Number(r, n));
}
void ReadRTS(CRegistry& r, const char* n, CNICProfile& p) {
    p.m_nRTSThreshold = static_cast<int>(Number(r, n));
}
void ReadPreamble(CRegistry& r, const char* n, CNICProfile& p) {
    // Starting at 1 keeps a failed read from looking like 0. Only an explicit 0 is copied; any
    // other value keeps the 2 that ReadKA410DriverParams set.
    DWORD value = 1;
    if (ReadDriverInt(r, n, value) && value == 0)
        p.m_ucPreamble = 0;
}
void ReadTpc(CRegistry& r, const char* n, CNICProfile& p) {
    const int power = TxPowerOfLevel(Number(r, n));
    // A negative result means the level has no transmit power, and the profile's power is kept.
    if (power >= 0)
        p.m_ucTXPower = static_cast<UCHAR>(power);
}
void ReadOutDoor(CRegistry& r, const char* n, CNICProfile& p) {
    p.m_nOutDoorEnable = static_cast<int>(Number(r, n));
}
void ReadPrivacy(CRegistry& r, const char* n, CNICProfile& p) {
    p.m_bUsePrivacy = Number(r, n) != 0 ? TRUE : FALSE;
}

}  // namespace

// Entries with a null reader (the keys, key lengths, default key, wpaEnabled, authType and
// EncryptionAlg) are written but never read back. Only sleepMode, shortPreamble and tpc are
// flagged for defaults.
constexpr KA410DriverParam kKA410DriverParams[] = {
    {"ConfigurationName", WriteName, ReadName, false},
    {"ssid", WriteSSID, ReadSSID, false},
    {"bssType", WriteBssType, ReadBssType, false},
    {"NetBand", WriteNetBand, ReadNetBand, false},
    {"AdHocBand", WriteAdHocBand, ReadAdHocBand, false},
    {"AdHocChannel", WriteAdHocChannel, ReadAdHocChannel, false},
    {"sleepMode", WriteSleepMode, ReadSleepMode, true},
    {"FragThreshold", WriteFrag, ReadFrag, false},
    {"RTSThreshold", WriteRTS, ReadRTS, false},
    {"shortPreamble", WritePreamble, ReadPreamble, true},
    {"tpc", WriteTpc, ReadTpc, true},
    {"OutDoorEnable", WriteOutDoor, ReadOutDoor, false},
    {"privacyInvoked", WritePrivacy, ReadPrivacy, false},
    {"key0", WriteKey<0>, nullptr, false},
    {"key1", WriteKey<1>, nullptr, false},
    {"key2", WriteKey<2>, nullptr, false},
    {"key3", WriteKey<3>, nullptr, false},
    {"uniqKey", WriteKey<4>, nullptr, false},
    {"keyLength0", WriteKeyLength<0>, nullptr, false},
    {"keyLength1", WriteKeyLength<1>, nullptr, false},
    {"keyLength2", WriteKeyLength<2>, nullptr, false},
    {"keyLength3", WriteKeyLength<3>, nullptr, false},
    {"uniqKeyLength", WriteKeyLength<4>, nullptr, false},
    {"defaultKey", WriteDefaultKey, nullptr, false},
    {"wpaEnabled", WriteWPAEnabled, nullptr, false},
    {"authType", WriteAuthType, nullptr, false},
    {"EncryptionAlg", WriteEncryption, nullptr, false},
};
constexpr std::size_t kKA410DriverParamCount = std::size(kKA410DriverParams);

DWORD KA410KeyLength(const CNICProfile& profile, int index) {
    // An undefined slot reports length 0, which KA410KeyBytes turns into an empty vector.
    if (!profile.IsKeyDefined(index))
        return 0;
    return profile.GetKeyRecord(index).Key.KeyLength;
}

std::vector<BYTE> KA410KeyBytes(const CNICProfile& profile, int index) {
    const DWORD length = KA410KeyLength(profile, index);
    const auto& material = profile.GetKeyRecord(index).Key.KeyMaterial;
    // A length larger than the key material array would read past its end, so such a key yields no
    // bytes rather than a cut copy.
    if (length > sizeof material)
        return {};
    return std::vector<BYTE>(material, material + length);
}

std::vector<DriverParamWrite> KA410DriverParamWrites(const CNICProfile& profile,
                                                     const KA410ParamContext& context) {
    std::vector<DriverParamWrite> writes;
    writes.reserve(kKA410DriverParamCount);
    for (const auto& param : kKA410DriverParams)
        writes.push_back(param.write(param.name, profile, context));
    return writes;
}

std::vector<DriverParamWrite> KA410DriverDefaultWrites(const CNICProfile& profile,
                                                       const KA410ParamContext& context) {
    std::vector<DriverParamWrite> writes;
    for (const auto& param : kKA410DriverParams) {
        // The defaults reuse the same writers, so each default matches the profile being written.
        if (param.hasDefault)
            writes.push_back(param.write(param.name, profile, context));
    }
    return writes;
}

void ReadKA410DriverParams(CRegistry& registry, CNICProfile& profile) {
    // This is set before the loop because ReadPreamble only ever stores 0. A missing or nonzero
    // shortPreamble therefore leaves 2.
    profile.m_ucPreamble = 2;
    for (const auto& param : kKA410DriverParams) {
        // Entries without a reader, and names missing from the key, are skipped; those profile
        // fields keep what the caller passed in.
        if (param.read != nullptr && registry.ValueExists(param.name))
            param.read(registry, param.name, profile);
    }
}

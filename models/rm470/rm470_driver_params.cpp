/*
 * Turns a profile into the RM-470 driver's registry writes, and reads those values back into a
 * profile. Each value is either written or queued for deletion, and deletion stands for the
 * driver's own default. The five WEP names are always queued for deletion first; AppendWEP adds
 * WEP writes after them only for a profile with privacy and a key. Reading reverses the codings:
 * power 2/3, channel 1-14, preamble, WepReq 2 or 6, and key text whose length must equal the key
 * bits.
 */
#include "models/rm470/rm470_driver_params.h"

#include <string>

#include "config/registry.h"
#include "config/text_helpers.h"

namespace {

using W = DriverParamWrite;

constexpr int kWEPKeys = 4;
// A fragmentation or RTS threshold equal to this value is deleted rather than written.
constexpr int kDriverDefaultThreshold = 2432;
constexpr DWORD kWepReq40 = 2;
constexpr DWORD kWepReq104 = 6;

// Profile power mode 1 becomes 2, 2 becomes 3, and anything else 1. The reader maps 2 and 3 back
// and everything else to 0.
DWORD PowerParam(int mode) {
    if (mode == 1)
        return 2;
    if (mode == 2)
        return 3;
    return 1;
}

// A present key as hex digits (a key typed as characters becomes two digits per character).
std::string KeyHex(const CNICProfile& p, int index) {
    BOOL ascii = FALSE;
    std::string text;
    p.GetKeyString(index, &ascii, text);
    if (ascii)
        BytesToHex(text);
    return text;
}

void AppendWEP(const CNICProfile& p, std::vector<W>& writes) {
    const int index = p.GetDefaultKeyIndex();
    // Key slots are stored 1-based, and a negative index is stored as 1.
    writes.push_back(W::Int("DefaultKeyId", static_cast<DWORD>((index < 0 ? 0 : index) + 1)));
    std::string passPhrase;
    int bits = 0;
    // A non-empty pass phrase replaces the keys, and its own bit count decides WepReq.
    const bool fromPassPhrase = p.GetPassPhrase(passPhrase, &bits) && !passPhrase.empty();
    if (fromPassPhrase) {
        writes.push_back(W::String("EsarHpsSap", passPhrase));
    } else {
        std::string keys[kWEPKeys];
        for (int i = 0; i < kWEPKeys; ++i) {
            if (!p.IsKeyDefined(i))
                continue;
            keys[i] = KeyHex(p, i);
            // bits follows the last defined key: 10 hex digits give 40 and 26 give 104.
            bits = static_cast<int>(keys[i].size()) * 4;
        }
        std::string all;
        for (std::string& key : keys)
            all += key.empty() ? RandomText(bits / 4) : key;
        writes.push_back(W::String("DefaultKeys", all));
    }
    // Any other key size writes WepReq 0, which the reader does not take as WEP.
    writes.push_back(W::Int("WepReq", bits == 40 ? kWepReq40 : bits == 104 ? kWepReq104 : 0));
    const int auth = p.GetAuthenticationMode();
    // Automatic authentication (2) writes no AuthentAlg, and the reader then falls back to 2.
    if (auth == 0 || auth == 1)
        writes.push_back(W::Int("AuthentAlg", static_cast<DWORD>(auth)));
}

}  // namespace

std::vector<DriverParamWrite> RM470DriverParamWrites(const CNICProfile& p, BOOL bAnySSID) {
    std::vector<W> writes;
    writes.push_back(p.m_strProfileName.empty() ? W::Delete("ProfileName")
                                                : W::String("ProfileName", p.m_strProfileName));
    // An SSID given as the any-SSID name is never stored.
    writes.push_back(p.m_strSSID.empty() || bAnySSID ? W::Delete("SSID")
                                                     : W::String("SSID", p.m_strSSID));
    const bool infrastructure = p.m_nNetworkMode == kNetworkModeInfrastructure;
    writes.push_back(W::Int("NetworkType", infrastructure ? 1 : 0));
    // The channel is kept only in ad hoc mode; infrastructure mode deletes it.
    writes.push_back(infrastructure ? W::Delete("DSChannel") : W::Int("DSChannel", p.m_ucChannel));
    writes.push_back(p.m_ucTXRate == 0 ? W::Delete("DataRate") : W::Int("DataRate", p.m_ucTXRate));
    writes.push_back(p.m_nPowerMode == 0 ? W::Delete("PSMode")
                                         : W::Int("PSMode", PowerParam(p.m_nPowerMode)));
    writes.push_back(p.m_nFragmentThreshold == kDriverDefaultThreshold
                         ? W::Delete("FragThresh")
                         : W::Int("FragThresh", static_cast<DWORD>(p.m_nFragmentThreshold)));
    writes.push_back(p.m_nRTSThreshold == kDriverDefaultThreshold
                         ? W::Delete("RTSThresh")
                         : W::Int("RTSThresh", static_cast<DWORD>(p.m_nRTSThreshold)));
    // Preamble 1 is deleted; any other preamble writes LongPreamble 1.
    writes.push_back(p.m_ucPreamble == 1 ? W::Delete("LongPreamble") : W::Int("LongPreamble", 1));
    for (const char* name : {"WepReq", "DefaultKeyId", "EsarHpsSap", "DefaultKeys", "AuthentAlg"})
        writes.push_back(W::Delete(name));
    if (p.m_bUsePrivacy && p.HasKey())
        AppendWEP(p, writes);
    return writes;
}

void ReadRM470DriverParams(CRegistry& registry, CNICProfile& p) {
    DWORD value = 0;
    ReadDriverString(registry, "ProfileName", p.m_strProfileName);
    ReadDriverString(registry, "SSID", p.m_strSSID);
    if (ReadDriverInt(registry, "NetworkType", value))
        p.m_nNetworkMode = value == 0 ? kNetworkModeAdHoc : kNetworkModeInfrastructure;
    if (ReadDriverInt(registry, "DSChannel", value))
        p.m_ucChannel = value >= 1 && value <= 14 ? static_cast<UCHAR>(value) : 0;
    if (ReadDriverInt(registry, "DataRate", value))
        p.m_ucTXRate = static_cast<UCHAR>(value);
    if (ReadDriverInt(registry, "PSMode", value))
        p.m_nPowerMode = value == 2 ? 1 : value == 3 ? 2 : 0;
    if (ReadDriverInt(registry, "FragThresh", value))
        p.m_nFragmentThreshold = static_cast<int>(value);
    if (ReadDriverInt(registry, "RTSThresh", value))
        p.m_nRTSThreshold = static_cast<int>(value);
    // An absent or zero LongPreamble reads as preamble 1.
    p.m_ucPreamble =
        !ReadDriverInt(registry, "LongPreamble", value) || value == 0 ? UCHAR{1} : UCHAR{0};

    // Each failed WEP check below returns early, leaving privacy, key index and authentication as
    // they were.
    if (!ReadDriverInt(registry, "WepReq", value))
        return;
    int bits = 0;
    if (value == kWepReq40)
        bits = 40;
    else if (value == kWepReq104)
        bits = 104;
    else
        return;
    DWORD keyId = 0;
    if (!ReadDriverInt(registry, "DefaultKeyId", keyId) || keyId < 1 || keyId > 4)
        return;
    std::string passPhrase;
    if (ReadDriverString(registry, "EsarHpsSap", passPhrase)) {
        if (passPhrase.empty() || !p.SetPassPhrase(passPhrase, bits))
            return;
        p.m_bUsePrivacy = TRUE;
    } else {
        std::string keys;
        if (!ReadDriverString(registry, "DefaultKeys", keys) ||
            keys.size() != static_cast<std::size_t>(bits))
            return;
        const std::size_t quarter = keys.size() / kWEPKeys;
        for (int i = 0; i < kWEPKeys; ++i) {
            const std::string key = keys.substr(i * quarter, quarter);
            // Each slot that holds hex text and is accepted by SetKey turns privacy on.
            if (IsHexText(key) && p.SetKey(i, FALSE, key))
                p.m_bUsePrivacy = TRUE;
        }
    }
    if (!p.m_bUsePrivacy)
        return;
    p.SetDefaultKeyIndex(static_cast<int>(keyId) - 1);
    // An absent AuthentAlg, or any value other than 0 or 1, gives mode 2.
    DWORD auth = 2;
    ReadDriverInt(registry, "AuthentAlg", auth);
    p.SetAuthenticationMode(auth == 0 ? 0 : auth == 1 ? 1 : 2);
}

/*
 * Translates between a profile and the RM-415B driver's start-up values. The writer builds the
 * ordered list that WriteDriverParams stores, adding the WEP keys, key index and authentication
 * only when privacy is on and a key exists; the reader maps each value found back into profile
 * fields, with keys stored as hex text on both sides.
 */
#include "models/rm415b/rm415b_driver_params.h"

#include <string>

#include "config/registry.h"
#include "config/text_helpers.h"
#include "models/rm415b/rm415b_records.h"
#include "platform/trace.h"

namespace {

using W = DriverParamWrite;

constexpr int kWEPKeys = 4;
constexpr DWORD kKeyLength40 = 5;

// A key's text as the driver keeps it: hex digits (a key typed as characters is turned into hex).
std::string KeyHex(const CNICProfile& profile, int index) {
    // An undefined slot yields an empty string, so all four WEP_KEY_n values are written even when
    // only some keys exist.
    if (!profile.IsKeyDefined(index))
        return {};
    BOOL ascii = FALSE;
    std::string text;
    profile.GetKeyString(index, &ascii, text);
    // A key typed as characters is converted in place to its hex text.
    if (ascii)
        BytesToHex(text);
    return text;
}

DWORD PowerParam(int mode) {
    // Only 1 and 2 pass; any other mode, such as -1 or 3, becomes 0.
    return mode == 1 || mode == 2 ? static_cast<DWORD>(mode) : 0;
}

}  // namespace

std::vector<DriverParamWrite> RM415BDriverParamWrites(const CNICProfile& p) {
    std::vector<W> writes;
    // Modes other than 0 and 1 write no Operating_Mode, leaving the driver's value in place.
    if (p.m_nNetworkMode == 0 || p.m_nNetworkMode == 1)
        writes.push_back(W::Int("Operating_Mode", static_cast<DWORD>(p.m_nNetworkMode)));
    if (p.m_ucChannel >= 1 && p.m_ucChannel <= 14)
        writes.push_back(W::Int("Channel", p.m_ucChannel));
    writes.push_back(W::String("ESSID", p.m_strSSID));
    // An unknown rate is written as the automatic code.
    writes.push_back(W::Int("Rate", RM415BRateParamOfRate(p.m_ucTXRate)));
    writes.push_back(W::Int("PreambleType", p.m_ucPreamble));
    writes.push_back(W::Int("Frag_Threshold", static_cast<DWORD>(p.m_nFragmentThreshold)));
    writes.push_back(W::Int("RTS_Threshold", static_cast<DWORD>(p.m_nRTSThreshold)));
    writes.push_back(W::Int("PowerMgmtMode", PowerParam(p.m_nPowerMode)));
    writes.push_back(W::Int("WEP_Mode", p.m_bIsChecked ? 1 : 0));

    const bool wep = p.m_bUsePrivacy && p.HasKey();
    if (wep) {
        // Ends up as the length of the highest-numbered defined key: keys 1 of 5 bytes and 3 of 13
        // bytes give 13, so EncryptionLevel 2.
        DWORD lastLength = 0;
        for (int i = 0; i < kWEPKeys; ++i) {
            writes.push_back(W::String("WEP_KEY_" + std::to_string(i + 1), KeyHex(p, i)));
            if (p.IsKeyDefined(i))
                lastLength = p.GetKeyRecord(i).Key.KeyLength;
        }
        const int index = p.GetDefaultKeyIndex();
        // A negative default index is written as 0.
        writes.push_back(W::Int("WEP_KEY_INDEX", index < 0 ? 0 : static_cast<DWORD>(index)));
        writes.push_back(W::Int("EncryptionLevel", lastLength == kKeyLength40 ? 1 : 2));
        writes.push_back(
            W::Int("AuthenticationType", static_cast<DWORD>(p.GetAuthenticationMode())));
    } else {
        writes.push_back(W::Int("EncryptionLevel", 0));
    }
    return writes;
}

void ReadRM415BDriverParams(CRegistry& registry, CNICProfile& p) {
    DWORD value = 0;
    if (ReadDriverInt(registry, "Operating_Mode", value))
        p.m_nNetworkMode = value == 0 ? kNetworkModeAdHoc : kNetworkModeInfrastructure;
    if (ReadDriverInt(registry, "Channel", value))
        p.m_ucChannel = value >= 1 && value <= 14 ? static_cast<UCHAR>(value) : 0;
    ReadDriverString(registry, "ESSID", p.m_strSSID);
    if (ReadDriverInt(registry, "Rate", value))
        p.m_ucTXRate = RM415BRateOfParam(value);
    if (ReadDriverInt(registry, "PreambleType", value))
        p.m_ucPreamble = static_cast<UCHAR>(value);
    if (ReadDriverInt(registry, "Frag_Threshold", value))
        p.m_nFragmentThreshold = static_cast<int>(value);
    if (ReadDriverInt(registry, "RTS_Threshold", value))
        p.m_nRTSThreshold = static_cast<int>(value);
    if (ReadDriverInt(registry, "PowerMgmtMode", value))
        p.m_nPowerMode = static_cast<int>(PowerParam(static_cast<int>(value)));
    if (ReadDriverInt(registry, "WEP_Mode", value))
        p.m_bIsChecked = value != 0 ? TRUE : FALSE;

    for (int i = 0; i < kWEPKeys; ++i) {
        std::string key;
        // Missing or empty key values are skipped without touching that slot.
        if (!ReadDriverString(registry, "WEP_KEY_" + std::to_string(i + 1), key) || key.empty())
            continue;
        // A key that is not hex or that SetKey refuses ends the read, so index, encryption level
        // and authentication keep their previous values.
        if (!IsHexText(key) || !p.SetKey(i, FALSE, key)) {
            Trace("warning: WEP_KEY_%d is not a key\n", i + 1);
            return;
        }
    }
    if (ReadDriverInt(registry, "WEP_KEY_INDEX", value)) {
        // An index above 3, or one SetKey has no key for, also ends the read.
        if (value > 3 || !p.SetDefaultKeyIndex(static_cast<int>(value))) {
            Trace("warning: WEP_KEY_INDEX %u has no key\n", static_cast<unsigned>(value));
            return;
        }
    }
    if (ReadDriverInt(registry, "EncryptionLevel", value))
        p.m_bUsePrivacy = value != 0 ? TRUE : FALSE;
    if (ReadDriverInt(registry, "AuthenticationType", value))
        p.SetAuthenticationMode(value == 0 ? 0 : value == 1 ? 1 : 2);
}

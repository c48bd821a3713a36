/*
 * Turns a profile into the RM-880 driver's start-up registry writes, and reads those values back
 * into a profile. RM880DriverParamWrites fills two lists. Each radio row and the authentication
 * row go into both the defaults and the parameters lists, while the WEP block goes only into
 * parameters. ReadRM880DriverParams undoes the coding and takes each key's length from the KeyInfo
 * mask that RM880KeyInfo builds, so the writer and the reader must keep the same bit layout.
 */
#include "models/rm880/rm880_driver_params.h"

#include <string>

#include "config/registry.h"
#include "config/text_helpers.h"
#include "models/rm880/rm880_values.h"
#include "platform/trace.h"

namespace {

using W = DriverParamWrite;

constexpr int kWEPKeys = 4;
constexpr DWORD kLongKey = 13;
constexpr DWORD kShortKey = 5;

// WEP values are written only for a privacy profile without WPA that has a key. RM880KeyInfo and
// the WEP block both check this, so the mask and the key values describe the same keys.
bool WritesWEP(const CNICProfile& p) {
    return p.m_bUsePrivacy && !p.IsWPAEnabled() && p.HasKey();
}

// Indexes 0-3 map to value names "key1" to "key4".
std::string KeyName(int index) {
    return "key" + std::to_string(index + 1);
}

}  // namespace

DWORD RM880KeyInfo(const CNICProfile& p) {
    if (!WritesWEP(p))
        return 0;
    DWORD mask = 0;
    for (int i = 0; i < kWEPKeys; ++i) {
        if (!p.IsKeyDefined(i))
            continue;
        mask |= 1u << i;
        // Example: keys 0 and 2 are defined and key 2 is 13 bytes long, so mask = 0x1 | 0x4 |
        // 0x400 = 0x405. Any other length leaves the long bit clear, and the reader then expects 5
        // bytes.
        if (p.GetKeyRecord(i).Key.KeyLength == kLongKey)
            mask |= 1u << (i + 8);
    }
    return mask;
}

RM880ParamWrites RM880DriverParamWrites(const CNICProfile& p, const RM880ParamContext& context) {
    RM880ParamWrites out;
    // Each row goes to both lists; the first push copies the write so the second can move it.
    auto row = [&out](W write) {
        out.defaults.push_back(write);
        out.parameters.push_back(std::move(write));
    };
    // An empty SSID, or one flagged as the adapter's any-SSID, is written as "ANY".
    row(W::String("SSID", p.m_strSSID.empty() || context.bAnySSID ? "ANY" : p.m_strSSID));
    row(W::Int("NetworkType", static_cast<DWORD>(p.m_nNetworkMode)));
    // Channel is written only when a check was supplied and accepts the channel; otherwise no
    // Channel row is produced.
    if (context.isValidChannel && context.isValidChannel(p.m_ucChannel))
        row(W::Int("Channel", p.m_ucChannel));
    row(W::Int("TxRate", RM880RateParamOfRate(p.m_ucTXRate)));
    // Only power mode 1 turns power saving on; every other mode is written as 0.
    row(W::Int("PSMode", p.m_nPowerMode == 1 ? 1 : 0));
    row(W::Int("FragThreshold", RM880Fragment(p.m_nFragmentThreshold)));
    row(W::Int("RTSThreshold", RM880RTS(p.m_nRTSThreshold)));
    row(W::Int("Preamble", p.m_ucPreamble == 1 ? 1 : 0));

    // The WEP block starts from "no WEP"; what applies is written over it.
    std::vector<W>& params = out.parameters;
    // The block is written in order, so a profile without WEP ends with WepControl 0, KeyInfo 0
    // and all four keys empty, and a WEP profile's later rows replace these.
    params.push_back(W::String("WepControl", "0"));
    params.push_back(W::String("KeyInfo", "0"));
    for (int i = 0; i < kWEPKeys; ++i)
        params.push_back(W::Binary(KeyName(i), {}));
    if (!WritesWEP(p))
        return out;
    params.push_back(W::String("WepControl", "1"));
    for (int i = 0; i < kWEPKeys; ++i) {
        if (!p.IsKeyDefined(i))
            continue;
        const NICWEPKey& key = p.GetKeyRecord(i);
        // Length is capped at the size of the key material buffer.
        const std::size_t length =
            std::min<std::size_t>(key.Key.KeyLength, sizeof key.Key.KeyMaterial);
        // There is one IsAlpha value for all keys, and each defined key rewrites it, so the last
        // defined key decides.
        params.push_back(W::Int("IsAlpha", key.ASCII ? 1 : 0));
        params.push_back(
            W::Binary(KeyName(i), std::string(key.Key.KeyMaterial, key.Key.KeyMaterial + length)));
    }
    const int index = p.GetDefaultKeyIndex();
    // A negative default index is written as 0.
    params.push_back(W::Int("WepKeyID", index < 0 ? 0 : static_cast<DWORD>(index)));
    params.push_back(W::Int("KeyInfo", RM880KeyInfo(p)));
    // Reached only when WEP is written; otherwise neither list gets an AuthAlgorithm row.
    row(W::Int("AuthAlgorithm", p.GetAuthenticationMode() == 1 ? 1 : 0));
    return out;
}

void ReadRM880DriverParams(CRegistry& registry, CNICProfile& p) {
    DWORD value = 0;
    ReadDriverString(registry, "SSID", p.m_strSSID);
    // A missing NetworkType reads as infrastructure; only an explicit 0 means ad hoc.
    p.m_nNetworkMode = ReadDriverInt(registry, "NetworkType", value) && value == 0
                           ? kNetworkModeAdHoc
                           : kNetworkModeInfrastructure;
    if (ReadDriverInt(registry, "Channel", value))
        p.m_ucChannel = static_cast<UCHAR>(value);
    if (ReadDriverInt(registry, "TxRate", value))
        p.m_ucTXRate = RM880RateOfParam(value);
    if (ReadDriverInt(registry, "PSMode", value))
        p.m_nPowerMode = value == 1 ? 1 : 0;
    if (ReadDriverInt(registry, "FragThreshold", value))
        p.m_nFragmentThreshold = static_cast<int>(value);
    if (ReadDriverInt(registry, "RTSThreshold", value))
        p.m_nRTSThreshold = static_cast<int>(value);
    if (ReadDriverInt(registry, "Preamble", value))
        p.m_ucPreamble = value == 1 ? 1 : 0;

    DWORD control = 0;
    DWORD keyInfo = 0;
    // WEP is read only when WepControl is exactly 1 and KeyInfo is present and nonzero; otherwise
    // the profile's privacy fields stay as they were.
    if (!ReadDriverInt(registry, "WepControl", control) || control != 1 ||
        !ReadDriverInt(registry, "KeyInfo", keyInfo) || keyInfo == 0)
        return;
    p.m_bUsePrivacy = TRUE;
    p.SetWPAEnabled(FALSE);
    DWORD alpha = 0;
    // One IsAlpha value decides for every key, and a missing value leaves 0, so the keys are then
    // converted to hex text.
    ReadDriverInt(registry, "IsAlpha", alpha);
    int keysSet = 0;
    for (int i = 0; i < kWEPKeys; ++i) {
        if ((keyInfo & (1u << i)) == 0)
            continue;
        // The long bit selects 13 bytes and no bit selects 5, so a stored key of any other length
        // fails the size check and is skipped.
        const DWORD length = (keyInfo & (1u << (i + 8))) != 0 ? kLongKey : kShortKey;
        std::string bytes(length, '\0');
        if (registry.GetBinary(KeyName(i), bytes.data(), length) != length) {
            Trace("warning: %s is not a %u-byte key\n", KeyName(i).c_str(),
                  static_cast<unsigned>(length));
            continue;
        }
        if (alpha == 0)
            BytesToHex(bytes);
        if (p.SetKey(i, alpha != 0 ? TRUE : FALSE, bytes))
            ++keysSet;
    }
    // If no key could be stored, privacy is switched back off, while WPA stays disabled.
    if (keysSet == 0) {
        p.m_bUsePrivacy = FALSE;
        return;
    }
    if (ReadDriverInt(registry, "WepKeyID", value)) {
        // An index above 3, or one that SetDefaultKeyIndex rejects, turns privacy off. A missing
        // WepKeyID leaves the profile's default index as it was.
        if (value > 3 || !p.SetDefaultKeyIndex(static_cast<int>(value))) {
            p.m_bUsePrivacy = FALSE;
            return;
        }
    }
    if (ReadDriverInt(registry, "AuthAlgorithm", value))
        p.SetAuthenticationMode(value == 1 ? 1 : 0);
}

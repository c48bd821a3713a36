/*
 * Turns a CNICProfile into lists of driver-key value writes and back again, for the PT-510 and the
 * serial driver. Each model has a table that pairs a value name with a writer and a reader, plus a
 * defaults table with writers only. ParamWrites walks a table in order and appends the WEP key
 * writes from TIKeyParamWrites. ReadParams calls the reader of each value present, and
 * ReadTIKeyParams restores the keys afterwards. Value codes that differ per model are translated
 * through small lookup tables. The authentication algorithm has one coding per driver, chosen by
 * TIAuthCoding.
 */
#include "models/ti/ti_driver_params.h"

#include <optional>

#include "adapter/radio_conversions.h"
#include "config/random_source.h"
#include "config/registry.h"
#include "config/text_helpers.h"
#include "models/channel_frequency.h"
#include "models/ti/ti_records.h"
#include "platform/trace.h"

namespace {

using W = DriverParamWrite;
using Ctx = TIParamContext;

// The profile's authentication numbering, as opposed to each driver's AuthentAlg coding.
constexpr int kAuthOpen = 0;
constexpr int kAuthShared = 1;
constexpr int kAuthAuto = 2;
constexpr int kKeyQuarters = 4;
// Random filler is drawn again when it happens to be all hex digits, at most this often.
constexpr int kFillerDraws = 16;

// A null write leaves the value out of the writes, as for ConfigProfile.
struct TIDriverParam {
    const char* name;
    W (*write)(const char* name, const CNICProfile&, const Ctx&);
    void (*read)(CRegistry&, const char* name, CNICProfile&);  // null: not read back
};

struct TIDefaultParam {
    const char* name;
    W (*write)(const char* name, const CNICProfile&, const Ctx&);
};

bool IsAdHoc(const CNICProfile& p) {
    return p.m_nNetworkMode != kNetworkModeInfrastructure;
}

// value starts at 0, and the result of ReadDriverInt is not checked.
DWORD Number(CRegistry& r, const char* n) {
    DWORD value = 0;
    ReadDriverInt(r, n, value);
    return value;
}

// Value mappings both ways, as tables.
struct Coding {
    DWORD from;
    DWORD to;
};

// Power mode 1 writes PSMode 2 and mode 2 writes 3; Map's fallback sends any other mode, such as
// 0, to 1, which reads back as 0, so the round trip holds.
constexpr Coding kPSModeOfPowerMode[] = {{1, 2}, {2, 3}};
constexpr Coding kPowerModeOfPSMode[] = {{2, 1}, {3, 2}};
// The serial preamble has the same shape: 1 to 2, 2 to 3, others to 1; and back, 2 to 1, 3 to 2,
// others to 0.
constexpr Coding kPreambleModeOfPreamble[] = {{1, 2}, {2, 3}};
constexpr Coding kPreambleOfPreambleMode[] = {{2, 1}, {3, 2}};
// ConfigProfile codes 1, 3 and 5 map to ad hoc start types; any other code reads as 0.
constexpr Coding kAdHocTypeOfConfigProfile[] = {{1, 0x06}, {3, 0x04}, {5, 0x02}};

template <std::size_t N>
DWORD Map(const Coding (&table)[N], DWORD value, DWORD otherwise) {
    // Linear search for the first matching from; a value not in the table yields otherwise.
    for (const Coding& c : table) {
        if (c.from == value)
            return c.to;
    }
    return otherwise;
}

// Writers shared by both drivers.
W WriteName(const char* n, const CNICProfile& p, const Ctx&) {
    // An empty name deletes the value instead of storing an empty string.
    return p.m_strProfileName.empty() ? W::Delete(n) : W::String(n, p.m_strProfileName);
}
W WriteSSID(const char* n, const CNICProfile& p, const Ctx& c) {
    // Both the any-SSID context and an empty SSID store the literal ANY.
    return W::String(n, c.bAnySSID || p.m_strSSID.empty() ? std::string("ANY") : p.m_strSSID);
}
W WriteNetworkType(const char* n, const CNICProfile& p, const Ctx&) {
    // Every mode other than infrastructure is written as ad hoc, 0.
    return W::Int(n, IsAdHoc(p) ? 0 : 1);
}
W WritePSMode(const char* n, const CNICProfile& p, const Ctx&) {
    return W::Int(n, Map(kPSModeOfPowerMode, static_cast<DWORD>(p.m_nPowerMode), 1));
}
W WriteFrag(const char* n, const CNICProfile& p, const Ctx&) {
    return W::Int(n, static_cast<DWORD>(p.m_nFragmentThreshold));
}
W WriteRTS(const char* n, const CNICProfile& p, const Ctx&) {
    return W::Int(n, static_cast<DWORD>(p.m_nRTSThreshold));
}

// PT-510 writers.
W WriteDSFreq(const char* n, const CNICProfile& p, const Ctx&) {
    return W::Int(n, ChannelToFrequencyKHz(p.m_ucChannel));
}
W WriteBand(const char* n, const CNICProfile&, const Ctx&) {
    // Always written as 1, whatever the profile.
    return W::Int(n, 1);
}
W WriteDataRate(const char* n, const CNICProfile& p, const Ctx&) {
    return W::Int(n, p.m_ucTXRate);
}
W WriteLongPreamble(const char* n, const CNICProfile& p, const Ctx&) {
    // Preamble 1 writes 0 and every other preamble writes 1; the reader turns 0 back into 1 and
    // anything else into 0.
    return W::Int(n, p.m_ucPreamble == 1 ? 0 : 1);
}
W WriteNitroMode(const char* n, const CNICProfile& p, const Ctx&) {
    // A NitroTime of -1 means off; any other value turns the mode on, and WriteNitroTime writes
    // the time.
    return W::Int(n, p.m_nNitroTime != -1 ? 1 : 0);
}
W WriteNitroTime(const char* n, const CNICProfile& p, const Ctx&) {
    return W::Int(n, static_cast<DWORD>(p.m_nNitroTime));
}
// The defaults section keeps these two as text.
W WriteNitroModeDefault(const char* n, const CNICProfile& p, const Ctx&) {
    return W::String(n, p.m_nNitroTime == -1 ? "0" : "1");
}
W WriteNitroTimeDefault(const char* n, const CNICProfile& p, const Ctx&) {
    // Off writes an empty string, not -1.
    return W::String(n, p.m_nNitroTime == -1 ? std::string() : std::to_string(p.m_nNitroTime));
}

// Serial writers.
W WriteDSChannel(const char* n, const CNICProfile& p, const Ctx&) {
    return W::Int(n, p.m_ucChannel);
}
W WriteTxRate(const char* n, const CNICProfile& p, const Ctx&) {
    const DWORD bits = TIRateBitsOfRate(p.m_ucTXRate);
    // A rate with no bit pattern writes the all-rates mask.
    return W::Int(n, bits != 0 ? bits : kTIAllRatesBits);
}
W WritePreambleMode(const char* n, const CNICProfile& p, const Ctx&) {
    return W::Int(n, Map(kPreambleModeOfPreamble, p.m_ucPreamble, 1));
}
W WriteSerialAuthentAlg(const char* n, const CNICProfile& p, const Ctx&) {
    // The serial coding returns a value for every mode, so the optional is always set here.
    return W::Int(n, *TIAuthentAlgOfMode(p.GetAuthenticationMode(), TIAuthCoding::kSerial));
}

// Readers shared by both drivers (called only for values present).
void ReadName(CRegistry& r, const char* n, CNICProfile& p) {
    ReadDriverString(r, n, p.m_strProfileName);
}
void ReadSSID(CRegistry& r, const char* n, CNICProfile& p) {
    ReadDriverString(r, n, p.m_strSSID);
}
void ReadNetworkType(CRegistry& r, const char* n, CNICProfile& p) {
    // Only 0 reads as ad hoc; any other number, not just 1, reads as infrastructure.
    p.m_nNetworkMode = Number(r, n) == 0 ? kNetworkModeAdHoc : kNetworkModeInfrastructure;
}
void ReadPSMode(CRegistry& r, const char* n, CNICProfile& p) {
    p.m_nPowerMode = static_cast<int>(Map(kPowerModeOfPSMode, Number(r, n), 0));
}
void ReadFrag(CRegistry& r, const char* n, CNICProfile& p) {
    p.m_nFragmentThreshold = static_cast<int>(Number(r, n));
}
void ReadRTS(CRegistry& r, const char* n, CNICProfile& p) {
    p.m_nRTSThreshold = static_cast<int>(Number(r, n));
}

// PT-510 readers.
void ReadDSFreq(CRegistry& r, const char* n, CNICProfile& p) {
    p.m_ucChannel = ChannelFromFrequency(Number(r, n));
}
void ReadConfigProfile(CRegistry& r, const char* n, CNICProfile& p) {
    // Depends on m_nNetworkMode, so NetworkType must precede ConfigProfile in the table; for
    // infrastructure no ad hoc type is read and the desired types are cleared.
    if (!IsAdHoc(p)) {
        p.m_nNetworkTypesDesired = 0;
        return;
    }
    p.m_nStartAdhocNetworkType = static_cast<int>(Map(kAdHocTypeOfConfigProfile, Number(r, n), 0));
}
void ReadDataRate(CRegistry& r, const char* n, CNICProfile& p) {
    p.m_ucTXRate = static_cast<UCHAR>(Number(r, n));
}
void ReadLongPreamble(CRegistry& r, const char* n, CNICProfile& p) {
    p.m_ucPreamble = Number(r, n) == 0 ? 1 : 0;
}
void ReadNitroTime(CRegistry& r, const char* n, CNICProfile& p) {
    p.m_nNitroTime = static_cast<int>(Number(r, n));
}

// Serial readers.
void ReadDSChannel(CRegistry& r, const char* n, CNICProfile& p) {
    const DWORD channel = Number(r, n);
    // Channels outside 1 to 14 read as 0.
    p.m_ucChannel = channel >= 1 && channel <= 14 ? static_cast<UCHAR>(channel) : 0;
}
void ReadTxRate(CRegistry& r, const char* n, CNICProfile& p) {
    p.m_ucTXRate = TIRateOfRateBits(Number(r, n));
}
void ReadPreambleMode(CRegistry& r, const char* n, CNICProfile& p) {
    p.m_ucPreamble = static_cast<UCHAR>(Map(kPreambleOfPreambleMode, Number(r, n), 0));
}

// Table order is the order of writes and reads; ConfigProfile is only read, while Band and
// NitroMode are only written.
constexpr TIDriverParam kPT510Params[] = {
    {"ProfileName", WriteName, ReadName},
    {"SSID", WriteSSID, ReadSSID},
    {"NetworkType", WriteNetworkType, ReadNetworkType},
    {"DSFreq", WriteDSFreq, ReadDSFreq},
    {"ConfigProfile", nullptr, ReadConfigProfile},
    {"Band", WriteBand, nullptr},
    {"DataRate", WriteDataRate, ReadDataRate},
    {"PSMode", WritePSMode, ReadPSMode},
    {"FragThresh", WriteFrag, ReadFrag},
    {"RTSThresh", WriteRTS, ReadRTS},
    {"LongPreamble", WriteLongPreamble, ReadLongPreamble},
    {"NitroMode", WriteNitroMode, nullptr},
    {"NitroTime", WriteNitroTime, ReadNitroTime},
};

// Every default is written whatever the profile holds, and no keys are included.
constexpr TIDefaultParam kPT510Defaults[] = {
    {"FragThresh", WriteFrag},
    {"LongPreamble", WriteLongPreamble},
    {"NetworkType", WriteNetworkType},
    {"NitroMode", WriteNitroModeDefault},
    {"NitroTime", WriteNitroTimeDefault},
    {"PSMode", WritePSMode},
    {"RTSThresh", WriteRTS},
    {"SSID", WriteSSID},
};

constexpr TIDriverParam kSerialParams[] = {
    {"ProfileName", WriteName, ReadName},
    {"SSID", WriteSSID, ReadSSID},
    {"NetworkType", WriteNetworkType, ReadNetworkType},
    {"DSChannel", WriteDSChannel, ReadDSChannel},
    {"TxRate", WriteTxRate, ReadTxRate},
    {"PSMode", WritePSMode, ReadPSMode},
    {"FragThresh", WriteFrag, ReadFrag},
    {"RTSThresh", WriteRTS, ReadRTS},
    {"PreambleMode", WritePreambleMode, ReadPreambleMode},
};

// Unlike the PT-510 defaults, these include the authentication algorithm.
constexpr TIDefaultParam kSerialDefaults[] = {
    {"SSID", WriteSSID},
    {"NetworkType", WriteNetworkType},
    {"DSChannel", WriteDSChannel},
    {"TxRate", WriteTxRate},
    {"PSMode", WritePSMode},
    {"FragThresh", WriteFrag},
    {"RTSThresh", WriteRTS},
    {"PreambleMode", WritePreambleMode},
    {"AuthentAlg", WriteSerialAuthentAlg},
};

template <std::size_t N>
std::vector<W> ParamWrites(const TIDriverParam (&table)[N], const CNICProfile& p, const Ctx& c,
                           TIAuthCoding coding) {
    std::vector<W> writes;
    for (const TIDriverParam& param : table) {
        // Entries without a writer are skipped.
        if (param.write != nullptr)
            writes.push_back(param.write(param.name, p, c));
    }
    // Key values follow the table's values.
    const std::vector<W> keys = TIKeyParamWrites(p, coding);
    writes.insert(writes.end(), keys.begin(), keys.end());
    return writes;
}

template <std::size_t N>
std::vector<W> DefaultWrites(const TIDefaultParam (&table)[N], const CNICProfile& p, const Ctx& c) {
    std::vector<W> writes;
    for (const TIDefaultParam& param : table)
        writes.push_back(param.write(param.name, p, c));
    return writes;
}

template <std::size_t N>
void ReadParams(const TIDriverParam (&table)[N], CRegistry& r, CNICProfile& p) {
    for (const TIDriverParam& param : table) {
        // An absent value leaves the profile's field as it was loaded before.
        if (param.read != nullptr && r.ValueExists(param.name))
            param.read(r, param.name, p);
    }
}

// Filler for an absent key: random characters 'A'..'y'. Filler that happens to consist of hex
// digits only would read back as a key the user never set, so it is drawn again.
std::string KeyFiller(int length) {
    std::string filler = RandomText(length);
    // Draws at most 16 times in all; after that the last character is forced to X, which is not a
    // hex digit, so non-empty filler never passes IsHexText.
    for (int draw = 1; draw < kFillerDraws && IsHexText(filler); ++draw)
        filler = RandomText(length);
    if (!filler.empty() && IsHexText(filler))
        filler.back() = 'X';
    return filler;
}

}  // namespace

std::optional<DWORD> TIAuthentAlgOfMode(int mode, TIAuthCoding coding) {
    // Serial: open gives 1, shared 2, and any other mode, automatic included, 65535. PT-510: open
    // gives 0, shared 1, and other modes give no value, so no AuthentAlg is written.
    if (coding == TIAuthCoding::kSerial) {
        if (mode == kAuthOpen)
            return 1;
        if (mode == kAuthShared)
            return 2;
        return 65535;
    }
    if (mode == kAuthOpen)
        return 0;
    if (mode == kAuthShared)
        return 1;
    return std::nullopt;
}

std::vector<DriverParamWrite> TIKeyParamWrites(const CNICProfile& profile, TIAuthCoding coding) {
    // Every key value is listed for deletion first, so one the new profile no longer sets is
    // removed; the ones it does set are listed again later.
    std::vector<W> writes = {W::Delete("WepReq"), W::Delete("DefaultKeyId"),
                             W::Delete("EsarHpsSap"), W::Delete("DefaultKeys"),
                             W::Delete("PASSPHRASE")};
    // Without privacy or a key, only the deletions are returned.
    if (!profile.m_bUsePrivacy || !profile.HasKey())
        return writes;

    const int defaultKey = profile.GetDefaultKeyIndex();
    // The driver's key id is 1-based; a negative default index writes 1.
    writes.push_back(
        W::Int("DefaultKeyId", static_cast<DWORD>(defaultKey < 0 ? 0 : defaultKey) + 1));
    int keyBits = 0;
    std::string passPhrase;
    // A pass phrase also sets keyBits, which any defined key below overrides.
    if (profile.GetPassPhrase(passPhrase, &keyBits))
        writes.push_back(W::String("PASSPHRASE", passPhrase));

    std::string quarters[kKeyQuarters];
    BOOL asciiKey[kKeyQuarters] = {};
    for (int i = 0; i < kKeyQuarters; ++i) {
        std::string text;
        if (!profile.IsKeyDefined(i) || !profile.GetKeyString(i, &asciiKey[i], text))
            continue;
        // ASCII keys are stored as hex text, and IsAlpha records the conversion.
        if (asciiKey[i])
            BytesToHex(text);
        // keyBits ends as the size of the last defined key unless the transmit key overrides it
        // below.
        keyBits = kTIKeyDigitsPerBit * static_cast<int>(text.size());
        quarters[i] = std::move(text);
    }
    // The driver keeps one key size. Keys of different sizes would make "DefaultKeys" a length
    // that matches no size, and every key would be lost: the transmit key's size is kept, and a key
    // of another size takes the place of an absent one.
    if (defaultKey >= 0 && defaultKey < kKeyQuarters && !quarters[defaultKey].empty())
        keyBits = kTIKeyDigitsPerBit * static_cast<int>(quarters[defaultKey].size());
    // Example: transmit key 0 at 40 bits and key 2 at 104 bits give keyBits 40, so key 2 is
    // cleared and filled like an absent key.
    for (int i = 0; i < kKeyQuarters; ++i) {
        if (quarters[i].empty())
            continue;
        if (kTIKeyDigitsPerBit * static_cast<int>(quarters[i].size()) != keyBits) {
            Trace("warning: key %d is not of the transmit key's size, not written\n", i);
            quarters[i].clear();
            continue;
        }
        // One IsAlpha write per kept key, in index order.
        writes.push_back(W::Int("IsAlpha", asciiKey[i] ? 1 : 0));
    }
    std::string keys;
    for (int i = 0; i < kKeyQuarters; ++i)
        keys += quarters[i].empty() ? KeyFiller(keyBits / kTIKeyDigitsPerBit) : quarters[i];
    writes.push_back(W::String("DefaultKeys", keys));
    // WepReq codes the key size: 2 for 40 bits, 6 for 104, and 0 for any other size.
    writes.push_back(W::Int("WepReq", keyBits == 40 ? 2 : keyBits == 104 ? 6 : 0));
    if (const auto alg = TIAuthentAlgOfMode(profile.GetAuthenticationMode(), coding))
        writes.push_back(W::Int("AuthentAlg", *alg));
    return writes;
}

void ReadTIKeyParams(CRegistry& r, CNICProfile& p, TIAuthCoding coding) {
    DWORD wepReq = 0;
    // Only WepReq 2 or 6 marks stored keys; anything else leaves the profile's keys untouched.
    if (!ReadDriverInt(r, "WepReq", wepReq) || (wepReq != 2 && wepReq != 6))
        return;
    const int bits = wepReq == 2 ? 40 : 104;
    int defaultKey = -1;
    if (r.ValueExists("DefaultKeyId")) {
        const DWORD id = Number(r, "DefaultKeyId");
        // A key id outside 1 to 4 abandons the whole key read.
        if (id < 1 || id > 4)
            return;
        defaultKey = static_cast<int>(id) - 1;
    }
    if (r.ValueExists("PASSPHRASE")) {
        std::string passPhrase;
        ReadDriverString(r, "PASSPHRASE", passPhrase);
        // A stored pass phrase takes precedence over DefaultKeys; an empty or rejected one ends
        // the read.
        if (passPhrase.empty() || !p.SetPassPhrase(passPhrase, bits))
            return;
        p.m_bUsePrivacy = TRUE;
    } else {
        std::string keys;
        if (!ReadDriverString(r, "DefaultKeys", keys) ||
            keys.size() != static_cast<std::size_t>(bits))
            return;
        // One IsAlpha flag applies to all four quarters.
        const bool alpha = r.ValueExists("IsAlpha") && Number(r, "IsAlpha") != 0;
        const std::size_t digits = static_cast<std::size_t>(bits / kTIKeyDigitsPerBit);
        for (int i = 0; i < kKeyQuarters; ++i) {
            std::string quarter = keys.substr(static_cast<std::size_t>(i) * digits, digits);
            if (!IsHexText(quarter))
                continue;  // filler of an absent key
            // ASCII keys were stored as hex, so they are turned back into bytes.
            if (alpha)
                HexToBytes(quarter);
            if (p.SetKey(i, alpha ? TRUE : FALSE, quarter))
                p.m_bUsePrivacy = TRUE;
        }
    }
    // The default index and the authentication mode are applied only once privacy is on.
    if (!p.m_bUsePrivacy)
        return;
    if (defaultKey >= 0)
        p.SetDefaultKeyIndex(defaultKey);
    if (!r.ValueExists("AuthentAlg"))
        return;
    const DWORD alg = Number(r, "AuthentAlg");
    // Reverses TIAuthentAlgOfMode: serial 1 is open and 2 shared, PT-510 0 and 1; any other value,
    // such as serial 65535, reads as automatic.
    const DWORD open = coding == TIAuthCoding::kSerial ? 1 : 0;
    const DWORD shared = coding == TIAuthCoding::kSerial ? 2 : 1;
    p.SetAuthenticationMode(alg == open ? kAuthOpen : alg == shared ? kAuthShared : kAuthAuto);
}

std::vector<DriverParamWrite> PT510DriverDefaultWrites(const CNICProfile& profile,
                                                       const TIParamContext& context) {
    return DefaultWrites(kPT510Defaults, profile, context);
}

std::vector<DriverParamWrite> PT510DriverParamWrites(const CNICProfile& profile,
                                                     const TIParamContext& context) {
    return ParamWrites(kPT510Params, profile, context, TIAuthCoding::kPT510);
}

std::vector<DriverParamWrite> RMSerialDriverDefaultWrites(const CNICProfile& profile,
                                                          const TIParamContext& context) {
    return DefaultWrites(kSerialDefaults, profile, context);
}

std::vector<DriverParamWrite> RMSerialDriverParamWrites(const CNICProfile& profile,
                                                        const TIParamContext& context) {
    return ParamWrites(kSerialParams, profile, context, TIAuthCoding::kSerial);
}

void ReadPT510DriverParams(CRegistry& registry, CNICProfile& profile) {
    profile.m_ucPreamble = 1;  // a driver without "LongPreamble" uses the short one
    ReadParams(kPT510Params, registry, profile);
    ReadTIKeyParams(registry, profile, TIAuthCoding::kPT510);
}

void ReadRMSerialDriverParams(CRegistry& registry, CNICProfile& profile) {
    // A serial driver without PreambleMode leaves the preamble at 0.
    profile.m_ucPreamble = 0;
    ReadParams(kSerialParams, registry, profile);
    ReadTIKeyParams(registry, profile, TIAuthCoding::kSerial);
}

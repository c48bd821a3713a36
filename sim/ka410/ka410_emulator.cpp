/*
 * Emulates the KA-410 driver on top of SimDriver. It loads settings from the driver's registry
 * key, answers the model's private OIDs and returns nullopt for any other OID. ReadDomain, which
 * LoadParameters runs first, takes the regulatory domain and the configuration-record version from
 * the machine description; channel checks, flag coding and record size all depend on these, so
 * requests rely on LoadParameters having run. Generic values live in DriverState, while model-only
 * ones (card identifier, band mask, key lengths, unique key, WPA codes) live in settings_ and
 * appear in the configuration record. Keys arrive enciphered from both the registry and
 * set-configuration records and are deciphered with the card identifier.
 */
#include "sim/ka410/ka410_emulator.h"

#include <algorithm>
#include <cstdlib>

#include "platform/hex_text.h"
#include "platform/le_bytes.h"
#include "platform/trace.h"
#include "sim/ka410/ka410_cipher.h"
#include "sim/machine_registry.h"
#include "sim/ndis_oids.h"
#include "sim/sim_driver.h"

using namespace ka410;

namespace {

constexpr int kKeySlots = 5;         // keys 0-3 and the unique key
constexpr DWORD kFrameBytes = 1500;  // the frame counts frames of this size

// Any version other than 3 gets the version-4 size.
DWORD RecordSize(DWORD version) {
    return version == 3 ? kConfigSizeV3 : kConfigSizeV4;
}

// Zero means an empty slot; 5, 13 and 16 are the other accepted lengths in bytes.
bool ValidKeyLength(DWORD length) {
    return length == 0 || length == 5 || length == 13 || length == 16;
}

// Enciphered key bytes occupy whole 8-byte blocks.
DWORD CipherLength(DWORD keyLength) {
    // Rounds up to a multiple of 8: 5 gives 8, 13 gives 16 and 16 stays 16.
    return (keyLength + 7) / 8 * 8;
}

// Deciphers the whole blocks that cover keyLength bytes and trims the padding. The caller must
// supply CipherLength(keyLength) bytes at cipher. The result is empty when the decipher returns
// fewer bytes than the key needs, which happens with an empty card identifier.
std::vector<BYTE> DecipherKey(const std::string& cardId, const BYTE* cipher, DWORD keyLength) {
    std::vector<BYTE> key =
        Ka410DecipherKey(cardId, std::vector<BYTE>(cipher, cipher + CipherLength(keyLength)));
    if (key.size() < keyLength)
        return {};
    key.resize(keyLength);
    return key;
}

// Transmit rate in Mb/s as the status block codes it (5 for 5.5).
DWORD RateOf(Band band) {
    // Every band other than B reports 54.
    return band == Band::kB ? 11 : 54;
}

// Ad hoc band codes of the record and of "AdHocBand": 0 b, 1 a, 2 a turbo, 3 g.
Band BandOfCode(DWORD code) {
    // Only code 0 selects B; every other code selects G.
    return code == 0 ? Band::kB : Band::kG;
}

}  // namespace

namespace ka410 {

// Strips surrounding quotes from the description's JSON value, then parses it with strtoul in base
// 0, which accepts decimal, 0x hex or leading-zero octal. Empty text, more than 12 characters,
// trailing characters or a value above 0xFFFF all give 0x10. Example: "\"0x30\"" gives 0x30, and
// 48 gives 48.
DWORD DomainOfDescription(const std::string& regulatoryDomainJson) {
    std::string text = regulatoryDomainJson;
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    if (text.empty() || text.size() > 12)
        return 0x10;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 0);
    // The parse must end on the terminator, so "12abc" gives the fallback.
    if (end == nullptr || *end != '\0' || value > 0xFFFF)
        return 0x10;
    return static_cast<DWORD>(value);
}

}  // namespace ka410

// Allowed, ChannelFlags and RecordSize all read the values set here, so this must run before any
// of them.
void Ka410Emulator::ReadDomain(const SimDriver& driver) {
    version_ = driver.desc().configVersion;
    domain_ = DomainOfDescription(driver.desc().regulatoryDomainJson);
    channels_ = Ka410ChannelsOfDomain(domain_);
}

DWORD Ka410Emulator::ChannelFlags(Band band) const {
    // Version 3 drivers use the older flag coding; later ones the newer.
    const bool v3 = version_ == 3;
    // G breaks out to the shared return below, so a band value outside the three cases also gets
    // the G coding.
    switch (band) {
        case Band::kB:
            return v3 ? 0x0A00 : 0x1200;
        case Band::kA:
            return v3 ? 0x1400 : 0x2400;
        case Band::kG:
            break;
    }
    return v3 ? 0x0C00 : 0x1400;
}

// A frequency in MHz is allowed only when one of the domain's mhz24, mhz5 or turbo lists contains
// it exactly; an empty channel set allows nothing.
bool Ka410Emulator::Allowed(int mhz) const {
    auto in = [mhz](const std::vector<int>& list) {
        return std::find(list.begin(), list.end(), mhz) != list.end();
    };
    return in(channels_.mhz24) || in(channels_.mhz5) || in(channels_.turbo);
}

bool Ka410Emulator::Hears(const SimDriver&, const NetworkDesc& net) const {
    // Networks off the domain's channels stay invisible to this driver. The kHz value is truncated
    // to MHz, so 2412000 gives 2412.
    return Allowed(static_cast<int>(net.frequencyKhz / 1000));
}

bool Ka410Emulator::MayJoin(const SimDriver&, const NetworkDesc& net) const {
    // A zero mask accepts every band. Otherwise a band-A network needs an A bit, and a network on
    // any other band needs a B or G bit.
    const DWORD mask = settings_.bandMask;
    if (mask == 0)
        return true;
    if (net.band == Band::kA)
        return (mask & (kNetBandA | kNetBandATurbo)) != 0;
    // 802.11g access points also take 802.11b stations.
    return (mask & (kNetBandB | kNetBandG | kNetBandGTurbo)) != 0;
}

void Ka410Emulator::LoadParameters(SimDriver& driver) {
    // ReadDomain runs first because the AdHocChannel check below calls Allowed. settings_ is reset
    // so that values from an earlier load do not survive.
    ReadDomain(driver);
    settings_ = Settings{};
    DriverState& s = driver.state();
    const std::string& key = driver.registryKey();
    auto number = [&](const char* name) { return ReadRegistryNumber(key, name); };

    // The card identifier is read before the keys because it is their decipher key.
    settings_.cardId = ReadRegistryText(key, "CardCfgId").value_or("");
    if (auto ssid = ReadRegistryText(key, "ssid"); ssid && ssid->size() <= 32) {
        s.desiredSsid.assign(ssid->begin(), ssid->end());
        s.configured = true;
    }
    // Only 2 means ad hoc; any other stored value gives infrastructure.
    if (auto bss = number("bssType"))
        s.infrastructureMode = *bss == 2 ? ndis::kIBSS : ndis::kInfrastructure;
    if (auto band = number("NetBand"))
        settings_.bandMask = *band & 0x1F;
    if (auto band = number("AdHocBand"); band && *band <= 3)
        s.cellBand = BandOfCode(*band);
    // The ad hoc channel is stored in MHz. It must be nonzero, below 0x10000 and on the domain's
    // channels, and it is then kept in kHz.
    if (auto mhz = number("AdHocChannel"); mhz && *mhz != 0 && *mhz < 0x10000) {
        if (Allowed(static_cast<int>(*mhz)))
            s.dsConfigKhz = *mhz * 1000;
    }
    if (auto sleep = number("sleepMode"))
        s.powerMode = *sleep <= 2 ? *sleep : 0;
    if (auto frag = number("FragThreshold"); frag && *frag >= 256 && *frag <= 2346)
        s.fragmentationThreshold = *frag;
    if (auto rts = number("RTSThreshold"); rts && *rts <= 2347)
        s.rtsThreshold = *rts;
    if (auto preamble = number("shortPreamble"))
        settings_.preamble = *preamble;
    if (auto tpc = number("tpc"); tpc && *tpc <= 4)
        settings_.txPowerLevel = *tpc;
    if (auto outdoor = number("OutDoorEnable"))
        settings_.outdoor = *outdoor;
    if (auto qos = number("QoS"))
        settings_.qos = *qos != 0 ? 1 : 0;

    // Security: the keys are stored enciphered with the card identifier.
    for (int i = 0; i < kKeySlots; ++i) {
        // Slots 0-3 read keyN and keyLengthN into the WEP keys; slot 4 reads uniqKey and
        // uniqKeyLength into settings_.uniqueKey.
        const std::string suffix = i < 4 ? std::to_string(i) : std::string();
        const std::string textName = i < 4 ? "key" + suffix : "uniqKey";
        const std::string lengthName = i < 4 ? "keyLength" + suffix : "uniqKeyLength";
        auto text = ReadRegistryText(key, textName.c_str());
        auto keyLength = number(lengthName.c_str());
        // A slot is skipped when a value is missing, the length is zero or invalid, the hex does
        // not parse, there are too few cipher bytes or the decipher gives nothing; its length then
        // stays 0 from the reset. Example: keyLength0 of 13 needs at least 16 decoded bytes.
        if (!text || !keyLength || *keyLength == 0 || !ValidKeyLength(*keyLength))
            continue;
        std::vector<BYTE> cipher;
        if (!ParseHexBytes(*text, &cipher) || cipher.size() < CipherLength(*keyLength))
            continue;
        std::vector<BYTE> plain = DecipherKey(settings_.cardId, cipher.data(), *keyLength);
        if (plain.empty())
            continue;
        settings_.keyLengths[i] = static_cast<BYTE>(*keyLength);
        if (i < 4) {
            s.wepKeys[i] = std::move(plain);
        } else {
            settings_.uniqueKey = std::move(plain);
        }
    }
    // Indexes above 3 are ignored.
    if (auto index = number("defaultKey"); index && *index <= 3)
        s.transmitKey = static_cast<int>(*index);
    const bool privacy = number("privacyInvoked").value_or(0) != 0;
    const bool wpa = number("wpaEnabled").value_or(0) != 0;
    const DWORD authType = number("authType").value_or(0);
    const DWORD algorithm = number("EncryptionAlg").value_or(0);
    // With privacy off the WPA values are not consulted: open authentication, no encryption,
    // cipher code 1.
    if (!privacy) {
        s.encryption = ndis::kEncryptionDisabled;
        s.authMode = ndis::kAuthOpen;
        settings_.cipherCode = 1;
    } else if (wpa && (authType == 4 || authType == 5)) {
        settings_.wpaInUse = 1;
        settings_.authCode = authType;
        s.authMode = authType == 5 ? ndis::kAuthWPAPSK : ndis::kAuthWPA;
        // "EncryptionAlg" uses the record's cipher coding: 5 TKIP, 1 WEP, anything else AES.
        settings_.cipherCode = algorithm == 5 || algorithm == 1 ? algorithm : 3;
        s.encryption = algorithm == 5   ? ndis::kEncryption2Enabled
                       : algorithm == 1 ? ndis::kEncryption1Enabled
                                        : ndis::kEncryption3Enabled;
    } else {
        // WEP: the parameters do not say open or shared, so the driver tries both.
        settings_.authCode = 3;
        settings_.cipherCode = 1;
        s.authMode = ndis::kAuthAutoSwitch;
        s.encryption = ndis::kEncryption1Enabled;
    }
}

// Handles the model's private OIDs and the reload-defaults OID; every other OID returns nullopt.
// OIDs that are read-only or write-only answer the other direction with NOT_SUPPORTED.
std::optional<NdisRequestResult> Ka410Emulator::Request(SimDriver& driver, bool query, DWORD oid,
                                                        BYTE* buffer, DWORD length) {
    DriverState& s = driver.state();
    switch (oid) {
        case OID_RADIO:
            if (query)
                return SimDriver::AnswerU32(buffer, length, s.radioOn ? 1 : 0);
            // A set needs a 32-bit value at offset 0; a buffer that is too short gets
            // INVALID_LENGTH with 4 as the needed length.
            if (auto value = ReadU32(buffer, length, 0)) {
                s.radioOn = *value != 0;
                // Switching off drops the association, the own cell and the scan list, so nothing
                // stale is reported while the radio is off.
                if (!s.radioOn) {
                    s.associated = false;
                    s.ownCell = false;
                    s.scanResults.clear();
                }
                if (s.radioOn)
                    driver.CompleteScan(driver.environment());  // it looks around at once
                // Runs for both on and off, so the association follows the new radio state.
                driver.UpdateAssociation(driver.environment());
                return SimDriver::Status(NDIS_STATUS_SUCCESS, 4);
            }
            return SimDriver::Status(NDIS_STATUS_INVALID_LENGTH, 0, 4);
        case OID_CONFIGURATION:
            return query ? QueryConfiguration(driver, buffer, length)
                         : SetConfiguration(driver, buffer, length);
        case OID_STATUS:
            if (!query)
                return SimDriver::Status(NDIS_STATUS_NOT_SUPPORTED);
            return QueryStatus(driver, buffer, length);
        case OID_STATISTICS:
            if (!query)
                return SimDriver::Status(NDIS_STATUS_NOT_SUPPORTED);
            return QueryStatistics(driver, buffer, length);
        case OID_BAND_LIST:
            if (!query)
                return SimDriver::Status(NDIS_STATUS_NOT_SUPPORTED);
            return QueryBandList(driver, buffer, length);
        case OID_OUTDOOR:
            if (query)
                return SimDriver::Status(NDIS_STATUS_NOT_SUPPORTED);
            if (auto value = ReadU32(buffer, length, 0)) {
                // Only 0 and 1 are accepted.
                if (*value > 1)
                    return SimDriver::Status(NDIS_STATUS_INVALID_DATA);
                settings_.outdoor = *value;
                return SimDriver::Status(NDIS_STATUS_SUCCESS, 4);
            }
            return SimDriver::Status(NDIS_STATUS_INVALID_LENGTH, 0, 4);
        case ndis::OID_802_11_RELOAD_DEFAULTS: {
            if (query)
                return SimDriver::Status(NDIS_STATUS_NOT_SUPPORTED);
            auto value = ReadU32(buffer, length, 0);
            if (!value)
                return SimDriver::Status(NDIS_STATUS_INVALID_LENGTH, 0, 4);
            // Only the value 0 is accepted.
            if (*value != 0)
                return SimDriver::Status(NDIS_STATUS_INVALID_DATA);
            // This driver leaves the network and forgets its keys; it stays off the air until it
            // is configured again.
            for (auto& key : s.wepKeys)
                key.clear();
            settings_.uniqueKey.clear();
            std::fill(std::begin(settings_.keyLengths), std::end(settings_.keyLengths), 0);
            // Clearing configured keeps the driver from rejoining. The key lengths were zeroed
            // above, so the configuration record shows no keys.
            s.configured = false;
            s.associated = false;
            s.ownCell = false;
            return SimDriver::Status(NDIS_STATUS_SUCCESS, 4);
        }
        default:
            return std::nullopt;
    }
}

// Builds a fresh zero-filled record sized for version_, so every field not written here, the key
// bytes included, reads as zero. The WPA use, authentication and cipher fields are written only
// for versions other than 3.
NdisRequestResult Ka410Emulator::QueryConfiguration(SimDriver& driver, BYTE* buffer,
                                                    DWORD length) const {
    const DriverState& s = driver.state();
    std::vector<BYTE> record(RecordSize(version_), 0);
    StoreU32(record, cfg::kVersion, version_);
    // The card identifier is cut short enough to leave at least one zero byte in its field, so the
    // text stays terminated.
    const std::size_t idLength =
        std::min<std::size_t>(settings_.cardId.size(), cfg::kCardIdSize - 1);
    std::copy_n(settings_.cardId.data(), idLength, &record[cfg::kCardId]);
    std::copy_n(s.desiredSsid.data(), std::min<std::size_t>(s.desiredSsid.size(), 32),
                &record[cfg::kSsid]);
    StoreU32(record, cfg::kSsidLength, static_cast<DWORD>(s.desiredSsid.size()));
    StoreU32(record, cfg::kBssType, s.infrastructureMode == ndis::kIBSS ? 2 : 1);
    StoreU32(record, cfg::kPowerMode, s.powerMode);
    StoreU32(record, cfg::kPrivacy, s.encryption == ndis::kEncryptionDisabled ? 0 : 1);
    StoreU32(record, cfg::kDefaultKey, static_cast<DWORD>(s.transmitKey));
    // The key slots stay zero: the driver does not hand its keys out.
    for (int i = 0; i < kKeySlots; ++i)
        StoreU32(record, cfg::kKeyLengths + 4 * i, settings_.keyLengths[i]);
    StoreU32(record, cfg::kMarker, 2);
    StoreU32(record, cfg::kTxPower, settings_.txPowerLevel);
    record[cfg::kQos] = settings_.qos;
    // The ad hoc channel word is reported only in ad hoc mode. Its high 16 bits hold MHz and its
    // low 16 bits the band code, as SetConfiguration splits it.
    StoreU32(record, cfg::kAdhocChannel,
             s.infrastructureMode == ndis::kIBSS ? settings_.adhocChannelWord : 0);
    StoreU32(record, cfg::kBandMask, settings_.bandMask);
    StoreU32(record, cfg::kPreamble, settings_.preamble);
    if (version_ != 3) {
        StoreU32(record, cfg::kWpaInUse, settings_.wpaInUse);
        StoreU32(record, cfg::kAuth, settings_.authCode);
        StoreU32(record, cfg::kCipher, settings_.cipherCode);
    }
    return SimDriver::Answer(buffer, length, record);
}

// Applies a whole record in two phases: every field is checked first, and state is written only if
// all checks pass, so a rejected record leaves the driver unchanged. The record must be at least
// the size of version_'s layout and carry the same version number, so it cannot switch layouts.
NdisRequestResult Ka410Emulator::SetConfiguration(SimDriver& driver, const BYTE* buffer,
                                                  DWORD length) {
    if (version_ != 3 && version_ != 4)
        return SimDriver::Status(NDIS_STATUS_NOT_SUPPORTED);  // a layout this frame cannot read
    const DWORD size = RecordSize(version_);
    if (buffer == nullptr || length < size)
        return SimDriver::Status(NDIS_STATUS_INVALID_LENGTH, 0, size);
    auto u32 = [&](DWORD offset) { return *ReadU32(buffer, length, offset); };
    auto invalid = [](const char* what) {
        Trace("KA-410 emulator: configuration record rejected: %s\n", what);
        return SimDriver::Status(NDIS_STATUS_INVALID_DATA);
    };

    // Validate everything before anything changes.
    if (u32(cfg::kVersion) != version_)
        return invalid("version");
    const DWORD ssidLength = u32(cfg::kSsidLength);
    if (ssidLength > 32)
        return invalid("SSID length");
    const DWORD bssType = u32(cfg::kBssType);
    if (bssType != 1 && bssType != 2)
        return invalid("BSS type");
    const DWORD powerMode = u32(cfg::kPowerMode);
    if (powerMode > 2)
        return invalid("power mode");
    const bool privacy = u32(cfg::kPrivacy) != 0;
    DWORD keyLengths[kKeySlots];
    for (int i = 0; i < kKeySlots; ++i) {
        keyLengths[i] = u32(cfg::kKeyLengths + 4 * i);
        if (!ValidKeyLength(keyLengths[i]))
            return invalid("key length");
    }
    const DWORD txPower = u32(cfg::kTxPower);
    if (txPower > 4)
        return invalid("transmit power level");
    const bool adhoc = bssType == 2;
    const DWORD adhocWord = adhoc ? u32(cfg::kAdhocChannel) : 0;
    // The high half of the word is the channel in MHz and the low half the band code. For example,
    // 0x09850003 gives 2437 MHz with band code 3. In infrastructure mode the word is taken as 0,
    // so neither check below applies.
    const DWORD adhocKhz = (adhocWord >> 16) * 1000;
    if (adhocKhz != 0 && !Allowed(static_cast<int>(adhocKhz / 1000)))
        return invalid("ad hoc channel outside the regulatory domain");
    const DWORD bandCode = adhocWord & 0xFFFF;
    if (bandCode > 3)
        return invalid("ad hoc band");
    DWORD wpaInUse = 0;
    DWORD auth = privacy ? 3 : 0;  // version 3 records carry no mode: WEP tries both
    DWORD cipher = 1;
    // Only version-4 records carry WPA use, authentication and cipher, and the cipher is checked
    // only when privacy is on.
    if (version_ == 4) {
        wpaInUse = u32(cfg::kWpaInUse);
        auth = u32(cfg::kAuth);
        cipher = u32(cfg::kCipher);
        if (auth > 5)
            return invalid("authentication");
        if (privacy && cipher != 1 && cipher != 3 && cipher != 5)
            return invalid("cipher");
    }
    // The default key index matters only for WEP, so WPA and open records may carry any value
    // there.
    const bool wep = privacy && cipher == 1;
    const DWORD defaultKey = u32(cfg::kDefaultKey);
    if (wep && defaultKey > 3)
        return invalid("default key index");

    // The keys are enciphered with the card identifier the driver finds in its key.
    const std::string cardId = ReadRegistryText(driver.registryKey(), "CardCfgId").value_or("");
    std::vector<BYTE> keys[kKeySlots];
    for (int i = 0; i < kKeySlots; ++i) {
        // Slot i's ciphertext starts at kKeys plus kKeySlotSize times i. A slot that fails to
        // decipher stays empty and is recorded with length 0 below.
        if (keyLengths[i] != 0)
            keys[i] =
                DecipherKey(cardId, buffer + cfg::kKeys + cfg::kKeySlotSize * i, keyLengths[i]);
    }

    DriverState& s = driver.state();
    settings_.cardId = cardId;
    s.desiredSsid.assign(buffer + cfg::kSsid, buffer + cfg::kSsid + ssidLength);
    s.configured = true;
    s.infrastructureMode = adhoc ? ndis::kIBSS : ndis::kInfrastructure;
    s.powerMode = powerMode;
    for (int i = 0; i < 4; ++i)
        s.wepKeys[i] = keys[i];
    settings_.uniqueKey = keys[4];
    for (int i = 0; i < kKeySlots; ++i)
        settings_.keyLengths[i] = keys[i].empty() ? 0 : static_cast<BYTE>(keyLengths[i]);
    // The transmit key changes only for WEP records; other records keep the previous index.
    if (wep)
        s.transmitKey = static_cast<int>(defaultKey);
    if (!privacy) {
        s.encryption = ndis::kEncryptionDisabled;
    } else if (cipher == 3) {
        s.encryption = ndis::kEncryption3Enabled;
    } else if (cipher == 5) {
        s.encryption = ndis::kEncryption2Enabled;
    } else {
        s.encryption = ndis::kEncryption1Enabled;
    }
    // Codes 0 and 1 both give open; the check above limits auth to 5, and a version-3 record
    // yields only 0 or 3.
    switch (auth) {
        case 2:
            s.authMode = ndis::kAuthShared;
            break;
        case 3:
            s.authMode = ndis::kAuthAutoSwitch;
            break;
        case 4:
            s.authMode = ndis::kAuthWPA;
            break;
        case 5:
            s.authMode = ndis::kAuthWPAPSK;
            break;
        default:
            s.authMode = ndis::kAuthOpen;
            break;
    }
    // A zero channel keeps the previous home frequency.
    if (adhocKhz != 0)
        s.dsConfigKhz = adhocKhz;
    if (adhoc)
        s.cellBand = BandOfCode(bandCode);
    settings_.adhocChannelWord = adhocWord;
    settings_.bandMask = u32(cfg::kBandMask) & 0x1F;
    settings_.txPowerLevel = txPower;
    settings_.qos = buffer[cfg::kQos] != 0 ? 1 : 0;
    settings_.preamble = u32(cfg::kPreamble);
    settings_.wpaInUse = wpaInUse;
    settings_.authCode = auth;
    settings_.cipherCode = cipher;
    // Called last, after every field has been stored.
    driver.ConfigurationChanged();
    return SimDriver::Status(NDIS_STATUS_SUCCESS, size);
}

// Fills a zero-filled status block. When associated, rates, signal, channel, BSSID and SSID come
// from the joined network; otherwise only the home channel is filled, and only while the radio is
// on. Power mode, privacy, the domain in the upper half of its word and the supported bands are
// filled in both cases.
NdisRequestResult Ka410Emulator::QueryStatus(const SimDriver& driver, BYTE* buffer,
                                             DWORD length) const {
    const DriverState& s = driver.state();
    std::vector<BYTE> block(kStatusSize, 0);
    if (s.associated) {
        const NetworkDesc& bss = s.bss;
        StoreU32(block, status::kTxRate, RateOf(bss.band));
        // The signal is rssi plus 95, floored at 0: an rssi of -60 gives 35, and -100 gives 0.
        StoreU32(block, status::kRawSignal, static_cast<DWORD>(std::max(0, bss.rssi + 95)));
        StoreU32(block, status::kRxRate, RateOf(bss.band));
        // The low half holds MHz and the high half ChannelFlags. For example, 2437 MHz on B with a
        // version-4 driver gives 0x12000985.
        StoreU32(block, status::kChannel, bss.frequencyKhz / 1000 | ChannelFlags(bss.band) << 16);
        StoreU32(block, status::kConnected, 1);
        std::copy_n(bss.bssid.data(), bss.bssid.size(), &block[status::kBssid]);
        std::copy_n(bss.ssid.data(), std::min<std::size_t>(bss.ssid.size(), 32),
                    &block[status::kSsid]);
        StoreU32(block, status::kAdhoc, bss.mode == NetworkMode::kAdhoc ? 1 : 0);
    } else {
        // Searching: the radio sits on its home channel; switched off it operates on none.
        if (s.radioOn) {
            // Above 3,000,000 kHz the home channel counts as band A; below that, the cell band
            // from the ad hoc settings is used.
            const Band band = s.dsConfigKhz > 3000000 ? Band::kA : s.cellBand;
            StoreU32(block, status::kChannel, s.dsConfigKhz / 1000 | ChannelFlags(band) << 16);
        }
        StoreU32(block, status::kAdhoc, s.infrastructureMode == ndis::kIBSS ? 1 : 0);
    }
    StoreU32(block, status::kPowerMode, s.powerMode);
    StoreU32(block, status::kPrivacy, s.encryption == ndis::kEncryptionDisabled ? 0 : 1);
    StoreU32(block, status::kRegulatory, domain_ << 16);
    StoreU32(block, status::kBands, Ka410SupportedBands(domain_));
    return SimDriver::Answer(buffer, length, block);
}

// Builds the counters from the driver's frame and error totals. Multicast is a fixed share (1/16
// of sent frames, 1/8 of received), byte counts assume every frame is kFrameBytes long, and
// retries and duplicates are fixed fractions. Example: 160 sent frames give 10 multicast, 150
// unicast, 240000 bytes and 16 retries.
NdisRequestResult Ka410Emulator::QueryStatistics(const SimDriver& driver, BYTE* buffer,
                                                 DWORD length) const {
    const DriverState& s = driver.state();
    const std::uint64_t tx = s.txFrames;
    const std::uint64_t rx = s.rxFrames;
    const std::uint64_t txMulticast = tx / 16;
    const std::uint64_t rxMulticast = rx / 8;
    // Frames above the RTS threshold go out after an RTS/CTS exchange.
    const std::uint64_t rts = s.rtsThreshold < kFrameBytes ? tx : 0;
    std::vector<BYTE> block(kStatisticsSize, 0);
    StoreU64(block, 0, tx);                           // transmitted frames
    StoreU64(block, 8, txMulticast);                  // of which multicast
    StoreU64(block, 16, tx - txMulticast);            // of which unicast
    StoreU64(block, 24, 0);                           // broadcast
    StoreU64(block, 32, tx * kFrameBytes);            // transmitted bytes
    StoreU64(block, 40, txMulticast * kFrameBytes);   // multicast bytes
    StoreU64(block, 48, tx / 10);                     // retries
    StoreU64(block, 56, s.txErrors);                  // transmit failures
    StoreU64(block, 64, 0);                           // discarded
    StoreU64(block, 72, rx);                          // received frames
    StoreU64(block, 80, rxMulticast);                 // of which multicast
    StoreU64(block, 88, rx - rxMulticast);            // of which unicast
    StoreU64(block, 96, 0);                           // broadcast
    StoreU64(block, 104, rx * kFrameBytes);           // received bytes
    StoreU64(block, 112, rxMulticast * kFrameBytes);  // multicast bytes
    StoreU64(block, 120, 0);                          // decryption failures
    StoreU64(block, 128, rx / 50);                    // duplicates
    StoreU64(block, 136, rts);                        // RTS successes
    StoreU64(block, 144, 0);                          // RTS failures
    StoreU64(block, 152, 0);                          // ACK failures
    StoreU64(block, 160, s.rxErrors);                 // receive failures
    return SimDriver::Answer(buffer, length, block);
}

// Writes one fixed-size entry per scan result, in scan order; an empty scan list gives an empty
// answer. Each entry holds the BSSID at 0, the SSID length at 8 and its text at 12, the signal at
// 48, the beacon interval at 52 and the channel word at 56, coded as in QueryStatus.
NdisRequestResult Ka410Emulator::QueryBandList(const SimDriver& driver, BYTE* buffer,
                                               DWORD length) const {
    const DriverState& s = driver.state();
    std::vector<BYTE> list(s.scanResults.size() * kBandEntrySize, 0);
    for (std::size_t i = 0; i < s.scanResults.size(); ++i) {
        const NetworkDesc& net = s.scanResults[i];
        const auto at = static_cast<DWORD>(i * kBandEntrySize);
        std::copy_n(net.bssid.data(), net.bssid.size(), &list[at]);
        // Hidden networks report a zero-length SSID, so their name bytes stay zero.
        const std::size_t ssidLength = net.hidden ? 0 : std::min<std::size_t>(net.ssid.size(), 32);
        StoreU32(list, at + 8, static_cast<DWORD>(ssidLength));
        std::copy_n(net.ssid.data(), ssidLength, &list[at + 12]);
        StoreU32(list, at + 48, static_cast<DWORD>(std::max(0, net.rssi + 95)));
        StoreU32(list, at + 52, 100);  // beacon interval
        StoreU32(list, at + 56, net.frequencyKhz / 1000 | ChannelFlags(net.band) << 16);
    }
    return SimDriver::Answer(buffer, length, list);
}

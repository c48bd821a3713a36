/*
 * Emulates the RM-470 driver on top of SimDriver. LoadParameters reads the registry start-up
 * settings into the shared DriverState and into this class's domain, hidden SSID and offered
 * BSSIDs. Request answers the vendor codes and the BSSID set before SimDriver's standard handling
 * sees them, and Hears and MayJoin filter what the scan and the association logic can reach. The
 * domain from the description limits channels through kDomains. A hidden network becomes joinable
 * only after the hidden-SSID record has set hiddenSsid_ and a later BSSID set has added that
 * network's BSSID to offered_; setting the hidden SSID again empties that list, and so does a
 * reload.
 */
#include "sim/rm470/rm470_emulator.h"

#include <algorithm>
#include <string>

#include "platform/hex_text.h"
#include "platform/le_bytes.h"
#include "sim/domain_channels.h"
#include "sim/ka410/ka410_emulator.h"
#include "sim/machine_registry.h"
#include "sim/ndis_oids.h"
#include "sim/sim_driver.h"

using namespace rm470;

namespace {

// First and last channel of each domain this driver knows.
constexpr DomainChannels kDomains[] = {
    {0x10, 1, 11},  {0x20, 1, 11}, {0x30, 1, 13}, {0x31, 10, 11},
    {0x32, 10, 13}, {0x40, 1, 14}, {0x41, 1, 14}, {0x42, 1, 14},
};

}  // namespace

namespace rm470 {

// Maps dBm linearly at two units per dB above -110, clamped to 0-255: -110 dBm or less gives 0,
// -60 dBm gives 100, -20 dBm gives 180, and 18 dBm gives 256, which is clamped to 255.
BYTE LinkQualityOfRssi(int dbm) {
    return static_cast<BYTE>(std::clamp(2 * (dbm + 110), 0, 255));
}

}  // namespace rm470

// Checks the channel against the kDomains row for domain_, which LoadParameters takes from the
// description.
bool Rm470Emulator::ChannelAllowed(int channel) const {
    return DomainAllowsChannel(kDomains, domain_, channel);
}

// Only networks below 3,000,000 kHz on a channel of the current domain reach the scan results and
// CanJoin, and so association.
bool Rm470Emulator::Hears(const SimDriver&, const NetworkDesc& net) const {
    return net.frequencyKhz < 3000000 && ChannelAllowed(net.channel);
}

// Visible networks always pass here. The other join rules stay in SimDriver::CanJoin, which asks
// this only after Hears has passed.
bool Rm470Emulator::MayJoin(const SimDriver&, const NetworkDesc& net) const {
    if (!net.hidden)
        return true;
    // A hidden access point answers only a station that knows its SSID and its BSSID.
    return hiddenSsid_ == net.ssid &&
           std::find(offered_.begin(), offered_.end(), net.bssid) != offered_.end();
}

// Runs from SimDriver::Load after the state has been reset, so any field not set here keeps its
// DriverState default. Values out of range are ignored rather than clamped.
void Rm470Emulator::LoadParameters(SimDriver& driver) {
    // The description's domain is cut to a byte. Clearing the hidden SSID and offered BSSIDs means
    // a reload forgets them.
    domain_ = static_cast<BYTE>(ka410::DomainOfDescription(driver.desc().regulatoryDomainJson));
    hiddenSsid_.clear();
    offered_.clear();
    DriverState& s = driver.state();
    s.cellBand = Band::kB;
    const std::string& key = driver.registryKey();
    auto number = [&](const char* name) { return ReadRegistryNumber(key, name); };

    // No "SSID" means any network.
    const auto ssid = ReadRegistryText(key, "SSID");
    if (ssid && ssid->size() <= 32)
        s.desiredSsid.assign(ssid->begin(), ssid->end());
    // The driver is marked configured whether or not an SSID was read, so the UpdateAssociation
    // that Load runs can join at once.
    s.configured = true;
    // Only 0 and 1 are accepted; other values keep the default mode.
    if (auto type = number("NetworkType"); type && *type <= 1)
        s.infrastructureMode = *type;
    // The channel must be allowed in the current domain. It is stored as a B-band frequency in
    // dsConfigKhz, which own ad hoc cells and the channel query use.
    if (auto channel = number("DSChannel"); channel && ChannelAllowed(static_cast<int>(*channel)))
        s.dsConfigKhz = ChannelToFrequencyKhz(static_cast<int>(*channel), Band::kB);
    // Registry value 2 becomes power mode 1 and 3 becomes 2; any other value, 1 included, becomes
    // 0.
    if (auto ps = number("PSMode"))
        s.powerMode = *ps == 2 ? 1 : *ps == 3 ? 2 : 0;
    // Fragmentation is accepted only in 256-2346, and RTS only in 0-2347.
    if (auto frag = number("FragThresh"); frag && *frag >= 256 && *frag <= 2346)
        s.fragmentationThreshold = *frag;
    if (auto rts = number("RTSThresh"); rts && *rts <= 2347)
        s.rtsThreshold = *rts;

    // Encryption starts off and authentication open. They stay that way unless a key string of the
    // right length for a known WepReq is present.
    s.encryption = ndis::kEncryptionDisabled;
    s.authMode = ndis::kAuthOpen;
    const DWORD wepReq = number("WepReq").value_or(0);
    // WepReq 2 means four keys of 10 hex digits and WepReq 6 four keys of 26. For example, WepReq
    // 2 needs DefaultKeys of exactly 40 characters, split at offsets 0, 10, 20 and 30.
    const std::size_t keyDigits = wepReq == 2 ? 10 : wepReq == 6 ? 26 : 0;
    const auto keys = ReadRegistryText(key, "DefaultKeys");
    // Any other WepReq or key-string length returns here with WEP off, but the settings read above
    // are kept.
    if (keyDigits == 0 || !keys || keys->size() != 4 * keyDigits)
        return;
    for (int i = 0; i < 4; ++i) {
        const std::string quarter = keys->substr(i * keyDigits, keyDigits);
        std::vector<BYTE> bytes;
        // A quarter that fails to parse leaves that key slot empty, yet encryption is still
        // switched on below.
        if (ParseHexBytes(quarter, &bytes))
            s.wepKeys[i] = std::move(bytes);
    }
    // DefaultKeyId counts from 1, so 1-4 become transmit key 0-3; other values keep the default
    // index.
    if (auto id = number("DefaultKeyId"); id && *id >= 1 && *id <= 4)
        s.transmitKey = static_cast<int>(*id - 1);
    s.encryption = ndis::kEncryption1Enabled;
    const auto alg = number("AuthentAlg");
    // Without AuthentAlg the mode is auto-switch. Value 1 gives shared, and any other value gives
    // open.
    s.authMode = !alg ? ndis::kAuthAutoSwitch : *alg == 1 ? ndis::kAuthShared : ndis::kAuthOpen;
}

// Returns nullopt for codes it does not handle so that SimDriver falls back to its standard
// handling. The vendor codes here are each either query-only or set-only.
std::optional<NdisRequestResult> Rm470Emulator::Request(SimDriver& driver, bool query, DWORD oid,
                                                        BYTE* buffer, DWORD length) {
    DriverState& s = driver.state();
    switch (oid) {
        case OID_LINK_QUALITY:
            if (!query)
                return SimDriver::Status(NDIS_STATUS_NOT_SUPPORTED);
            // Reports 0 when not associated; otherwise the quality byte of the joined network's
            // RSSI, as a one-byte answer.
            return SimDriver::Answer(buffer, length,
                                     {s.associated ? LinkQualityOfRssi(s.bss.rssi) : BYTE{0}});
        case OID_RADIO: {
            if (!query)
                return SimDriver::Status(NDIS_STATUS_NOT_SUPPORTED);
            // A query of this code carries an input value in its first four bytes. A buffer too
            // short for it fails with four bytes needed.
            auto value = ReadU32(buffer, length, 0);
            if (!value)
                return SimDriver::Status(NDIS_STATUS_BUFFER_TOO_SHORT, 0, 4);
            // 0 and 1 switch the radio; any other value only asks.
            if (*value == 0 || *value == 1) {
                // Turning the radio off drops the association, any own ad hoc cell and the scan
                // list, while turning it on rescans at once. In both cases UpdateAssociation then
                // runs so that association follows the new radio state.
                s.radioOn = *value == 1;
                if (!s.radioOn) {
                    s.associated = false;
                    s.ownCell = false;
                    s.scanResults.clear();
                } else {
                    driver.CompleteScan(driver.environment());
                }
                driver.UpdateAssociation(driver.environment());
            }
            // The answer overwrites the same four bytes with the resulting radio state.
            return SimDriver::AnswerU32(buffer, length, s.radioOn ? 1 : 0);
        }
        case OID_CHANNEL:
            if (!query)
                return SimDriver::Status(NDIS_STATUS_NOT_SUPPORTED);
            // While associated this is the joined network's channel; otherwise it is the channel
            // of dsConfigKhz.
            return SimDriver::AnswerU32(
                buffer, length,
                static_cast<DWORD>(s.associated ? s.bss.channel
                                                : FrequencyKhzToChannel(s.dsConfigKhz)));
        case OID_DOMAIN:
            if (!query)
                return SimDriver::Status(NDIS_STATUS_NOT_SUPPORTED);
            return SimDriver::Answer(buffer, length, {domain_});
        case OID_HIDDEN_SSID: {
            if (query)
                return SimDriver::Status(NDIS_STATUS_NOT_SUPPORTED);
            // The record is kHiddenSsidSize bytes: six bytes that must be zero, a length byte at
            // offset 6 of at most 32, and the SSID from offset 7, so 7 + 32 = 39.
            if (buffer == nullptr || length < kHiddenSsidSize)
                return SimDriver::Status(NDIS_STATUS_INVALID_LENGTH, 0, kHiddenSsidSize);
            const BYTE ssidLength = buffer[6];
            if (ssidLength > 32 || std::any_of(buffer, buffer + 6, [](BYTE b) { return b != 0; }))
                return SimDriver::Status(NDIS_STATUS_INVALID_DATA);
            hiddenSsid_.assign(buffer + 7, buffer + 7 + ssidLength);
            // Clearing offered_ means BSSIDs offered before this SSID no longer make a hidden
            // network joinable.
            offered_.clear();
            return SimDriver::Status(NDIS_STATUS_SUCCESS, kHiddenSsidSize);
        }
        case OID_ADHOC_CHANNEL: {
            if (query)
                return SimDriver::Status(NDIS_STATUS_NOT_SUPPORTED);
            // Only sets are accepted, and the channel must belong to the current domain.
            auto channel = ReadU32(buffer, length, 0);
            if (!channel)
                return SimDriver::Status(NDIS_STATUS_INVALID_LENGTH, 0, 4);
            if (!ChannelAllowed(static_cast<int>(*channel)))
                return SimDriver::Status(NDIS_STATUS_INVALID_DATA);
            // Only dsConfigKhz changes; no re-association runs here.
            s.dsConfigKhz = ChannelToFrequencyKhz(static_cast<int>(*channel), Band::kB);
            return SimDriver::Status(NDIS_STATUS_SUCCESS, 4);
        }
        // Queries of this standard code fall through to SimDriver, while a set is taken here and
        // recorded as an offered BSSID.
        case ndis::OID_802_11_BSSID: {
            if (query)
                return std::nullopt;
            if (buffer == nullptr || length < 6)
                return SimDriver::Status(NDIS_STATUS_INVALID_LENGTH, 0, 6);
            MacAddress bssid{};
            std::copy_n(buffer, 6, bssid.begin());
            // A BSSID with the group bit set (bit 0 of the first byte) is refused.
            if ((bssid[0] & 0x01) != 0)
                return SimDriver::Status(NDIS_STATUS_INVALID_DATA);
            // A repeated BSSID is appended again. ConfigurationChanged then drops keys and
            // association and re-associates, so a hidden network with the matching SSID and this
            // BSSID can now be joined.
            offered_.push_back(bssid);
            driver.ConfigurationChanged();
            return SimDriver::Status(NDIS_STATUS_SUCCESS, 6);
        }
        default:
            return std::nullopt;
    }
}

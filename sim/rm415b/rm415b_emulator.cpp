/*
 * Emulates the RM-415B driver's private requests on top of a SimDriver. Request routes each
 * private OID to a handler that reads or changes the shared DriverState; the emulator itself keeps
 * only the rate code, preamble, regulatory domain and statistics baselines. LoadParameters sets
 * the domain that every channel check uses and fills the state from registry values. QueryRecord
 * builds the device record as a fixed byte layout, SetRecord checks one in full before changing
 * anything, and the scan and statistics answers are packed from the same state.
 */
#include "sim/rm415b/rm415b_emulator.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/hex_text.h"
#include "platform/le_bytes.h"
#include "platform/trace.h"
#include "sim/domain_channels.h"
#include "sim/dotted_version.h"
#include "sim/ka410/ka410_emulator.h"
#include "sim/machine_registry.h"
#include "sim/ndis_oids.h"
#include "sim/sim_driver.h"

using namespace rm415b;

namespace {

// Every frame counts as this many bytes in the statistics block.
constexpr DWORD kFrameBytes = 1500;

// Device record offsets, as this driver lays the record out.
namespace rec {
// SSID bytes run from 2 to 33, the thresholds are 16-bit values at 38 and 40 and the BSSID fills
// 42 to 47. Link, signal and quality follow, then the reserved block at 51 to 54 completes the 55
// bytes.
constexpr DWORD kMode = 0;  // 1 infrastructure, 0 ad hoc, 2 automatic
constexpr DWORD kChannel = 1;
constexpr DWORD kSsid = 2;
constexpr DWORD kSsidLength = 34;
constexpr DWORD kRate = 35;
constexpr DWORD kPower = 36;
constexpr DWORD kPreamble = 37;
constexpr DWORD kFragment = 38;
constexpr DWORD kRts = 40;
constexpr DWORD kBssid = 42;
constexpr DWORD kLink = 48;
constexpr DWORD kSignal = 49;
constexpr DWORD kQuality = 50;
}  // namespace rec

// Link byte values; 0 means the radio is off or nothing is configured.
constexpr BYTE kLinkUp = 5;
constexpr BYTE kLinkSearching = 1;

// First and last channel of each domain this driver knows.
constexpr DomainChannels kDomainChannels[] = {
    {0x10, 1, 11},  {0x20, 1, 11},  {0x30, 1, 13}, {0x31, 10, 11},
    {0x32, 10, 13}, {0x40, 14, 14}, {0x41, 1, 14}, {0x50, 3, 9},
};

// Four-byte answer, used by every private request whose reply is one value.
NdisRequestResult Answer4(BYTE* buffer, DWORD length, DWORD value) {
    return SimDriver::AnswerU32(buffer, length, value);
}

}  // namespace

namespace rm415b {

// Two percent per dBm above -100: -70 dBm gives 60, and -45 gives 110, which is clamped to 100.
BYTE PercentOfRssi(int dbm) {
    return static_cast<BYTE>(std::clamp(2 * (dbm + 100), 0, 100));
}

}  // namespace rm415b

// Uses domain_, so a check made before LoadParameters sees the default domain 0x10, which the
// table gives channels 1 to 11.
bool Rm415bEmulator::ChannelAllowed(int channel) const {
    return DomainAllowsChannel(kDomainChannels, domain_, channel);
}

// 3,000,000 kHz is 3 GHz, above every 2.4 GHz channel and below the 5 GHz band.
bool Rm415bEmulator::Hears(const SimDriver&, const NetworkDesc& net) const {
    // An 802.11b radio: 2.4 GHz only, and only where the domain allows.
    return net.frequencyKhz < 3000000 && ChannelAllowed(net.channel);
}

void Rm415bEmulator::LoadParameters(SimDriver& driver) {
    // The domain is set first because the Channel check below depends on it; the emulator's own
    // fields go back to their defaults so a reload forgets the previous values.
    domain_ = static_cast<BYTE>(ka410::DomainOfDescription(driver.desc().regulatoryDomainJson));
    rateCode_ = 4;
    preamble_ = 0;
    txBase_ = 0;
    rxBase_ = 0;
    DriverState& s = driver.state();
    const std::string& key = driver.registryKey();
    auto number = [&](const char* name) { return ReadRegistryNumber(key, name); };

    // A value outside its field's range leaves the state as it was; mode 2 (automatic) can only
    // come from the device record.
    if (auto mode = number("Operating_Mode"); mode && *mode <= 1)
        s.infrastructureMode = *mode == 0 ? ndis::kIBSS : ndis::kInfrastructure;
    if (auto channel = number("Channel"); channel && ChannelAllowed(static_cast<int>(*channel)))
        s.dsConfigKhz = ChannelToFrequencyKhz(static_cast<int>(*channel), Band::kB);
    s.cellBand = Band::kB;
    if (auto ssid = ReadRegistryText(key, "ESSID"); ssid && ssid->size() <= 32) {
        s.desiredSsid.assign(ssid->begin(), ssid->end());
        s.configured = true;
    }
    if (auto rate = number("Rate"); rate && *rate <= 4)
        rateCode_ = static_cast<BYTE>(*rate);
    if (auto preamble = number("PreambleType"))
        preamble_ = static_cast<BYTE>(*preamble);
    // Thresholds are capped at 0xFFFF because the record holds them in 16 bits.
    if (auto frag = number("Frag_Threshold"); frag && *frag <= 0xFFFF)
        s.fragmentationThreshold = *frag;
    if (auto rts = number("RTS_Threshold"); rts && *rts <= 0xFFFF)
        s.rtsThreshold = *rts;
    if (auto power = number("PowerMgmtMode"); power && *power <= 2)
        s.powerMode = *power;

    // WEP_KEY_1 to WEP_KEY_4 fill slots 0 to 3; only keys that parse to 5 or 13 bytes are kept.
    for (int i = 0; i < 4; ++i) {
        const std::string name = "WEP_KEY_" + std::to_string(i + 1);
        auto text = ReadRegistryText(key, name.c_str());
        if (!text)
            continue;
        std::vector<BYTE> bytes;
        if (ParseHexBytes(*text, &bytes) && (bytes.size() == 5 || bytes.size() == 13))
            s.wepKeys[i] = std::move(bytes);
    }
    if (auto index = number("WEP_KEY_INDEX"); index && *index <= 3)
        s.transmitKey = static_cast<int>(*index);
    // Any nonzero level turns WEP on, and a missing one counts as 0; authentication 0 is open, 1
    // shared and every other value automatic switching.
    const DWORD level = number("EncryptionLevel").value_or(0);
    s.encryption = level != 0 ? ndis::kEncryption1Enabled : ndis::kEncryptionDisabled;
    const DWORD auth = number("AuthenticationType").value_or(0);
    s.authMode = auth == 0   ? ndis::kAuthOpen
                 : auth == 1 ? ndis::kAuthShared
                             : ndis::kAuthAutoSwitch;
}

std::optional<NdisRequestResult> Rm415bEmulator::Request(SimDriver& driver, bool query, DWORD oid,
                                                         BYTE* buffer, DWORD length) {
    DriverState& s = driver.state();
    // Query-sets carry their value in the query buffer.
    auto carried = [&]() { return ReadU32(buffer, length, 0); };
    switch (oid) {
        case OID_CONFIGURATION:
            return query ? QueryRecord(driver, buffer, length) : SetRecord(driver, buffer, length);
        // Reachable only as a query; the carried value decides whether it switches the radio or
        // only reports its state.
        case OID_RADIO: {
            if (!query)
                return SimDriver::Status(NDIS_STATUS_NOT_SUPPORTED);
            auto value = carried();
            if (!value)
                return SimDriver::Status(NDIS_STATUS_BUFFER_TOO_SHORT, 0, 4);
            // 0 and 1 switch the radio; any other value only asks.
            if (*value == 0 || *value == 1) {
                s.radioOn = *value == 1;
                // Turning the radio off drops the link, any own cell and the scan list, and
                // turning it on refills the list at once. Either way UpdateAssociation then
                // settles the link against the new radio state.
                if (!s.radioOn) {
                    s.associated = false;
                    s.ownCell = false;
                    s.scanResults.clear();
                } else {
                    driver.CompleteScan(driver.environment());
                }
                driver.UpdateAssociation(driver.environment());
            }
            return Answer4(buffer, length, s.radioOn ? 1 : 0);
        }
        case OID_SCAN: {
            if (!query)
                return SimDriver::Status(NDIS_STATUS_NOT_SUPPORTED);
            auto value = carried();
            if (!value)
                return SimDriver::Status(NDIS_STATUS_BUFFER_TOO_SHORT, 0, 4);
            // Only 0 starts a scan, and only with the radio on; the standard list-scan set does
            // the work, so timing and results match a standard scan.
            if (*value != 0 || !s.radioOn)
                return SimDriver::Status(NDIS_STATUS_INVALID_DATA);
            // The frame's scan runs the search and its timing.
            driver.StandardRequest(false, ndis::OID_802_11_BSSID_LIST_SCAN, nullptr, 0);
            return Answer4(buffer, length, 0);
        }
        case OID_SCAN_STATE:
            if (!query)
                return SimDriver::Status(NDIS_STATUS_NOT_SUPPORTED);
            // Busy while scanDueMs() is nonzero, ready otherwise.
            return Answer4(buffer, length, driver.scanDueMs() ? kScanBusy : kScanReady);
        case OID_SCAN_RESULTS:
            if (!query)
                return SimDriver::Status(NDIS_STATUS_NOT_SUPPORTED);
            return QueryScanResults(driver, buffer, length);
        case OID_VERSION: {
            if (!query)
                return SimDriver::Status(NDIS_STATUS_NOT_SUPPORTED);
            // A product tag, then the four firmware numbers.
            std::vector<BYTE> record = {'R', '4', '1', '5', 'B', 0, 0, 0, 0, 0, 0, 0, 0};
            const auto parts = ParseDottedVersion(driver.desc().firmwareVersion);
            for (std::size_t i = 0; i < parts.size(); ++i) {
                StoreU16(record, 5 + 2 * i, static_cast<WORD>(parts[i]));
            }
            return SimDriver::Answer(buffer, length, record);
        }
        case OID_DOMAIN:
            if (!query)
                return SimDriver::Status(NDIS_STATUS_NOT_SUPPORTED);
            return SimDriver::Answer(buffer, length, {domain_});
        case OID_STATISTICS:
            if (!query)
                return SimDriver::Status(NDIS_STATUS_NOT_SUPPORTED);
            return QueryStatistics(driver, buffer, length);
        case OID_CLEAR_STATISTICS: {
            if (!query)
                return SimDriver::Status(NDIS_STATUS_NOT_SUPPORTED);
            if (!carried())
                return SimDriver::Status(NDIS_STATUS_BUFFER_TOO_SHORT, 0, 4);
            // Clearing stores the current totals as baselines instead of zeroing the shared
            // counters; the carried value itself is ignored.
            txBase_ = s.txFrames;
            rxBase_ = s.rxFrames;
            return Answer4(buffer, length, 0);
        }
        default:
            return std::nullopt;
    }
}

NdisRequestResult Rm415bEmulator::QueryRecord(const SimDriver& driver, BYTE* buffer,
                                              DWORD length) const {
    const DriverState& s = driver.state();
    std::vector<BYTE> record(kRecordSize, 0);
    record[rec::kMode] = static_cast<BYTE>(s.infrastructureMode);
    // When associated, the SSID and channel come from the joined network, otherwise from the
    // configuration; the SSID is cut at 32 bytes to fit.
    const std::vector<BYTE>& ssid = s.associated ? s.bss.ssid : s.desiredSsid;
    const std::size_t ssidLength = std::min<std::size_t>(ssid.size(), 32);
    std::copy_n(ssid.begin(), ssidLength, record.begin() + rec::kSsid);
    record[rec::kSsidLength] = static_cast<BYTE>(ssidLength);
    record[rec::kChannel] =
        static_cast<BYTE>(s.associated ? s.bss.channel : FrequencyKhzToChannel(s.dsConfigKhz));
    record[rec::kRate] = rateCode_;
    record[rec::kPower] = static_cast<BYTE>(s.powerMode);
    record[rec::kPreamble] = preamble_;
    StoreU16(record, rec::kFragment, static_cast<WORD>(s.fragmentationThreshold));
    StoreU16(record, rec::kRts, static_cast<WORD>(s.rtsThreshold));
    if (s.associated) {
        std::copy(s.bss.bssid.begin(), s.bss.bssid.end(), record.begin() + rec::kBssid);
        record[rec::kLink] = kLinkUp;
        // Quality is 90 percent of the signal: a -70 dBm network gives signal 60 and quality 54.
        const BYTE percent = PercentOfRssi(s.bss.rssi);
        record[rec::kSignal] = percent;
        record[rec::kQuality] = static_cast<BYTE>(percent * 9 / 10);
    } else {
        // Searching only with the radio on and an SSID configured, else 0.
        record[rec::kLink] = s.radioOn && s.configured ? kLinkSearching : 0;
    }
    // The reserved bytes go out as the driver's own, so a record that is read, edited and written
    // back passes SetRecord's check.
    std::copy(kReserved.begin(), kReserved.end(), record.begin() + kReservedAt);
    return SimDriver::Answer(buffer, length, record);
}

NdisRequestResult Rm415bEmulator::SetRecord(SimDriver& driver, const BYTE* buffer, DWORD length) {
    // A short record is refused with the full 55 bytes given as the size needed.
    if (buffer == nullptr || length < kRecordSize)
        return SimDriver::Status(NDIS_STATUS_INVALID_LENGTH, 0, kRecordSize);
    auto invalid = [](const char* what) {
        Trace("RM-415B emulator: device record rejected: %s\n", what);
        return SimDriver::Status(NDIS_STATUS_INVALID_DATA);
    };
    // Every check comes before any state change, so a rejected record leaves the configuration
    // untouched.
    if (!std::equal(kReserved.begin(), kReserved.end(), buffer + kReservedAt))
        return invalid("reserved bytes changed");
    const BYTE mode = buffer[rec::kMode];
    if (mode > 2)
        return invalid("network mode");
    const BYTE ssidLength = buffer[rec::kSsidLength];
    if (ssidLength > 32)
        return invalid("SSID length");
    const BYTE rate = buffer[rec::kRate];
    if (rate > 4)
        return invalid("rate code");
    const BYTE power = buffer[rec::kPower];
    if (power > 2)
        return invalid("power mode");
    const BYTE channel = buffer[rec::kChannel];
    // The channel is checked only in ad hoc mode, where 0 keeps the current one; other modes
    // ignore the byte.
    if (mode == 0 && channel != 0 && !ChannelAllowed(channel))
        return invalid("channel outside the regulatory domain");

    DriverState& s = driver.state();
    s.infrastructureMode = mode == 0   ? ndis::kIBSS
                           : mode == 1 ? ndis::kInfrastructure
                                       : ndis::kAutoUnknown;
    if (mode == 0 && channel != 0)
        s.dsConfigKhz = ChannelToFrequencyKhz(channel, Band::kB);
    s.desiredSsid.assign(buffer + rec::kSsid, buffer + rec::kSsid + ssidLength);
    // configured is set even for an empty SSID, so the link byte then reads searching while the
    // radio is on.
    s.configured = true;
    rateCode_ = rate;
    s.powerMode = power;
    preamble_ = buffer[rec::kPreamble];
    // The thresholds are read as little-endian 16-bit values from bytes 38 and 40.
    const LEReader reader(std::span(buffer, length));
    WORD fragment = 0;
    WORD rts = 0;
    reader.U16(rec::kFragment, fragment);
    reader.U16(rec::kRts, rts);
    s.fragmentationThreshold = fragment;
    s.rtsThreshold = rts;
    // Called once, after every field has changed, so the driver reacts to the whole record at
    // once.
    driver.ConfigurationChanged();
    return SimDriver::Status(NDIS_STATUS_SUCCESS, kRecordSize);
}

NdisRequestResult Rm415bEmulator::QueryScanResults(const SimDriver& driver, BYTE* buffer,
                                                   DWORD length) const {
    const std::vector<NetworkDesc>& seen = driver.state().scanResults;
    // At most 30 entries of 46 bytes, 1380 bytes in all; with no results the answer is empty.
    const std::size_t count = std::min<std::size_t>(seen.size(), kMaxEntries);
    std::vector<BYTE> list(count * kEntrySize, 0);
    for (std::size_t i = 0; i < count; ++i) {
        const NetworkDesc& net = seen[i];
        // Channel at 0, SSID at 1 to 32 with its length at 33, BSSID at 34, signal percent at 40
        // and privacy at 41. Byte 42 stays zero, the beacon period takes 43 and 44, and the ad hoc
        // flag is at 45.
        BYTE* entry = list.data() + i * kEntrySize;
        entry[0] = static_cast<BYTE>(net.channel);
        const std::size_t ssidLength = net.hidden ? 0 : std::min<std::size_t>(net.ssid.size(), 32);
        std::copy_n(net.ssid.begin(), ssidLength, entry + 1);
        entry[33] = static_cast<BYTE>(ssidLength);
        std::copy(net.bssid.begin(), net.bssid.end(), entry + 34);
        entry[40] = PercentOfRssi(net.rssi);
        entry[41] = net.security == Security::kOpen ? 0 : 1;
        entry[43] = 100;  // beacon period, low byte first
        entry[44] = 0;
        entry[45] = net.mode == NetworkMode::kAdhoc ? 1 : 0;
    }
    return SimDriver::Answer(buffer, length, list);
}

NdisRequestResult Rm415bEmulator::QueryStatistics(const SimDriver& driver, BYTE* buffer,
                                                  DWORD length) const {
    const DriverState& s = driver.state();
    // Counts since the last clear; min makes a counter below its baseline read 0 instead of
    // wrapping.
    const std::uint64_t tx = s.txFrames - std::min(txBase_, s.txFrames);
    const std::uint64_t rx = s.rxFrames - std::min(rxBase_, s.rxFrames);
    LEWriter out;
    // Bytes are frames times 1500, cut to 32 bits, so 1000 frames read as 1,500,000; error counts
    // are not baselined, so clearing leaves them.
    out.U32(static_cast<DWORD>(tx * kFrameBytes));  // 0: bytes sent
    out.U32(static_cast<DWORD>(tx));                // 4: frames sent
    out.U32(s.txErrors);                            // 8: send failures
    out.U32(static_cast<DWORD>(tx / 10));           // 12: retries
    out.U32(static_cast<DWORD>(rx * kFrameBytes));  // 16: bytes received
    out.U32(static_cast<DWORD>(rx));                // 20: frames received
    out.U32(s.rxErrors);                            // 24: receive failures
    // Seven 4-byte fields fill 28 bytes; the other 52 of the 80 are zeros.
    out.Zeros(kStatisticsSize - out.size());
    return SimDriver::Answer(buffer, length, out.bytes());
}

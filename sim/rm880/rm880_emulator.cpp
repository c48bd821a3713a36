/*
 * Emulates the RM-880 driver. LoadParameters turns registry start-up settings into DriverState and
 * into this class's region, rate and preamble. Request answers the vendor codes and takes over
 * sets of the fragmentation and RTS thresholds with a wider upper bound. Hears limits networks to
 * the region's channel range. Every other request returns nullopt so that SimDriver's standard
 * handling answers it, and the region, taken from the description, stays fixed until the next
 * load.
 */
#include "sim/rm880/rm880_emulator.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/le_bytes.h"
#include "sim/dotted_version.h"
#include "sim/ka410/ka410_emulator.h"
#include "sim/machine_registry.h"
#include "sim/ndis_oids.h"
#include "sim/rm415b/rm415b_emulator.h"
#include "sim/sim_driver.h"

using namespace rm880;

namespace {

// Bytes per frame, used to turn SimDriver's frame counters into the byte counters reported here.
constexpr DWORD kFrameBytes = 1500;

// Pairs the region number the driver reports with the description's domain code and the channel
// range allowed there.
struct RegionRow {
    DWORD region;
    DWORD domain;
    int first;
    int last;
};
// Each region value 1-6 appears in one row, so a lookup by region finds at most one row.
constexpr RegionRow kRegions[] = {
    {1, 0x10, 1, 11},  {2, 0x30, 1, 13}, {3, 0x32, 10, 13},
    {4, 0x31, 10, 11}, {5, 0x40, 1, 14}, {6, 0x42, 1, 14},
};

// "TxRate" codes of the start-up parameters.
struct RateCode {
    DWORD code;
    DWORD rate;
};
// Codes 8 and 15 both give rate 22, and codes not listed leave the rate at its default.
constexpr RateCode kRateCodes[] = {{1, 2}, {2, 4}, {4, 11}, {8, 22}, {15, 22}};

// Accepts exactly the rates that kRateCodes can produce.
bool IsRate(DWORD rate) {
    return rate == 2 || rate == 4 || rate == 11 || rate == 22;
}

// Puts each decimal digit into its own 4-bit nibble, lowest digit first: 1234 gives 0x1234 and 7
// gives 0x7. Zero or negative input gives 0.
DWORD ToBcd(int value) {
    DWORD bcd = 0;
    for (int shift = 0; value > 0; shift += 4, value /= 10)
        bcd |= static_cast<DWORD>(value % 10) << shift;
    return bcd;
}

// Always answers eight little-endian bytes, so a four-byte buffer gets BUFFER_TOO_SHORT here, not
// the low half that the standard counters give.
NdisRequestResult Counter(BYTE* buffer, DWORD length, std::uint64_t value) {
    LEWriter out;
    out.U64(value);
    return SimDriver::Answer(buffer, length, out.bytes());
}

}  // namespace

namespace rm880 {

// Only the length is checked, and digits are taken from fixed offsets 0-3, 5-6 and 8-9 through
// atoi. For example, year 1234, month 5 and day 6 give 0x1234 | 0x06 << 16 | 0x05 << 24 =
// 0x05061234, and a string of any other length gives 0.
DWORD BcdDate(const std::string& isoDate) {
    if (isoDate.size() != 10)
        return 0;
    const int year = std::atoi(isoDate.substr(0, 4).c_str());
    const int month = std::atoi(isoDate.substr(5, 2).c_str());
    const int day = std::atoi(isoDate.substr(8, 2).c_str());
    return ToBcd(year) | ToBcd(day) << 16 | ToBcd(month) << 24;
}

// The description may name either a region number or a domain code. The first row matching either
// wins, and no match gives 0.
DWORD RegionOfDescription(const std::string& regulatoryDomainJson) {
    const DWORD value = ka410::DomainOfDescription(regulatoryDomainJson);
    for (const RegionRow& row : kRegions) {
        if (row.region == value || row.domain == value)
            return row.region;
    }
    return 0;
}

}  // namespace rm880

// Networks above 3,000,000 kHz are never heard. A region with no row, such as 0 from
// RegionOfDescription, falls back to channels 1-11.
bool Rm880Emulator::Hears(const SimDriver&, const NetworkDesc& net) const {
    if (net.frequencyKhz > 3000000)
        return false;
    for (const RegionRow& row : kRegions) {
        if (row.region == region_)
            return net.channel >= row.first && net.channel <= row.last;
    }
    return net.channel >= 1 && net.channel <= 11;
}

// Rate and preamble go back to their defaults before reading, so a reload drops values that
// earlier requests set.
void Rm880Emulator::LoadParameters(SimDriver& driver) {
    region_ = RegionOfDescription(driver.desc().regulatoryDomainJson);
    rate_ = 22;
    preamble_ = 0;
    DriverState& s = driver.state();
    s.cellBand = Band::kB;
    const std::string& key = driver.registryKey();
    auto number = [&](const char* name) { return ReadRegistryNumber(key, name); };

    // An SSID longer than 32 is ignored and leaves the driver unconfigured; without SSID the
    // driver stays unassociated after load until an SSID is set. "ANY" marks it configured but
    // leaves desiredSsid as the fresh state has it.
    if (auto ssid = ReadRegistryText(key, "SSID"); ssid && ssid->size() <= 32) {
        if (*ssid != "ANY")
            s.desiredSsid.assign(ssid->begin(), ssid->end());
        s.configured = true;
    }
    if (auto type = number("NetworkType"); type && *type <= 1)
        s.infrastructureMode = *type;
    // Any channel that ChannelToFrequencyKhz maps to a nonzero frequency is taken, without the
    // region check that Hears applies.
    if (auto channel = number("Channel")) {
        if (DWORD kHz = ChannelToFrequencyKhz(static_cast<int>(*channel), Band::kB))
            s.dsConfigKhz = kHz;
    }
    // A code not in kRateCodes keeps the rate at 22.
    if (auto code = number("TxRate")) {
        for (const RateCode& row : kRateCodes) {
            if (row.code == *code)
                rate_ = row.rate;
        }
    }
    // Only 1 selects power mode 1; every other value gives 0.
    if (auto ps = number("PSMode"))
        s.powerMode = *ps == 1 ? 1 : 0;
    if (auto frag = number("FragThreshold"); frag && *frag >= 256 && *frag <= kMaxThreshold)
        s.fragmentationThreshold = *frag;
    if (auto rts = number("RTSThreshold"); rts && *rts <= kMaxThreshold)
        s.rtsThreshold = *rts;
    if (auto preamble = number("Preamble"))
        preamble_ = *preamble == 1 ? 1 : 0;

    // WEP is enabled only when WepControl is 1 and KeyInfo has some bit set; otherwise encryption
    // is off and authentication open.
    const DWORD control = number("WepControl").value_or(0);
    const DWORD keyInfo = number("KeyInfo").value_or(0);
    if (control != 1 || keyInfo == 0) {
        s.encryption = ndis::kEncryptionDisabled;
        s.authMode = ndis::kAuthOpen;
        return;
    }
    for (int i = 0; i < 4; ++i) {
        // Bit i of KeyInfo says key i+1 exists, and bit i+8 makes it 13 bytes instead of 5. For
        // example, KeyInfo 0x0103 reads key1 as 13 bytes and key2 as 5 bytes.
        if ((keyInfo & (1u << i)) == 0)
            continue;
        const std::size_t size = (keyInfo & (1u << (i + 8))) != 0 ? 13 : 5;
        const std::string name = "key" + std::to_string(i + 1);
        auto bytes = ReadRegistryBinary(key, name.c_str());
        // A value of the wrong size, or a missing one, leaves that slot untouched.
        if (bytes && bytes->size() == size)
            s.wepKeys[i] = std::move(*bytes);
    }
    // WepKeyID counts from 0; values above 3 keep the default index.
    if (auto id = number("WepKeyID"); id && *id <= 3)
        s.transmitKey = static_cast<int>(*id);
    s.encryption = ndis::kEncryption1Enabled;
    // AuthAlgorithm 1 gives shared authentication, and an absent or other value gives open;
    // auto-switch is never chosen here.
    s.authMode = number("AuthAlgorithm").value_or(0) == 1 ? ndis::kAuthShared : ndis::kAuthOpen;
}

// Handles the vendor codes and the two threshold sets, and returning nullopt passes a request on
// to SimDriver. queryOnly answers a four-byte value to a query and refuses a set.
std::optional<NdisRequestResult> Rm880Emulator::Request(SimDriver& driver, bool query, DWORD oid,
                                                        BYTE* buffer, DWORD length) {
    DriverState& s = driver.state();
    auto value = [&]() { return ReadU32(buffer, length, 0); };
    auto queryOnly = [&](DWORD answer) {
        if (!query)
            return SimDriver::Status(NDIS_STATUS_NOT_SUPPORTED);
        return SimDriver::AnswerU32(buffer, length, answer);
    };
    switch (oid) {
        case OID_DRIVER_DATE:
            return queryOnly(BcdDate(driver.desc().driverDate));
        case OID_FIRMWARE: {
            const auto parts = ParseDottedVersion(driver.desc().firmwareVersion);
            // Packs the first four version parts, each cut to 8 bits, into one word with the first
            // part highest: parts a.b.c.d give a<<24 | b<<16 | c<<8 | d.
            return queryOnly(static_cast<DWORD>(parts[0] & 0xFF) << 24 |
                             static_cast<DWORD>(parts[1] & 0xFF) << 16 |
                             static_cast<DWORD>(parts[2] & 0xFF) << 8 | (parts[3] & 0xFF));
        }
        case OID_REGION:
            return queryOnly(region_);
        case OID_LINK_QUALITY:
            // Uses the RM-415B percentage of the joined network's RSSI, or 0 when not associated.
            return queryOnly(s.associated ? rm415b::PercentOfRssi(s.bss.rssi) : 0);
        case OID_RX_BYTES:
        case OID_TX_BYTES:
            if (!query)
                return SimDriver::Status(NDIS_STATUS_NOT_SUPPORTED);
            // Bytes are frames times kFrameBytes, so 3 received frames report 4500. The frame
            // counters advance in SimDriver::AdvanceCounters.
            return Counter(buffer, length,
                           (oid == OID_RX_BYTES ? s.rxFrames : s.txFrames) * kFrameBytes);
        // The radio is both queried and set here, and any nonzero set value turns it on. A short
        // set buffer fails with INVALID_LENGTH and four bytes needed.
        case OID_RADIO:
            if (query)
                return SimDriver::AnswerU32(buffer, length, s.radioOn ? 1 : 0);
            if (auto on = value()) {
                s.radioOn = *on != 0;
                if (!s.radioOn) {
                    s.associated = false;
                    s.ownCell = false;
                    s.scanResults.clear();
                } else {
                    driver.CompleteScan(driver.environment());
                }
                driver.UpdateAssociation(driver.environment());
                return SimDriver::Status(NDIS_STATUS_SUCCESS, 4);
            }
            return SimDriver::Status(NDIS_STATUS_INVALID_LENGTH, 0, 4);
        case OID_PREAMBLE:
            if (query)
                return SimDriver::AnswerU32(buffer, length, preamble_);
            // Only 0 and 1 are accepted, and a missing value also gives INVALID_DATA rather than a
            // length error.
            if (auto v = value(); v && *v <= 1) {
                preamble_ = *v;
                return SimDriver::Status(NDIS_STATUS_SUCCESS, 4);
            }
            return SimDriver::Status(NDIS_STATUS_INVALID_DATA);
        case OID_TX_RATE:
            if (query)
                return SimDriver::AnswerU32(buffer, length, rate_);
            // Only rates that IsRate accepts are stored; anything else, or a short buffer, gives
            // INVALID_DATA.
            if (auto v = value(); v && IsRate(*v)) {
                rate_ = *v;
                return SimDriver::Status(NDIS_STATUS_SUCCESS, 4);
            }
            return SimDriver::Status(NDIS_STATUS_INVALID_DATA);
        // Queries fall through to SimDriver. Sets accept 256 up to kMaxThreshold, where
        // SimDriver's own limit is 2346.
        case ndis::OID_802_11_FRAGMENTATION_THRESHOLD:
            if (query)
                return std::nullopt;
            if (auto v = value(); v && *v >= 256 && *v <= kMaxThreshold) {
                s.fragmentationThreshold = *v;
                return SimDriver::Status(NDIS_STATUS_SUCCESS, 4);
            }
            return SimDriver::Status(NDIS_STATUS_INVALID_DATA);
        // RTS sets accept 0-2432, where SimDriver's own limit is 2347.
        case ndis::OID_802_11_RTS_THRESHOLD:
            if (query)
                return std::nullopt;
            if (auto v = value(); v && *v <= kMaxThreshold) {
                s.rtsThreshold = *v;
                return SimDriver::Status(NDIS_STATUS_SUCCESS, 4);
            }
            return SimDriver::Status(NDIS_STATUS_INVALID_DATA);
        default:
            return std::nullopt;
    }
}

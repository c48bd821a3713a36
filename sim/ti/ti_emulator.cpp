/*
 * Emulates the private requests and registry parameters of two driver families, chosen by serial_.
 * LoadParameters runs ReadRegion first, because every later channel check uses the channel list it
 * builds. It then fills the shared DriverState and the emulator's own settings from the adapter's
 * registry key, and ReadKeys comes last. Request answers the OIDs both families share, then, for
 * the serial family only, the item query/set, rate-bit, join, SSID and supported-rate requests. It
 * returns no result for any other request, so the request is not answered here. Hears accepts only
 * networks outside band A whose channel is on the region's list.
 */
#include "sim/ti/ti_emulator.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "platform/hex_text.h"
#include "platform/le_bytes.h"
#include "sim/machine_registry.h"
#include "sim/ndis_oids.h"
#include "sim/sim_driver.h"

using namespace ti_driver;

namespace {

// Every frame is counted as this many bytes when the tally block derives byte totals from frame
// counts.
constexpr DWORD kFrameBytes = 1500;
// The two families report different nonzero values for a radio that is on.
constexpr DWORD kRadioOnPT510 = 3;
constexpr DWORD kRadioOnSerial = 1;
// The status word SetItem leaves in the buffer whenever a set is rejected.
constexpr DWORD kItemFailed = 1;
// The serial radios take RTS thresholds up to 2432; the PT-510 the 802.11 range up to 2347.
constexpr DWORD kMaxRTSSerial = 2432;
constexpr DWORD kMaxRTSPT510 = 2347;

// The channels of each region the drivers know (bit n: channel n + 1).
struct Region {
    WORD domain;
    DWORD mask;
};
// Several domains can share one mask. The array lookup in ReadRegion keeps the last match, so
// channels 1 to 11 give 0x20, not 0x10.
constexpr Region kRegions[] = {
    {0x10, 0x07FF}, {0x20, 0x07FF}, {0x30, 0x1FFF}, {0x31, 0x0600},
    {0x32, 0x1E00}, {0x40, 0x2000}, {0x41, 0x3FFF},
};

// Bit-coded rates of the serial drivers and the rate of each bit (500 kb/s units).
constexpr DWORD kRateOfBit[][2] = {{8, 22}, {4, 11}, {2, 4}, {1, 2}};
// Supported rates in 500 kb/s units with the top bit set; the serial family answers these for
// OID_802_11_SUPPORTED_RATES.
constexpr BYTE kRatesB[] = {0x82, 0x84, 0x8B, 0x96};
// The rates OID_TX_RATE accepts, in 500 kb/s units; 0 is accepted apart from this list.
constexpr DWORD kRatesBG[] = {2, 4, 11, 22, 12, 18, 24, 36, 48, 72, 96, 108};

// Channels 1 to 13 are 5 MHz apart starting from 2412 MHz, for example channel 6 is 2437000 kHz.
// Channel 14 stands apart at 2484 MHz.
DWORD KhzOfChannel(int channel) {
    if (channel == 14)
        return 2484000;
    return static_cast<DWORD>(2407000 + 5000 * channel);
}

NdisRequestResult Done(DWORD read) {
    return SimDriver::Status(NDIS_STATUS_SUCCESS, read);
}

NdisRequestResult WrongLength(DWORD needed) {
    return SimDriver::Status(NDIS_STATUS_INVALID_LENGTH, 0, needed);
}

NdisRequestResult Invalid() {
    return SimDriver::Status(NDIS_STATUS_INVALID_DATA);
}

NdisRequestResult NotSupported() {
    return SimDriver::Status(NDIS_STATUS_NOT_SUPPORTED);
}

// A value answered as 4 bytes, or as 2 when that is all the buffer holds.
NdisRequestResult Answer4Else2(BYTE* buffer, DWORD length, DWORD value) {
    // For a 2- or 3-byte buffer, only the low 16 bits are written. For example, with length 3 the
    // value 108 is answered in 2 bytes. Every other length, including null or too short, goes
    // through AnswerU32.
    LEWriter out;
    if (buffer != nullptr && length >= 2 && length < 4) {
        out.U16(static_cast<WORD>(value));
        return SimDriver::Answer(buffer, length, out.bytes());
    }
    return SimDriver::AnswerU32(buffer, length, value);
}

NdisRequestResult AnswerByte(BYTE* buffer, DWORD length, DWORD value) {
    return SimDriver::Answer(buffer, length, {static_cast<BYTE>(value)});
}

// The value of a set of 2 or 4 bytes.
std::optional<DWORD> Read2Or4(const BYTE* buffer, DWORD length) {
    // Only exactly 2 or 4 bytes are accepted. The bytes are read little-endian, so {0x6C, 0x00}
    // gives 108.
    if (buffer == nullptr || (length != 2 && length != 4))
        return std::nullopt;
    DWORD value = 0;
    for (DWORD i = 0; i < length; ++i)
        value |= static_cast<DWORD>(buffer[i]) << (8 * i);
    return value;
}

// "Jun 01 2004" of "2004-06-01".
std::string DateText(const std::string& date) {
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Only the length and the month are checked. Day and year are copied from their positions as
    // they are, and anything else falls back to the fixed text.
    if (date.size() != 10)
        return "Jun 01 2004";
    const int month = std::atoi(date.substr(5, 2).c_str());
    if (month < 1 || month > 12)
        return "Jun 01 2004";
    return std::string(kMonths[month - 1]) + " " + date.substr(8, 2) + " " + date.substr(0, 4);
}

// "a.b.c.d" packed the way these drivers report it: a in bits 16-23, b 8-15, c 0-7, d 24-31.
DWORD FirmwareWord(const std::string& text) {
    unsigned parts[4] = {};
    std::size_t at = 0;
    for (unsigned& part : parts) {
        part = static_cast<unsigned>(std::strtoul(text.c_str() + at, nullptr, 10)) & 0xFF;
        at = text.find('.', at);
        if (at == std::string::npos)
            break;
        ++at;
    }
    return parts[0] << 16 | parts[1] << 8 | parts[2] | parts[3] << 24;
}

std::optional<std::vector<BYTE>> HexKey(const std::string& text) {
    std::vector<BYTE> key;
    // An empty slot or one that fails to parse as hex gives no key, which is how ReadKeys skips
    // absent keys.
    if (text.empty() || !ParseHexBytes(text, &key))
        return std::nullopt;
    return key;
}

}  // namespace

void TiEmulator::ReadRegion(const SimDriver& driver) {
    // The value may be a JSON array of channels or a domain code (a JSON string, a bare number, or
    // the raw text if parsing fails). Either way the result is a domain_ and a channel list, each
    // derived from the other through kRegions.
    const std::string& text = driver.desc().regulatoryDomainJson;
    DWORD mask = 0;
    domain_ = 0x10;
    // Parsing without exceptions gives a discarded value on bad input. That value is neither an
    // array nor a string, so the raw text goes to strtoul instead.
    const nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_array()) {
        for (const auto& channel : value) {
            // Channels outside 1 to 14 and values that are not integers are ignored. For example,
            // [1,2,3] gives mask 0x0007.
            if (channel.is_number_integer() && channel.get<int>() >= 1 && channel.get<int>() <= 14)
                mask |= 1u << (channel.get<int>() - 1);
        }
        // A channel set that matches no known region reports domain 0, but it still keeps exactly
        // the listed channels.
        domain_ = 0;
        for (const Region& region : kRegions) {
            if (region.mask == mask)
                domain_ = region.domain;
        }
    } else {
        std::string code = value.is_string() ? value.get<std::string>() : text;
        char* end = nullptr;
        // Base 0 accepts both "48" and "0x30". The code is used only if the whole string is a
        // number, and empty text keeps the default 0x10.
        const unsigned long number = std::strtoul(code.c_str(), &end, 0);
        if (end != nullptr && *end == '\0' && !code.empty())
            domain_ = static_cast<WORD>(number);
        // A domain not in kRegions falls back to channels 1 to 11.
        mask = 0x07FF;
        for (const Region& region : kRegions) {
            if (region.domain == domain_)
                mask = region.mask;
        }
    }
    channels_.clear();
    for (int channel = 1; channel <= 14; ++channel) {
        if (mask & (1u << (channel - 1)))
            channels_.push_back(channel);
    }
}

bool TiEmulator::Allowed(int channel) const {
    return std::find(channels_.begin(), channels_.end(), channel) != channels_.end();
}

bool TiEmulator::Hears(const SimDriver&, const NetworkDesc& net) const {
    // 2.4 GHz only; the serial radios are 802.11b, which 802.11g access points also take.
    return net.band != Band::kA && Allowed(FrequencyKhzToChannel(net.frequencyKhz));
}

void TiEmulator::ReadKeys(SimDriver& driver) {
    DriverState& s = driver.state();
    const std::string& key = driver.registryKey();
    // Encryption and authentication are reset first, so any early return below leaves the adapter
    // open and unencrypted.
    s.encryption = ndis::kEncryptionDisabled;
    s.authMode = ndis::kAuthOpen;
    const auto wepReq = ReadRegistryNumber(key, "WepReq");
    const auto keys = ReadRegistryText(key, "DefaultKeys");
    // Read here rather than in LoadParameters because LoadParameters resets settings_ before it
    // calls ReadKeys.
    settings_.isAlpha = ReadRegistryNumber(key, "IsAlpha").value_or(0) != 0;
    if (!wepReq || (*wepReq != 2 && *wepReq != 6) || !keys)
        return;
    // WepReq 2 means 5-byte keys (10 hex digits) and 6 means 13-byte keys (26 digits). DefaultKeys
    // must hold all four slots back to back, so its length must be exactly 40 or 104.
    const std::size_t digits = *wepReq == 2 ? 10 : 26;
    if (keys->size() != 4 * digits)
        return;
    bool any = false;
    for (std::size_t i = 0; i < 4; ++i) {
        // Places of absent keys hold characters that are not hex digits.
        if (auto bytes = HexKey(keys->substr(i * digits, digits))) {
            s.wepKeys[i] = std::move(*bytes);
            any = true;
        }
    }
    // If no slot holds a valid key, WEP stays disabled.
    if (!any)
        return;
    // DefaultKeyId counts from 1, transmitKey from 0. A value outside 1 to 4 leaves the transmit
    // key as it was.
    if (auto id = ReadRegistryNumber(key, "DefaultKeyId"); id && *id >= 1 && *id <= 4)
        s.transmitKey = static_cast<int>(*id - 1);
    s.encryption = ndis::kEncryption1Enabled;
    const auto alg = ReadRegistryNumber(key, "AuthentAlg");
    // The two families number the algorithms differently: serial uses 1 for open and 2 for shared,
    // the other family 0 and 1. A missing or unknown value selects automatic switching.
    const DWORD open = serial_ ? 1 : 0;
    const DWORD shared = serial_ ? 2 : 1;
    if (alg && *alg == open)
        s.authMode = ndis::kAuthOpen;
    else if (alg && *alg == shared)
        s.authMode = ndis::kAuthShared;
    else
        s.authMode = ndis::kAuthAutoSwitch;
}

void TiEmulator::LoadParameters(SimDriver& driver) {
    // ReadRegion must come first: the channel checks below use its list.
    ReadRegion(driver);
    settings_ = Settings{};
    DriverState& s = driver.state();
    const std::string& key = driver.registryKey();
    auto number = [&](const char* name) { return ReadRegistryNumber(key, name); };

    // An SSID longer than 32 characters is ignored. "ANY" marks the adapter as configured but
    // leaves the desired SSID as it was, so it joins any network.
    if (auto ssid = ReadRegistryText(key, "SSID"); ssid && ssid->size() <= 32) {
        if (*ssid != "ANY")
            s.desiredSsid.assign(ssid->begin(), ssid->end());
        s.configured = true;
    }
    // NetworkType 0 selects ad hoc; every other value selects infrastructure.
    if (auto type = number("NetworkType"))
        s.infrastructureMode = *type == 0 ? ndis::kIBSS : ndis::kInfrastructure;
    // PSMode counts from 1 and powerMode from 0, so 1 to 3 becomes 0 to 2.
    if (auto ps = number("PSMode"); ps && *ps >= 1 && *ps <= 3)
        s.powerMode = *ps - 1;
    if (auto frag = number("FragThresh"); frag && *frag >= 256 && *frag <= 2346)
        s.fragmentationThreshold = *frag;
    // The RTS limit depends on the family; a value above it keeps the current threshold.
    if (auto rts = number("RTSThresh"); rts && *rts <= (serial_ ? kMaxRTSSerial : kMaxRTSPT510))
        s.rtsThreshold = *rts;
    if (serial_) {
        // The serial family stores its channel as a number, the other family stores a frequency in
        // kHz. Both are checked against the region.
        if (auto channel = number("DSChannel"); channel && Allowed(static_cast<int>(*channel)))
            s.dsConfigKhz = KhzOfChannel(static_cast<int>(*channel));
        if (auto bits = number("TxRate"); bits && *bits >= 1 && *bits <= 15)
            settings_.rateBits = *bits;
        settings_.preamble = number("PreambleMode").value_or(1);
        s.cellBand = Band::kB;
    } else {
        if (auto kHz = number("DSFreq"); kHz && Allowed(FrequencyKhzToChannel(*kHz)))
            s.dsConfigKhz = *kHz;
        settings_.dataRate = number("DataRate").value_or(0);
        settings_.preamble = number("LongPreamble").value_or(1);
        settings_.nitroTime = number("NitroTime").value_or(0);
    }
    // The radio waits on a channel of its region.
    if (!Allowed(FrequencyKhzToChannel(s.dsConfigKhz)) && !channels_.empty())
        s.dsConfigKhz = KhzOfChannel(channels_.front());
    ReadKeys(driver);
}

DWORD TiEmulator::CurrentRate(const SimDriver& driver) const {
    const DriverState& s = driver.state();
    if (!s.associated)
        return 0;
    if (serial_) {
        // Picks the fastest bit that is set. For example, rateBits 0x6 matches bit 4 first and
        // gives 11 (5.5 Mb/s).
        for (const auto& entry : kRateOfBit) {
            if (settings_.rateBits & entry[0])
                return entry[1];
        }
        return 0;
    }
    // A DataRate of 0 means no cap. Otherwise the cap applies, for example 48 on a band-G network
    // stays 48, and 72 on a band-B network becomes 22.
    const DWORD top = s.bss.band == Band::kB ? 22 : 108;
    return settings_.dataRate != 0 ? std::min(settings_.dataRate, top) : top;
}

DWORD TiEmulator::LinkLevel(const SimDriver& driver) const {
    const DriverState& s = driver.state();
    if (!s.associated)
        return 0;
    // -100 dBm and below is level 0, -30 dBm and above level 15.
    const int level = (std::clamp(s.bss.rssi, -100, -30) + 100) * 15 / 70;
    return static_cast<DWORD>(level);
}

std::vector<BYTE> TiEmulator::TallyBlock(const SimDriver& driver) const {
    const DriverState& s = driver.state();
    const auto tx = static_cast<DWORD>(s.txFrames);
    const auto rx = static_cast<DWORD>(s.rxFrames);
    std::vector<BYTE> block(kTallySize, 0);
    auto put = [&block](DWORD offset, DWORD value) { StoreU32(block, offset, value); };
    // Only the frame and error counts are kept. The other counters are fixed fractions of them,
    // and the frame counts are truncated to 32 bits.
    put(0, tx);                                             // frames sent
    put(4, tx / 16);                                        // of which multicast
    put(8, tx);                                             // fragments sent
    put(12, static_cast<DWORD>(s.txFrames * kFrameBytes));  // bytes sent
    put(36, s.txErrors);                                    // failed
    put(40, rx);                                            // frames received
    put(44, rx / 8);                                        // of which multicast
    put(48, rx);                                            // fragments received
    put(52, static_cast<DWORD>(s.rxFrames * kFrameBytes));  // bytes received
    put(60, s.rxErrors);                                    // FCS errors
    put(96, tx / 10);                                       // retries
    put(100, tx / 40);                                      // multiple retries
    put(128, rx / 50);                                      // duplicates
    // Every frame is assumed to use RTS when the threshold is below the frame size.
    put(132, s.rtsThreshold < kFrameBytes ? tx : 0);        // RTS successes
    put(136, 0);                                            // RTS failures
    put(140, s.txErrors);                                   // ACK failures
    return block;
}

NdisRequestResult TiEmulator::QueryItem(const SimDriver& driver, BYTE* buffer, DWORD length) const {
    // The request carries a 2-byte marker and a 2-byte item id. The answer overwrites them with a
    // 2-byte data length, zeros bytes 2 and 3, and puts the data from offset 4.
    if (buffer == nullptr || length < kItemQuerySize)
        return WrongLength(kItemQuerySize);
    const DWORD marker = static_cast<DWORD>(buffer[0]) | static_cast<DWORD>(buffer[1]) << 8;
    const DWORD item = static_cast<DWORD>(buffer[2]) | static_cast<DWORD>(buffer[3]) << 8;
    if (marker != 0xFB)
        return Invalid();
    const DriverState& s = driver.state();
    LEWriter data;
    switch (item) {
        case ITEM_DOMAIN:
            // The domain is reported in the upper 16 bits of a 32-bit word.
            data.U32(static_cast<DWORD>(domain_) << 16);
            break;
        case ITEM_SSID: {
            // An associated adapter reports the SSID of its network; otherwise it reports the SSID
            // it was configured with.
            const std::vector<BYTE>& ssid = s.associated ? s.bss.ssid : s.desiredSsid;
            const std::size_t size = std::min<std::size_t>(ssid.size(), 32);
            data.U16(static_cast<WORD>(size));
            data.Bytes(ssid.data(), size);
            break;
        }
        default:
            return Invalid();
    }
    std::fill(buffer, buffer + kItemQuerySize, BYTE{0});
    const auto size = static_cast<WORD>(data.size());
    StoreU16(std::span(buffer, kItemQuerySize), 0, size);
    std::copy(data.bytes().begin(), data.bytes().end(), buffer + 4);
    return SimDriver::Status(NDIS_STATUS_SUCCESS, 4 + size);
}

NdisRequestResult TiEmulator::SetItem(SimDriver& driver, BYTE* buffer, DWORD length) {
    // Layout: item id at offset 0, status word at 4, value size at 8 and the value from 12, all
    // little-endian.
    if (buffer == nullptr || length != kItemSetSize)
        return WrongLength(kItemSetSize);
    const DWORD item = *ReadU32(buffer, length, 0);
    const DWORD size = *ReadU32(buffer, length, 8);
    auto status = [buffer, length](DWORD value) { StoreU32(std::span(buffer, length), 4, value); };
    // The failure status is written before any check and cleared only at the end, so every
    // rejected set leaves it in the buffer.
    status(kItemFailed);
    if (size != 1 && size != 2)
        return Invalid();
    const DWORD value = size == 1 ? buffer[12] : (buffer[12] | static_cast<DWORD>(buffer[13]) << 8);
    DriverState& s = driver.state();
    switch (item) {
        case ITEM_ADHOC_CHANNEL:
            // Each item accepts only one size: 1 byte for channel and power mode, 2 bytes for the
            // thresholds.
            if (size != 1 || !Allowed(static_cast<int>(value)))
                return Invalid();
            s.dsConfigKhz = KhzOfChannel(static_cast<int>(value));
            // A new channel takes effect at once only when the adapter runs its own cell.
            if (s.ownCell)
                driver.ConfigurationChanged();
            break;
        case ITEM_POWER_MODE:
            if (size != 1 || value < 1 || value > 3)
                return Invalid();
            s.powerMode = value - 1;
            break;
        case ITEM_FRAGMENTATION:
            if (size != 2 || value < 256 || value > 2346)
                return Invalid();
            s.fragmentationThreshold = value;
            break;
        case ITEM_RTS:
            if (size != 2 || value > kMaxRTSSerial)
                return Invalid();
            s.rtsThreshold = value;
            break;
        default:
            return Invalid();
    }
    status(0);
    return Done(kItemSetSize);
}

std::optional<NdisRequestResult> TiEmulator::Request(SimDriver& driver, bool query, DWORD oid,
                                                     BYTE* buffer, DWORD length) {
    DriverState& s = driver.state();
    // A query-set carries exactly one 32-bit value and answers it back.
    auto querySet = [&](auto apply) -> NdisRequestResult {
        if (!query)
            return NotSupported();
        if (buffer == nullptr || length != 4)
            return WrongLength(4);
        const DWORD value = *ReadU32(buffer, length, 0);
        if (!apply(value))
            return Invalid();
        return Done(4);
    };
    switch (oid) {
        case OID_DRIVER_TEXT: {
            if (!query)
                return NotSupported();
            const std::string text = DateText(driver.desc().driverDate);
            std::vector<BYTE> bytes(text.begin(), text.end());
            bytes.push_back(0);
            return SimDriver::Answer(buffer, length, bytes);
        }
        case OID_FIRMWARE:
            if (!query)
                return NotSupported();
            return SimDriver::AnswerU32(buffer, length,
                                        FirmwareWord(driver.desc().firmwareVersion));
        case OID_CHANNEL_LIST: {
            if (!query)
                return NotSupported();
            LEWriter out;
            for (int channel : channels_)
                out.U32(KhzOfChannel(channel));
            return SimDriver::Answer(buffer, length, out.bytes());
        }
        case OID_CURRENT_CHANNEL: {
            if (!query)
                return NotSupported();
            int channel = 0;
            // Associated: the network's channel. Radio on but not associated: the configured
            // channel. Radio off: 0.
            if (s.associated)
                channel = s.bss.channel;
            else if (s.radioOn)
                channel = FrequencyKhzToChannel(s.dsConfigKhz);
            return AnswerByte(buffer, length, static_cast<DWORD>(channel));
        }
        case OID_CURRENT_RATE:
            if (!query)
                return NotSupported();
            return Answer4Else2(buffer, length, CurrentRate(driver));
        case OID_MEDIA_STATE:
            if (!query)
                return NotSupported();
            return Answer4Else2(buffer, length, s.associated ? 1 : 0);
        case OID_LINK_QUALITY:
            if (!query)
                return NotSupported();
            return AnswerByte(buffer, length, LinkLevel(driver));
        case OID_TALLY:
            if (!query)
                return NotSupported();
            return SimDriver::Answer(buffer, length, TallyBlock(driver));
        case OID_TX_RATE: {
            if (query)
                return NotSupported();
            const auto rate = Read2Or4(buffer, length);
            if (!rate)
                return WrongLength(4);
            // A rate of 0 clears the cap, so CurrentRate reports the top rate of the band.
            if (*rate != 0 &&
                std::find(std::begin(kRatesBG), std::end(kRatesBG), *rate) == std::end(kRatesBG))
                return Invalid();
            settings_.dataRate = *rate;
            // Only settings_ changes; the new rate shows up in the next rate query.
            return Done(length);
        }
        case OID_ADHOC_FREQUENCY:
            return querySet([&](DWORD kHz) {
                if (!Allowed(FrequencyKhzToChannel(kHz)))
                    return false;
                s.dsConfigKhz = kHz;
                if (s.ownCell)
                    driver.ConfigurationChanged();
                return true;
            });
        case OID_NITRO_TIME:
            return querySet([&](DWORD value) {
                settings_.nitroTime = value;
                return true;
            });
        case OID_RADIO_STATE:
            if (!query)
                return NotSupported();
            return SimDriver::AnswerU32(buffer, length,
                                        s.radioOn ? (serial_ ? kRadioOnSerial : kRadioOnPT510) : 0);
        case OID_RADIO:
            return querySet([&](DWORD value) {
                if (value > 1)
                    return false;
                s.radioOn = value == 1;
                if (s.radioOn) {
                    // Turning the radio on scans first, so UpdateAssociation below can choose from
                    // fresh results. Turning it off clears the association, the own cell and the
                    // scan results before that call.
                    driver.CompleteScan(driver.environment());  // it looks around at once
                } else {
                    s.associated = false;
                    s.ownCell = false;
                    s.scanResults.clear();
                }
                driver.UpdateAssociation(driver.environment());
                return true;
            });
        default:
            break;
    }
    // The other family stops here; the requests below exist only on the serial family.
    if (!serial_)
        return std::nullopt;
    switch (oid) {
        case OID_ITEM_QUERY:
            if (!query)
                return NotSupported();
            return QueryItem(driver, buffer, length);
        case OID_ITEM_SET:
            if (query)
                return NotSupported();
            return SetItem(driver, buffer, length);
        case OID_RATE_BITS: {
            if (!query)
                return NotSupported();
            DWORD bit = 0;
            // Maps the current rate back to its bit. For example, an associated rate of 11 gives
            // 4; without an association the answer is 0.
            for (const auto& entry : kRateOfBit) {
                if (s.associated && entry[1] == CurrentRate(driver)) {
                    bit = entry[0];
                    break;
                }
            }
            return Answer4Else2(buffer, length, bit);
        }
        case OID_SIGNAL_LEVEL:
            if (!query)
                return NotSupported();
            return AnswerByte(buffer, length, LinkLevel(driver));
        case OID_TX_RATE_BITS: {
            if (query)
                return NotSupported();
            const auto bits = Read2Or4(buffer, length);
            if (!bits)
                return WrongLength(4);
            // All four bits together make 15, so anything above 15 names bits that do not exist.
            if (*bits == 0 || *bits > 15)
                return Invalid();  // no rate at all
            settings_.rateBits = *bits;
            return Done(length);
        }
        case OID_JOIN:
            if (query)
                return NotSupported();
            if (buffer == nullptr || length != 1)
                return WrongLength(1);
            // Sent after a configuration: the driver looks for its network now.
            ++settings_.joinRequests;
            // The driver looks for its network again with the current configuration, in the
            // environment of this moment.
            driver.UpdateAssociation(driver.environment());
            return Done(1);
        case ndis::OID_802_11_SUPPORTED_RATES:
            // Sets of these two OIDs are not handled here.
            if (!query)
                return std::nullopt;
            return SimDriver::Answer(buffer, length,
                                     std::vector<BYTE>(std::begin(kRatesB), std::end(kRatesB)));
        case ndis::OID_802_11_SSID: {
            if (!query)
                return std::nullopt;
            // The serial drivers answer the SSID they were configured with ("any": empty).
            LEWriter out;
            // The answer always takes 36 bytes: a 4-byte length, then the SSID padded with zeros
            // to 32 bytes.
            const std::size_t size = std::min<std::size_t>(s.desiredSsid.size(), 32);
            out.U32(static_cast<DWORD>(size));
            out.Bytes(s.desiredSsid.data(), size);
            out.Zeros(32 - size);
            return SimDriver::Answer(buffer, length, out.bytes());
        }
        default:
            return std::nullopt;
    }
}

/*
 * Simulates an NDIS wireless adapter driver around one DriverState and an optional DriverEmulator.
 * Request tries injected failures first, then the emulator, then its own standard query and set
 * handling. UpdateAssociation recomputes the association from the environment's networks after
 * loads, radio changes and configuration sets: it joins the strongest network that CanJoin accepts
 * or, in IBSS mode with a named SSID, starts an own cell. AdvanceCounters turns the configured bit
 * rates into frame counters, and BuildBssidList, BuildIEs and AssociationInformation lay out the
 * binary records the queries return. Request and Load set env_ only for the length of the call
 * through EnvScope, so ConfigurationChanged and scan sets can reach the current environment.
 */
#include "sim/sim_driver.h"

#include <algorithm>
#include <cstring>

#include "platform/le_bytes.h"
#include "sim/ndis_oids.h"

namespace {

using namespace ndis;

constexpr std::uint64_t kFrameBits = 1500 * 8;  // counters count frames of 1500 bytes
// Delay from a scan request to the due time kept in scanDueMs_. SetStandard only schedules it, and
// CompleteScan clears it.
constexpr std::uint64_t kScanMs = 1500;

constexpr BYTE kRatesB[] = {0x82, 0x84, 0x8B, 0x96};
constexpr BYTE kRatesG[] = {0x82, 0x84, 0x8B, 0x96, 0x0C, 0x12, 0x18, 0x24, 0x30, 0x48, 0x60, 0x6C};
constexpr BYTE kRatesA[] = {0x8C, 0x12, 0x98, 0x24, 0xB0, 0x48, 0x60, 0x6C};

// Band kG, and any band value not listed, falls through to the G table.
std::vector<BYTE> RatesOf(Band band) {
    switch (band) {
        case Band::kB:
            return {std::begin(kRatesB), std::end(kRatesB)};
        case Band::kA:
            return {std::begin(kRatesA), std::end(kRatesA)};
        case Band::kG:
            break;
    }
    return {std::begin(kRatesG), std::end(kRatesG)};
}

// As in RatesOf, kG and any band value not listed give the 2.4 GHz OFDM type.
DWORD NetworkTypeOf(Band band) {
    switch (band) {
        case Band::kB:
            return kNetworkTypeDS;
        case Band::kA:
            return kNetworkTypeOFDM5;
        case Band::kG:
            break;
    }
    return kNetworkTypeOFDM24;
}

// Highest rate of the band, in units of 100 bit/s (the link speed unit).
DWORD LinkSpeedOf(Band band) {
    // Takes the largest low-7-bit value among the band's rate bytes and multiplies it by 5000, so
    // a byte whose low bits are n gives n * 5000.
    const std::vector<BYTE> rates = RatesOf(band);
    BYTE best = 0;
    for (BYTE rate : rates)
        best = std::max<BYTE>(best, rate & 0x7F);
    return static_cast<DWORD>(best) * 5000;
}

// Both an empty SSID and the literal ANY mean any network. CanJoin then refuses hidden networks,
// and UpdateAssociation starts no own cell.
bool IsAnySsid(const std::vector<BYTE>& ssid) {
    static const std::vector<BYTE> kAny = {'A', 'N', 'Y'};
    return ssid.empty() || ssid == kAny;
}

// Writes a 36-byte record: the length as four bytes, then the SSID padded with zeros to 32. The
// SSID must be 32 bytes or less, which the SSID setters in this document check.
void WriteSsidRecord(LEWriter& out, const std::vector<BYTE>& ssid) {
    out.U32(static_cast<DWORD>(ssid.size()));
    out.Bytes(ssid);
    out.Zeros(32 - ssid.size());
}

// Lays out the configuration record: its size, beacon period, ATIM window, frequency in kHz, then
// a 16-byte frequency-hopping block.
void WriteConfiguration(LEWriter& out, DWORD beaconPeriod, DWORD atimWindow, DWORD dsConfigKhz) {
    out.U32(kConfigurationSize);
    out.U32(beaconPeriod);
    out.U32(atimWindow);
    out.U32(dsConfigKhz);
    out.U32(16);  // FHConfig: length, hop pattern, hop set, dwell time
    out.Zeros(12);
}

// Writes a four-byte suite selector, a fixed three-byte prefix followed by the given type byte.
void WriteWpaSuite(LEWriter& out, BYTE type) {
    const BYTE suite[] = {0x00, 0x50, 0xF2, type};
    out.Bytes(suite, sizeof suite);
}

}  // namespace

// The emulator may be null. Every emulator call below checks for that, and without one the driver
// filters no networks and adds no vendor handling.
SimDriver::SimDriver(AdapterDesc desc, std::string deviceName, std::string registryKey,
                     std::unique_ptr<DriverEmulator> emulator)
    : desc_(std::move(desc)),
      deviceName_(std::move(deviceName)),
      registryKey_(std::move(registryKey)),
      emulator_(std::move(emulator)) {}

namespace {
// Makes the environment visible to the emulator for the length of one call, and gives back the one
// it replaced: a call nested in another (a restart while a request runs) leaves the outer call its
// environment.
class EnvScope {
  public:
    // slot_ refers to the driver's env_ member itself, so the destructor restores the previous
    // pointer even when the call returns early.
    EnvScope(const SimEnvironment*& slot, const SimEnvironment& env)
        : slot_(slot), previous_(slot) {
        slot_ = &env;
    }
    ~EnvScope() { slot_ = previous_; }
    EnvScope(const EnvScope&) = delete;
    EnvScope& operator=(const EnvScope&) = delete;

  private:
    const SimEnvironment*& slot_;
    const SimEnvironment* previous_;
};
}  // namespace

// Resets the whole state and counters, increases configuration_, lets the emulator read its
// parameters, then scans and associates. The order matters: LoadParameters must see the fresh
// state with the description's radio setting, and the scan must come after it so that Hears
// filters with the loaded domain or region.
void SimDriver::Load(const SimEnvironment& env) {
    EnvScope scope(env_, env);
    present_ = true;
    DriverState fresh;
    fresh.radioOn = desc_.radio;
    state_ = std::move(fresh);  // counters start again with the driver
    txBitMs_ = 0;
    rxBitMs_ = 0;
    scanDueMs_.reset();
    // Counter time restarts at the load time, so time spent absent is not counted as traffic.
    countersAtMs_ = env.nowMs;
    ++configuration_;
    if (emulator_)
        emulator_->LoadParameters(*this);
    CompleteScan(env);  // drivers scan once when they load
    UpdateAssociation(env);
}

// Marks the adapter absent, so Request answers ADAPTER_REMOVED until it is plugged again. Only
// keys, association and the pending scan are cleared; the rest of the state stays until the next
// Load resets it.
void SimDriver::Unplug() {
    present_ = false;
    ++generation_;
    DropKeys();
    state_.associated = false;
    scanDueMs_.reset();
}

// Does nothing when already present, so repeated plugs keep the state; otherwise runs a full Load.
void SimDriver::Plug(const SimEnvironment& env) {
    if (present_)
        return;
    Load(env);
}

// Unlike Plug, reloads even when present, and increases generation_ first.
void SimDriver::Restart(const SimEnvironment& env) {
    ++generation_;
    Load(env);
}

// Makes the next count requests for oid fail with NDIS_STATUS_FAILURE. A count of 0 cancels, and a
// new count replaces any remaining one rather than adding to it.
void SimDriver::FailOid(DWORD oid, DWORD count) {
    if (count == 0) {
        failures_.erase(oid);
    } else {
        failures_[oid] = count;
    }
}

void SimDriver::SetTraffic(std::uint64_t txBps, std::uint64_t rxBps) {
    txBps_ = txBps;
    rxBps_ = rxBps;
}

// Moves counter time forward even when absent or unassociated, so traffic is never counted for
// those intervals. A time not later than the last one is ignored.
void SimDriver::AdvanceCounters(std::uint64_t nowMs) {
    if (nowMs <= countersAtMs_)
        return;
    const std::uint64_t elapsed = nowMs - countersAtMs_;
    countersAtMs_ = nowMs;
    if (!present_ || !state_.associated)
        return;
    // Bits per second times milliseconds exceeds 64 bits within the rates and times a description
    // may give, so the product is taken in 128 bits; the frame counters wrap as a driver's do.
    constexpr std::uint64_t kFrameBitMs = kFrameBits * 1000;
    // Leftover bit-milliseconds below one frame carry over to the next call. For example, 12,000
    // bit/s over 1,000 ms is 12,000,000 bit-ms, exactly one frame of 1500 * 8 * 1000, with a
    // remainder of 0.
    auto count = [elapsed](std::uint64_t bps, std::uint64_t& bitMs, std::uint64_t& frames) {
        const unsigned __int128 total = static_cast<unsigned __int128>(bps) * elapsed + bitMs;
        frames += static_cast<std::uint64_t>(total / kFrameBitMs);
        bitMs = static_cast<std::uint64_t>(total % kFrameBitMs);
    };
    count(txBps_, txBitMs_, state_.txFrames);
    count(rxBps_, rxBitMs_, state_.rxFrames);
}

// Clears any pending scan and the old results first, so with the radio off or the adapter absent
// the list ends empty. Otherwise it keeps the networks the emulator hears, in environment order.
void SimDriver::CompleteScan(const SimEnvironment& env) {
    scanDueMs_.reset();
    state_.scanResults.clear();
    if (!present_ || !state_.radioOn)
        return;
    for (const NetworkDesc& net : env.networks) {
        if (!emulator_ || emulator_->Hears(*this, net))
            state_.scanResults.push_back(net);
    }
}

// With no emulator, every network is heard.
bool SimDriver::Hears(const NetworkDesc& net) const {
    return !emulator_ || emulator_->Hears(*this, net);
}

// Records which SSID the WPA keys belong to. CanJoin accepts WPA and WPA-PSK networks only while
// keySsid equals the network's SSID.
void SimDriver::InstallKeys(const std::vector<BYTE>& ssid) {
    state_.keysInstalled = true;
    state_.keySsid = ssid;
}

// Every configuration change calls this, so keys must be installed again afterwards.
void SimDriver::DropKeys() {
    state_.keysInstalled = false;
    state_.keySsid.clear();
}

// Checks, in order, the emulator filters, the SSID, the mode and then the security. IBSS mode
// joins only ad hoc networks and infrastructure mode only access points, while any other mode
// value accepts both.
bool SimDriver::CanJoin(const NetworkDesc& net) const {
    const DriverState& s = state_;
    if (emulator_ && !(emulator_->Hears(*this, net) && emulator_->MayJoin(*this, net)))
        return false;
    if (IsAnySsid(s.desiredSsid)) {
        if (net.hidden)
            return false;  // a hidden network answers directed probes only
    } else if (net.ssid != s.desiredSsid) {
        return false;
    }
    const bool adhoc = net.mode == NetworkMode::kAdhoc;
    if (s.infrastructureMode == kIBSS && !adhoc)
        return false;
    if (s.infrastructureMode == kInfrastructure && adhoc)
        return false;
    // Encryption 2 needs a TKIP network and 3 a CCMP network; WEP or disabled encryption never
    // fits a WPA network.
    const bool cipherFits = (s.encryption == kEncryption2Enabled && net.tkip) ||
                            (s.encryption == kEncryption3Enabled && net.ccmp);
    // WPA and WPA-PSK need the keys of an authentication; WPA-None keys come with the profile.
    const bool keysFit = s.keysInstalled && s.keySsid == net.ssid;
    switch (net.security) {
        case Security::kOpen:
            return s.encryption == kEncryptionDisabled &&
                   (s.authMode == kAuthOpen || s.authMode == kAuthAutoSwitch);
        case Security::kWep: {
            if (s.encryption != kEncryption1Enabled)
                return false;
            // Only the transmit-key slot is compared, and an empty local key never matches. With
            // shared authentication and transmit key 1, a join needs a non-empty slot 1 equal to
            // the network's slot 1, while open authentication ignores keys and refuses only
            // shared-key networks.
            const auto& key = s.wepKeys[s.transmitKey];
            const bool sameKey = !key.empty() && key == net.wepKeys[s.transmitKey];
            if (s.authMode == kAuthShared)
                return sameKey;
            if (s.authMode == kAuthOpen)
                return !net.wepShared;
            if (s.authMode == kAuthAutoSwitch)
                return sameKey || !net.wepShared;
            return false;
        }
        case Security::kWpaPsk:
            return s.authMode == kAuthWPAPSK && cipherFits && keysFit;
        case Security::kWpaEap:
            return s.authMode == kAuthWPA && cipherFits && keysFit;
        case Security::kWpaNone:
            return s.authMode == kAuthWPANone && cipherFits;
    }
    // Any security value not listed is refused.
    return false;
}

// Keeps the current network while it is still in the environment and still joinable, refreshing
// its description. Otherwise it picks the joinable network with the highest RSSI, where ties go to
// the earlier one. Failing that, in IBSS mode with a named SSID, it starts an own cell.
void SimDriver::UpdateAssociation(const SimEnvironment& env) {
    DriverState& s = state_;
    if (!present_ || !s.radioOn || !s.configured) {
        s.associated = false;
        return;
    }
    // An own cell is not among env.networks, so it is kept as it is rather than looked up.
    if (s.associated && !s.ownCell) {
        auto it = std::find_if(env.networks.begin(), env.networks.end(),
                               [&](const NetworkDesc& n) { return n.bssid == s.bss.bssid; });
        if (it != env.networks.end() && CanJoin(*it)) {
            s.bss = *it;
            return;
        }
        s.associated = false;
    }
    if (s.associated)
        return;  // in its own cell
    const NetworkDesc* best = nullptr;
    for (const NetworkDesc& net : env.networks) {
        if (CanJoin(net) && (best == nullptr || net.rssi > best->rssi))
            best = &net;
    }
    if (best != nullptr) {
        s.associated = true;
        s.ownCell = false;
        s.bss = *best;
        return;
    }
    // Own cells start only in IBSS mode and only with a real SSID; otherwise the driver stays
    // unassociated.
    if (s.infrastructureMode != kIBSS || IsAnySsid(s.desiredSsid))
        return;
    // No cell to join: start one on the configured channel.
    NetworkDesc cell;
    cell.ssid = s.desiredSsid;
    const MacAddress& mac = desc_.mac;
    // Derives the BSSID from the adapter MAC: the first byte gets bit 1 set and bit 0 cleared, and
    // the second byte is XORed with 0x5A. A MAC starting 00 11 gives a cell BSSID starting 02 4B.
    cell.bssid = {static_cast<BYTE>((mac[0] | 0x02) & 0xFE),
                  static_cast<BYTE>(mac[1] ^ 0x5A),
                  mac[2],
                  mac[3],
                  mac[4],
                  mac[5]};
    cell.mode = NetworkMode::kAdhoc;
    cell.channel = FrequencyKhzToChannel(s.dsConfigKhz);
    // A dsConfigKhz that maps to no channel is replaced by channel 6 at 2437000 kHz, and that
    // frequency is written back to the state.
    if (cell.channel == 0) {
        cell.channel = 6;
        s.dsConfigKhz = 2437000;
    }
    cell.frequencyKhz = s.dsConfigKhz;
    // A frequency above 3,000,000 kHz makes an A-band cell; otherwise the cell uses the band the
    // emulator set in cellBand.
    cell.band = s.dsConfigKhz > 3000000 ? Band::kA : s.cellBand;
    cell.rssi = -50;
    cell.tkip = s.encryption == kEncryption2Enabled;
    cell.ccmp = s.encryption == kEncryption3Enabled;
    // WEP cells copy the local keys and transmit index. WPA-None sets kWpaNone, and any other
    // setting leaves the security at NetworkDesc's default.
    if (s.encryption == kEncryption1Enabled) {
        cell.security = Security::kWep;
        cell.wepKeys = s.wepKeys;
        cell.wepKeyIndex = s.transmitKey;
    } else if (s.authMode == kAuthWPANone) {
        cell.security = Security::kWpaNone;
    }
    s.associated = true;
    s.ownCell = true;
    s.bss = std::move(cell);
}

// Settings that affect joining come through here. It drops keys and association and, while env_ is
// set by a running Request or Load, re-associates at once; when env_ is null, association waits
// for the next UpdateAssociation.
void SimDriver::ConfigurationChanged() {
    ++configuration_;
    DropKeys();
    state_.associated = false;
    state_.ownCell = false;
    if (env_ != nullptr)
        UpdateAssociation(*env_);
}

// Goes in order: absent adapter, injected failure, emulator, standard handling. An injected
// failure is used up even for codes the emulator would answer, so FailOid(x, 2) fails exactly the
// next two requests for x.
NdisRequestResult SimDriver::Request(const SimEnvironment& env, bool query, DWORD oid, BYTE* buffer,
                                     DWORD length) {
    EnvScope scope(env_, env);
    if (!present_)
        return Status(NDIS_STATUS_ADAPTER_REMOVED);
    if (auto it = failures_.find(oid); it != failures_.end()) {
        if (--it->second == 0)
            failures_.erase(it);
        return Status(NDIS_STATUS_FAILURE);
    }
    if (emulator_) {
        if (auto answer = emulator_->Request(*this, query, oid, buffer, length))
            return *answer;
    }
    return StandardRequest(query, oid, buffer, length);
}

NdisRequestResult SimDriver::StandardRequest(bool query, DWORD oid, BYTE* buffer, DWORD length) {
    return query ? QueryStandard(oid, buffer, length) : SetStandard(oid, buffer, length);
}

NdisRequestResult SimDriver::Status(DWORD status, DWORD written, DWORD needed) {
    NdisRequestResult result;
    result.status = status;
    result.bytesWritten = written;
    result.bytesNeeded = needed;
    return result;
}

// Copies the whole answer or nothing. A null or short buffer gets BUFFER_TOO_SHORT with the full
// size needed, such as 4 for a DWORD answer offered 2 bytes.
NdisRequestResult SimDriver::Answer(BYTE* buffer, DWORD length, const std::vector<BYTE>& data) {
    const auto size = static_cast<DWORD>(data.size());
    if (buffer == nullptr || length < size)
        return Status(NDIS_STATUS_BUFFER_TOO_SHORT, 0, size);
    if (size != 0)
        std::memcpy(buffer, data.data(), size);
    return Status(NDIS_STATUS_SUCCESS, size, 0);
}

NdisRequestResult SimDriver::AnswerU32(BYTE* buffer, DWORD length, DWORD value) {
    LEWriter out;
    out.U32(value);
    return Answer(buffer, length, out.bytes());
}

NdisRequestResult SimDriver::QueryStandard(DWORD oid, BYTE* buffer, DWORD length) {
    const DriverState& s = state_;
    LEWriter out;
    switch (oid) {
        case OID_GEN_LINK_SPEED:
            // Link speed is the band's highest rate rather than a negotiated one, and 0 when not
            // associated.
            return AnswerU32(buffer, length, s.associated ? LinkSpeedOf(s.bss.band) : 0);
        case OID_GEN_MEDIA_CONNECT_STATUS:
            return AnswerU32(buffer, length, s.associated ? kMediaConnected : kMediaDisconnected);
        case OID_GEN_XMIT_OK:
        case OID_GEN_RCV_OK: {
            const std::uint64_t count = oid == OID_GEN_XMIT_OK ? s.txFrames : s.rxFrames;
            // A 4-byte buffer receives the low half, as NDIS does for 64-bit counters.
            if (buffer != nullptr && length >= 4 && length < 8) {
                return AnswerU32(buffer, length, static_cast<DWORD>(count));
            }
            out.U64(count);
            return Answer(buffer, length, out.bytes());
        }
        case OID_GEN_XMIT_ERROR:
            return AnswerU32(buffer, length, s.txErrors);
        case OID_GEN_RCV_ERROR:
            return AnswerU32(buffer, length, s.rxErrors);
        case OID_802_3_PERMANENT_ADDRESS:
        case OID_802_3_CURRENT_ADDRESS:
            out.Bytes(desc_.mac.data(), desc_.mac.size());
            return Answer(buffer, length, out.bytes());
        case OID_802_11_BSSID:
            // BSSID and RSSI queries fail with ADAPTER_NOT_READY while unassociated.
            if (!s.associated)
                return Status(NDIS_STATUS_ADAPTER_NOT_READY);
            out.Bytes(s.bss.bssid.data(), s.bss.bssid.size());
            return Answer(buffer, length, out.bytes());
        case OID_802_11_SSID:
            // While unassociated the desired SSID is reported, and it may be empty.
            WriteSsidRecord(out, s.associated ? s.bss.ssid : s.desiredSsid);
            return Answer(buffer, length, out.bytes());
        case OID_802_11_INFRASTRUCTURE_MODE:
            return AnswerU32(buffer, length, s.infrastructureMode);
        case OID_802_11_NETWORK_TYPE_IN_USE:
            // An unassociated driver reports the G network type.
            return AnswerU32(buffer, length, NetworkTypeOf(s.associated ? s.bss.band : Band::kG));
        case OID_802_11_RSSI:
            if (!s.associated)
                return Status(NDIS_STATUS_ADAPTER_NOT_READY);
            // A negative dBm value goes out as its two's-complement DWORD, so -60 becomes
            // 0xFFFFFFC4.
            return AnswerU32(buffer, length, static_cast<DWORD>(s.bss.rssi));
        case OID_802_11_FRAGMENTATION_THRESHOLD:
            return AnswerU32(buffer, length, s.fragmentationThreshold);
        case OID_802_11_RTS_THRESHOLD:
            return AnswerU32(buffer, length, s.rtsThreshold);
        case OID_802_11_SUPPORTED_RATES: {
            // Always reports the G rate table padded with zeros to kRatesExSize, whatever the
            // current band.
            std::vector<BYTE> rates = RatesOf(Band::kG);
            rates.resize(kRatesExSize, 0);
            return Answer(buffer, length, rates);
        }
        case OID_802_11_CONFIGURATION:
            if (s.associated) {
                // The ATIM window is reported only for an ad hoc network while associated. The
                // beacon period is always the state's, never the network's.
                WriteConfiguration(out, s.beaconPeriod,
                                   s.bss.mode == NetworkMode::kAdhoc ? s.atimWindow : 0,
                                   s.bss.frequencyKhz);
            } else {
                WriteConfiguration(out, s.beaconPeriod, s.atimWindow, s.dsConfigKhz);
            }
            return Answer(buffer, length, out.bytes());
        case OID_802_11_POWER_MODE:
            return AnswerU32(buffer, length, s.powerMode);
        case OID_802_11_AUTHENTICATION_MODE:
            return AnswerU32(buffer, length, s.authMode);
        case OID_802_11_WEP_STATUS:
            // WEP enabled with all four slots empty is reported as key-absent, while the stored
            // value stays enabled.
            if (s.encryption == kEncryption1Enabled &&
                std::all_of(s.wepKeys.begin(), s.wepKeys.end(),
                            [](const auto& k) { return k.empty(); })) {
                return AnswerU32(buffer, length, kEncryption1KeyAbsent);
            }
            return AnswerU32(buffer, length, s.encryption);
        case OID_802_11_BSSID_LIST:
            // desc_.wpa selects the extended entry layout with IEs.
            return Answer(buffer, length, BuildBssidList(s.scanResults, desc_.wpa));
        case OID_802_11_ASSOCIATION_INFORMATION:
            // Adapters described without WPA answer this code as unknown.
            if (!desc_.wpa)
                return Status(NDIS_STATUS_INVALID_OID);
            return Answer(buffer, length, AssociationInformation());
        default:
            return Status(NDIS_STATUS_INVALID_OID);
    }
}

// Each set that changes something CanJoin compares ends in ConfigurationChanged, while threshold,
// power-mode and scan sets leave association alone. Values are checked before any state changes,
// so a refused set leaves the state as it was.
NdisRequestResult SimDriver::SetStandard(DWORD oid, const BYTE* buffer, DWORD length) {
    DriverState& s = state_;
    auto needU32 = [&](DWORD* value) {
        auto read = ReadU32(buffer, length, 0);
        if (!read)
            return false;
        *value = *read;
        return true;
    };
    auto tooShort = [](DWORD needed) { return Status(NDIS_STATUS_INVALID_LENGTH, 0, needed); };
    auto done = [](DWORD read) { return Status(NDIS_STATUS_SUCCESS, read, 0); };
    DWORD value = 0;
    switch (oid) {
        case OID_802_11_SSID: {
            if (buffer == nullptr || length < kSsidRecordSize)
                return tooShort(kSsidRecordSize);
            // The length was checked above, so the read cannot fail. The SSID bytes start at
            // offset 4, and bytes past the stated length are ignored.
            const DWORD ssidLength = *ReadU32(buffer, length, 0);
            if (ssidLength > 32)
                return Status(NDIS_STATUS_INVALID_DATA);
            s.desiredSsid.assign(buffer + 4, buffer + 4 + ssidLength);
            // Setting an SSID is what lets association start again after a disassociate.
            s.configured = true;
            ConfigurationChanged();
            return done(kSsidRecordSize);
        }
        case OID_802_11_INFRASTRUCTURE_MODE:
            if (!needU32(&value))
                return tooShort(4);
            // Any mode value up to kAutoUnknown is accepted.
            if (value > kAutoUnknown)
                return Status(NDIS_STATUS_INVALID_DATA);
            s.infrastructureMode = value;
            ConfigurationChanged();
            return done(4);
        case OID_802_11_AUTHENTICATION_MODE:
            if (!needU32(&value))
                return tooShort(4);
            if (value > kAuthMax)
                return Status(NDIS_STATUS_INVALID_DATA);
            s.authMode = value;
            ConfigurationChanged();
            return done(4);
        case OID_802_11_WEP_STATUS:
            if (!needU32(&value))
                return tooShort(4);
            if (value != kEncryption1Enabled && value != kEncryptionDisabled &&
                value != kEncryption2Enabled && value != kEncryption3Enabled) {
                return Status(NDIS_STATUS_INVALID_DATA);
            }
            s.encryption = value;
            ConfigurationChanged();
            return done(4);
        case OID_802_11_ADD_WEP: {
            if (buffer == nullptr || length < kWepHeaderSize)
                return tooShort(kWepHeaderSize);
            // The header holds the record length, key index and key length, and the key bytes
            // follow at kWepHeaderSize. A buffer that is too short gives INVALID_LENGTH, while a
            // stated record length that is too small gives INVALID_DATA.
            const DWORD recordLength = *ReadU32(buffer, length, 0);
            const DWORD keyIndex = *ReadU32(buffer, length, 4);
            const DWORD keyLength = *ReadU32(buffer, length, 8);
            if (keyLength != 5 && keyLength != 13 && keyLength != 16) {
                return Status(NDIS_STATUS_INVALID_DATA);
            }
            if (length < kWepHeaderSize + keyLength)
                return tooShort(kWepHeaderSize + keyLength);
            if (recordLength < kWepHeaderSize + keyLength)
                return Status(NDIS_STATUS_INVALID_DATA);
            // The transmit flag is stripped before the slot check. An index with the flag and low
            // bits 2 fills slot 2 and makes it the transmit key, while any other high bit pushes
            // the index above 3.
            const DWORD index = keyIndex & ~kTransmitKeyBit;
            if (index > 3)
                return Status(NDIS_STATUS_INVALID_DATA);
            s.wepKeys[index].assign(buffer + kWepHeaderSize, buffer + kWepHeaderSize + keyLength);
            if ((keyIndex & kTransmitKeyBit) != 0)
                s.transmitKey = static_cast<int>(index);
            ConfigurationChanged();
            return done(kWepHeaderSize + keyLength);
        }
        case OID_802_11_REMOVE_WEP:
            if (!needU32(&value))
                return tooShort(4);
            if (value > 3)
                return Status(NDIS_STATUS_INVALID_DATA);
            s.wepKeys[value].clear();
            ConfigurationChanged();
            return done(4);
        case OID_802_11_DISASSOCIATE:
            // Leaves the network and stays off it until the next SSID is set.
            s.configured = false;
            s.associated = false;
            // The whole buffer is reported as read, whatever its length. No ConfigurationChanged
            // runs here, so installed keys are kept.
            return done(length);
        case OID_802_11_RELOAD_DEFAULTS:
            if (!needU32(&value))
                return tooShort(4);
            // Only 0 is accepted. It clears all four WEP keys but keeps the transmit index and the
            // encryption setting.
            if (value != 0)
                return Status(NDIS_STATUS_INVALID_DATA);
            for (auto& key : s.wepKeys)
                key.clear();
            ConfigurationChanged();
            return done(4);
        case OID_802_11_BSSID_LIST_SCAN:
            // A pending scan keeps its due time, and with env_ null nothing is scheduled; the set
            // succeeds either way.
            if (!scanDueMs_ && env_ != nullptr)
                scanDueMs_ = env_->nowMs + kScanMs;
            return done(length);
        case OID_802_11_FRAGMENTATION_THRESHOLD:
            if (!needU32(&value))
                return tooShort(4);
            if (value < 256 || value > 2346)
                return Status(NDIS_STATUS_INVALID_DATA);
            s.fragmentationThreshold = value;
            return done(4);
        case OID_802_11_RTS_THRESHOLD:
            if (!needU32(&value))
                return tooShort(4);
            if (value > 2347)
                return Status(NDIS_STATUS_INVALID_DATA);
            s.rtsThreshold = value;
            return done(4);
        case OID_802_11_POWER_MODE:
            if (!needU32(&value))
                return tooShort(4);
            if (value > 2)
                return Status(NDIS_STATUS_INVALID_DATA);
            s.powerMode = value;
            return done(4);
        case OID_802_11_CONFIGURATION: {
            if (buffer == nullptr || length < kConfigurationSize)
                return tooShort(kConfigurationSize);
            // The frequency at offset 12 is checked first and must map to a channel. Only then are
            // the beacon period and ATIM window at offsets 4 and 8 stored.
            const DWORD frequency = *ReadU32(buffer, length, 12);
            if (FrequencyKhzToChannel(frequency) == 0)
                return Status(NDIS_STATUS_INVALID_DATA);
            s.beaconPeriod = *ReadU32(buffer, length, 4);
            s.atimWindow = *ReadU32(buffer, length, 8);
            s.dsConfigKhz = frequency;
            // Only an own cell is rebuilt on the new channel; a joined network is kept.
            if (s.ownCell)
                ConfigurationChanged();
            return done(kConfigurationSize);
        }
        default:
            return Status(NDIS_STATUS_INVALID_OID);
    }
}

// Writes elements as id, length and body: the SSID (empty when hidden), at most eight rates, the
// rest as extended rates, the DS channel outside band A, IBSS and ERP elements where they apply,
// and a vendor WPA element for WPA networks. Band G's twelve rates give eight in element 1 and
// four in element 50.
std::vector<BYTE> SimDriver::BuildIEs(const NetworkDesc& net) {
    LEWriter out;
    out.U8(0);  // SSID
    if (net.hidden) {
        out.U8(0);
    } else {
        out.U8(static_cast<BYTE>(net.ssid.size()));
        out.Bytes(net.ssid);
    }
    const std::vector<BYTE> rates = RatesOf(net.band);
    const std::size_t first = std::min<std::size_t>(rates.size(), 8);
    out.U8(1);  // supported rates
    out.U8(static_cast<BYTE>(first));
    out.Bytes(rates.data(), first);
    if (net.band != Band::kA) {
        out.U8(3);  // DS parameter set
        out.U8(1);
        out.U8(static_cast<BYTE>(net.channel));
    }
    if (net.mode == NetworkMode::kAdhoc) {
        out.U8(6);  // IBSS parameter set: ATIM window
        out.U8(2);
        out.U16(0);
    }
    if (net.band == Band::kG) {
        out.U8(42);  // ERP information
        out.U8(1);
        out.U8(0);
    }
    if (rates.size() > first) {
        out.U8(50);  // extended supported rates
        out.U8(static_cast<BYTE>(rates.size() - first));
        out.Bytes(rates.data() + first, rates.size() - first);
    }
    const bool wpa = net.security == Security::kWpaPsk || net.security == Security::kWpaEap ||
                     net.security == Security::kWpaNone;
    if (wpa) {
        LEWriter element;
        WriteWpaSuite(element, 1);  // OUI and type of the WPA element
        element.U16(1);             // version
        // The group suite is type 2 when the network has TKIP, otherwise type 4; these are the
        // same types the pairwise list below writes for TKIP and CCMP.
        const BYTE group = net.tkip ? 2 : 4;
        WriteWpaSuite(element, group);
        // WPA-None lists the group suite as its only pairwise suite and key management type 0.
        // Other WPA networks list their pairwise suites and key management 1 for EAP or 2 for PSK.
        if (net.security == Security::kWpaNone) {
            element.U16(1);
            WriteWpaSuite(element, group);
            element.U16(1);
            WriteWpaSuite(element, 0);
        } else {
            // A network with neither TKIP nor CCMP writes a pairwise count of 0.
            element.U16(static_cast<WORD>((net.tkip ? 1 : 0) + (net.ccmp ? 1 : 0)));
            if (net.tkip)
                WriteWpaSuite(element, 2);
            if (net.ccmp)
                WriteWpaSuite(element, 4);
            element.U16(1);
            WriteWpaSuite(element, net.security == Security::kWpaEap ? 1 : 2);
        }
        out.U8(221);
        out.U8(static_cast<BYTE>(element.size()));
        out.Bytes(element.bytes());
    }
    return out.Take();
}

// Writes a count, then one variable-length entry per network, each starting with its own total
// length. Extended entries carry rates padded to kRatesExSize, the IE block, alignment to 4 bytes
// and zero padding up to kBssidExFixedSize + 4, while basic entries carry 8 rate bytes and no IEs.
std::vector<BYTE> SimDriver::BuildBssidList(const std::vector<NetworkDesc>& networks,
                                            bool extended) {
    LEWriter out;
    out.U32(static_cast<DWORD>(networks.size()));
    for (const NetworkDesc& net : networks) {
        const std::size_t start = out.size();
        out.U32(0);  // length, filled below
        out.Bytes(net.bssid.data(), net.bssid.size());
        out.Zeros(2);
        // A hidden network is listed with an empty SSID.
        WriteSsidRecord(out, net.hidden ? std::vector<BYTE>{} : net.ssid);
        // The privacy field is 0 only for open networks.
        out.U32(net.security == Security::kOpen ? 0 : 1);
        out.U32(static_cast<DWORD>(net.rssi));
        out.U32(NetworkTypeOf(net.band));
        WriteConfiguration(out, 100, 0, net.frequencyKhz);
        out.U32(net.mode == NetworkMode::kAdhoc ? kIBSS : kInfrastructure);
        std::vector<BYTE> rates = RatesOf(net.band);
        rates.resize(extended ? kRatesExSize : 8, 0);
        out.Bytes(rates);
        if (extended) {
            std::vector<BYTE> ies;
            // Raw IEs from the network description are used as they are. Otherwise the fixed
            // fields come first: zero timestamp, interval 100, and the ESS or IBSS capability bit
            // with privacy added for non-open networks.
            if (net.ies) {
                ies = *net.ies;
            } else {
                LEWriter fixed;
                fixed.Zeros(8);  // timestamp
                fixed.U16(100);  // beacon interval
                WORD capability = net.mode == NetworkMode::kAdhoc ? 0x0002 : 0x0001;
                if (net.security != Security::kOpen)
                    capability |= 0x0010;
                fixed.U16(capability);
                fixed.Bytes(BuildIEs(net));
                ies = fixed.Take();
            }
            out.U32(static_cast<DWORD>(ies.size()));
            out.Bytes(ies);
            out.Align(4);
            while (out.size() - start < kBssidExFixedSize + 4)
                out.U8(0);
        }
        // The length is patched in last so that it covers the alignment and padding.
        out.PutU32At(start, static_cast<DWORD>(out.size() - start));
    }
    return out.Take();
}

// Builds the association record with request IEs only. The request IEs are the joined network's
// own elements, built with hidden cleared so that the SSID element carries the real SSID, and when
// unassociated every field is zero and no IEs follow.
std::vector<BYTE> SimDriver::AssociationInformation() const {
    const DriverState& s = state_;
    std::vector<BYTE> requestIEs;
    if (s.associated) {
        NetworkDesc asSent = s.bss;
        asSent.hidden = false;
        requestIEs = BuildIEs(asSent);
    }
    LEWriter out;
    out.U32(0);                          // length, filled below
    out.U16(s.associated ? 0x0007 : 0);  // capabilities, listen interval, current AP present
    WORD capability = s.associated && s.bss.mode == NetworkMode::kAdhoc ? 0x0002 : 0x0001;
    if (s.associated && s.bss.security != Security::kOpen)
        capability |= 0x0010;
    out.U16(s.associated ? capability : 0);
    out.U16(s.associated ? 10 : 0);  // listen interval
    if (s.associated) {
        out.Bytes(s.bss.bssid.data(), s.bss.bssid.size());
    } else {
        out.Zeros(6);
    }
    out.U32(static_cast<DWORD>(requestIEs.size()));
    // The request IEs are placed right after the fixed part, at offset kAssociationInfoSize.
    out.U32(kAssociationInfoSize);
    out.U16(s.associated ? 0x0007 : 0);  // capabilities, status code, association id present
    out.U16(s.associated ? capability : 0);
    out.U16(0);                          // status: success
    out.U16(s.associated ? 0xC001 : 0);  // association id
    out.U32(0);                          // response IE length
    // The response IEs, of length 0, would start right after the request IEs.
    out.U32(static_cast<DWORD>(kAssociationInfoSize + requestIEs.size()));
    out.Bytes(requestIEs);
    // The first field holds the size of the fixed part, not the total length of the answer.
    out.PutU32At(0, kAssociationInfoSize);
    return out.Take();
}

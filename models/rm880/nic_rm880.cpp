/*
 * Drives the RM-880 through standard NDIS requests and vendor codes. QueryULong reads 32-bit
 * little-endian answers, and QueryCounter keeps the low 32 bits of 8-byte counters.
 * UpdateStaticStatus reads the driver date, firmware and region, and probes which WEP status
 * values the driver accepts. UpdateDynamicStatus reads the channel from the configuration record
 * before the link state. ConfigNIC sends each setting in turn, carrying on past failures, with the
 * SSID last. Profiles are saved to the driver's registry key and read back from it, and defaults
 * come from its defaults subkey.
 */
#include "models/rm880/nic_rm880.h"

#include <algorithm>
#include <array>
#include <vector>

#include "adapter/ndis_oids.h"
#include "adapter/radio_conversions.h"
#include "adapter/regulatory_domain.h"
#include "config/registry.h"
#include "models/channel_frequency.h"
#include "models/rm880/rm880_driver_params.h"
#include "platform/le_bytes.h"
#include "platform/trace.h"

namespace {

constexpr std::size_t kSSIDRecordSize = 36;

constexpr BYTE kRM880Rates[] = {2, 4, 11, 22};
constexpr DWORD kRM880KeyBits[] = {40, 104};
constexpr BYTE kFallbackRate = 22;
constexpr ULONG kMediaConnected = 0;
constexpr ULONG kWEPEnabledStatus = 0;
constexpr std::size_t kConfigurationSize = 32;
constexpr std::size_t kDSConfigOffset = 12;

// Encryption values probed, each with the value the driver answers when no key is set.
struct EncryptionProbe {
    ULONG value;
    ULONG keyAbsent;
};
// Probed in the order 6, 4, 0; the probe's last setting is undone by restoring the kept status.
constexpr EncryptionProbe kProbes[] = {{6, 7}, {4, 5}, {0, 2}};

}  // namespace

// The caller's take-over flag is ignored; the base Attach always gets TRUE.
BOOL CNICRM880::Attach(HWND parent, const std::string& registryKey, BOOL /*bTakeOverFromWZC*/) {
    return CNIC::Attach(parent, registryKey, TRUE);
}

BOOL CNICRM880::IsRadioOn() {
    return QueryRadio(OID_RM880_RADIO);
}

BOOL CNICRM880::SetRadio(BOOL on) {
    return SwitchRadio(on, OID_RM880_RADIO);
}

BOOL CNICRM880::QueryULong(DWORD oid, DWORD& value) {
    BYTE buffer[4] = {};
    ULONG written = 0;
    if (!NdisRequest(oid, buffer, sizeof buffer, &written, TRUE) || written < 4)
        return FALSE;
    return LEReader(buffer).U32(0, value) ? TRUE : FALSE;
}

// Needs all eight bytes but keeps only the first four, the low half of the little-endian value.
BOOL CNICRM880::QueryCounter(DWORD oid, DWORD& value) {
    BYTE buffer[8] = {};
    ULONG written = 0;
    if (!NdisRequest(oid, buffer, sizeof buffer, &written, TRUE) || written < 8)
        return FALSE;
    return LEReader(buffer).U32(0, value) ? TRUE : FALSE;
}

void CNICRM880::ProbeEncryption() {
    // The current status is kept so that probing, which changes it, can put it back.
    DWORD kept = 0;
    const BOOL haveKept = QueryULong(OID_802_11_WEP_STATUS, kept);
    m_aSupportedEncryption.clear();
    for (const EncryptionProbe& probe : kProbes) {
        DWORD answer = 0;
        // A value counts as supported when the driver reads it back or answers with its no-key
        // value: setting 4 and reading 5 still adds 4.
        if (SetULong(OID_802_11_WEP_STATUS, &probe.value) &&
            QueryULong(OID_802_11_WEP_STATUS, answer) &&
            (answer == probe.value || answer == probe.keyAbsent))
            m_aSupportedEncryption.push_back(probe.value);
    }
    // When the first read failed, the last probe's value stays set.
    if (haveKept)
        SetULong(OID_802_11_WEP_STATUS, &kept);
}

BOOL CNICRM880::UpdateStaticStatus() {
    BOOL result = TRUE;
    m_dwWirelessMode = 0x02;
    m_aSupportedKeyLength.assign(std::begin(kRM880KeyBits), std::end(kRM880KeyBits));

    DWORD value = 0;
    std::string date;
    // Only a failed query makes the result FALSE. An answer that is not a date is traced, and the
    // old text is kept.
    if (!QueryULong(OID_RM880_DRIVER_DATE, value)) {
        result = FALSE;
    } else if (RM880DriverDateText(value, date)) {
        m_strDriverText = date;
    } else {
        Trace("warning: driver date %08X is not a date\n", static_cast<unsigned>(value));
    }

    if (QueryULong(OID_RM880_FIRMWARE, value))
        m_strFirmwareVersion = RM880FirmwareText(value);
    else
        result = FALSE;

    m_auchSupportedRate.assign(std::begin(kRM880Rates), std::end(kRM880Rates));

    if (QueryULong(OID_RM880_REGION, value)) {
        WORD domain = 0;
        // An unknown region keeps the previous domain, and the channel list is still built from
        // it.
        if (RM880DomainOfRegion(value, domain))
            m_wRegulatoryDomain = domain;
        else
            Trace("Unknown Regulator Domain");
        m_aSupportedChannel = ChannelsOfMask(GetChannelMask(m_wRegulatoryDomain));
    } else {
        result = FALSE;
    }

    ProbeEncryption();
    m_abCapability = {TRUE, TRUE, TRUE, TRUE, FALSE};
    return result;
}

BOOL CNICRM880::UpdateDynamicStatus(BOOL* changed) {
    BOOL ignored = FALSE;
    if (changed == nullptr)
        changed = &ignored;
    // The channel is read before the link state, so it is tracked even while disconnected. The
    // configuration's DS field is a frequency in kHz at offset 12.
    std::array<BYTE, kConfigurationSize> config{};
    ULONG written = 0;
    DWORD kHz = 0;
    if (!NdisRequest(OID_802_11_CONFIGURATION, config.data(), static_cast<ULONG>(config.size()),
                     &written, TRUE) ||
        written < kConfigurationSize || !LEReader(config).U32(kDSConfigOffset, kHz)) {
        Trace("Query current channel fail\n");
        return FALSE;
    }
    BYTE channel = ChannelFromFrequency(kHz);
    if (!IsValidChannel(channel))
        channel = 0;
    Track(m_ucCurrentChannel, channel, changed);

    DWORD value = 0;
    if (!QueryULong(OID_GEN_MEDIA_CONNECT_STATUS, value))
        return FALSE;
    // When disconnected, the update ends successfully after StoreDisconnected, keeping the channel
    // just read.
    if (value != kMediaConnected) {
        StoreDisconnected(changed);
        return TRUE;
    }
    Track(m_MediaState, NdisMediaStateConnected, changed);

    if (!QueryULong(OID_802_11_INFRASTRUCTURE_MODE, value) || value >= 2)
        return FALSE;
    if (SetNetworkMode(value))
        *changed = TRUE;

    if (!QueryULong(OID_RM880_TX_RATE, value))
        return FALSE;
    // Rates are in 500 kb/s units; a rate that IsSupportedRate rejects reads as 0.
    BYTE rate = static_cast<BYTE>(value & 0xFF);
    if (!IsSupportedRate(rate))
        rate = 0;
    Track(m_ucCurrentTxRate, rate, changed);

    std::string ssid;
    if (!ReadSSID(ssid))
        return FALSE;
    Track(m_strSSID, ssid, changed);
    if (!ReadBSSID(changed))
        return FALSE;

    if (!QueryULong(OID_802_11_WEP_STATUS, value))
        return FALSE;
    Track(m_dwWEPStatus, value, changed);
    Track(m_bPrivacyOn, value == kWEPEnabledStatus ? TRUE : FALSE, changed);
    // Here authentication and power mode are required: either failed query fails the update.
    if (!QueryULong(OID_802_11_AUTHENTICATION_MODE, value))
        return FALSE;
    Track(m_dwAuthenticationMode, value, changed);
    if (!QueryULong(OID_802_11_POWER_MODE, value))
        return FALSE;
    Track(m_dwPowerMode, value, changed);

    if (m_dwNetworkMode == Ndis802_11Infrastructure) {
        DWORD rssi = 0;
        if (QueryULong(OID_802_11_RSSI, rssi)) {
            const LONG clamped = ClampRSSI(static_cast<LONG>(rssi));
            Track(m_lRSSI, clamped, changed);
            Track(m_ucSignal, SignalFromRSSI(clamped), changed);
        } else {
            Track(m_ucSignal, 0, changed);
        }
        DWORD quality = 0;
        if (QueryULong(OID_RM880_LINK_QUALITY, quality))
            Track(m_ucLinkQuality, std::min<DWORD>(quality, 100), changed);
    } else {
        // Outside infrastructure mode, RSSI, signal and quality all read 0.
        Track(m_lRSSI, 0, changed);
        Track(m_ucSignal, 0, changed);
        Track(m_ucLinkQuality, 0, changed);
    }
    return TRUE;
}

BOOL CNICRM880::UpdateThroughput() {
    DWORD rx = 0;
    DWORD tx = 0;
    // Both counters must be read; otherwise a zero sample is added in their place.
    if (QueryCounter(OID_RM880_RX_BYTES, rx) && QueryCounter(OID_RM880_TX_BYTES, tx)) {
        AddThroughputSample(tx, rx);
    } else {
        Trace("Query Throughput Fail\n");
        AddZeroThroughputSample();
    }
    // A failed base update is only traced; the method always returns TRUE.
    if (!CNIC::UpdateThroughput())
        Trace("Update CNIC Throughput Fail!\n");
    return TRUE;
}

// Read-modify-write: only the DS frequency at offset 12 changes, and the rest of the current
// configuration is sent back as read.
BOOL CNICRM880::SetChannel(BYTE channel) {
    std::vector<BYTE> config(kConfigurationSize, 0);
    ULONG written = 0;
    if (!NdisRequest(OID_802_11_CONFIGURATION, config.data(), static_cast<ULONG>(config.size()),
                     &written, TRUE) ||
        written < kConfigurationSize) {
        // A record of zeros would also set a beacon period and ATIM window of 0.
        Trace("Query Configuration Fail!\n");
        return FALSE;
    }
    PutU32(config, kDSConfigOffset, ChannelToFrequencyKHz(channel));
    ULONG used = 0;
    return NdisRequest(OID_802_11_CONFIGURATION, config.data(), static_cast<ULONG>(config.size()),
                       &used, FALSE);
}

BOOL CNICRM880::SetSSID(const CNICProfile& profile) {
    std::vector<BYTE> record(kSSIDRecordSize, 0);
    if (!IsAnySSID(profile.m_strSSID.c_str())) {
        const std::size_t length = std::min<std::size_t>(profile.m_strSSID.size(), 32);
        PutU32(record, 0, static_cast<DWORD>(length));
        PutBytes(record, 4, profile.m_strSSID.data(), length);
    }
    ULONG used = 0;
    return NdisRequest(OID_802_11_SSID, record.data(), static_cast<ULONG>(record.size()), &used,
                       FALSE);
}

BOOL CNICRM880::ConfigNIC() {
    if (!BeginConfigNIC())
        return FALSE;
    const CNICProfile profile(GetCurrentProfile());
    BOOL ok = TRUE;
    // step traces a failure and clears ok but never stops the sequence, so every later setting is
    // still sent.
    auto step = [&ok](BOOL done, const char* failure) {
        if (!done) {
            Trace("%s", failure);
            ok = FALSE;
        }
    };

    const ULONG mode = static_cast<ULONG>(profile.m_nNetworkMode);
    step(SetULong(OID_802_11_INFRASTRUCTURE_MODE, &mode), "Set Network Mode Fail!\n");
    // The channel is sent only in ad hoc mode, and only when it is valid.
    if (profile.m_nNetworkMode == kNetworkModeAdHoc && IsValidChannel(profile.m_ucChannel))
        step(SetChannel(profile.m_ucChannel), "Set Channel Fail!\n");
    // Preamble 1 sends 1; any other value sends 0.
    const ULONG preamble = profile.m_ucPreamble == 1 ? 1 : 0;
    step(SetULong(OID_RM880_PREAMBLE, &preamble), "Set Preamble Fail!\n");
    // An unsupported rate falls back to 22, which is 11 Mb/s in 500 kb/s units.
    const ULONG rate = IsSupportedRate(profile.m_ucTXRate) ? profile.m_ucTXRate : kFallbackRate;
    step(SetULong(OID_RM880_TX_RATE, &rate), "Set TX Rate Fail!\n");
    const ULONG rts = RM880RTS(profile.m_nRTSThreshold);
    step(SetULong(OID_802_11_RTS_THRESHOLD, &rts), "Set RTS Threshold Fail!\n");
    const ULONG fragment = RM880Fragment(profile.m_nFragmentThreshold);
    step(SetULong(OID_802_11_FRAGMENTATION_THRESHOLD, &fragment), "Set Frag Threshold Fail!\n");
    // Only power mode 1 sends 1; every other mode sends 0.
    const ULONG power = profile.m_nPowerMode == 1 ? 1 : 0;
    step(SetULong(OID_802_11_POWER_MODE, &power), "Set Power Save Mode Fail!\n");
    CNICProfile copy(profile);
    step(ConfigNICPrivacy(copy), "warning: config privacy fail!\n");
    // The SSID is sent last, after every other setting.
    step(SetSSID(profile), "Set SSID Fail!\n");
    // This driver's configuration is not deferred: a failure is only reported.
    return ok;
}

BOOL CNICRM880::SaveProfileToDriver(const CNICProfile& profile) {
    RM880ParamContext context;
    // The context carries the adapter's own channel check and the any-SSID flag into the parameter
    // builder.
    context.isValidChannel = [this](BYTE channel) { return IsValidChannel(channel); };
    context.bAnySSID = IsAnySSID(profile.m_strSSID.c_str());
    const RM880ParamWrites writes = RM880DriverParamWrites(profile, context);
    // Both the default values and the parameters go to the driver.
    return WriteDriverParams(writes.defaults, writes.parameters);
}

void CNICRM880::ReadParams(const std::string& subkey, CNICProfile& profile) {
    CRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    // Opens read-only under HKEY_LOCAL_MACHINE at a backslash, the registry key and the subkey.
    // With no key or a failed open, the profile is left untouched.
    if (m_strRegistryKey.empty() || !registry.OpenKeyReadOnly("\\" + m_strRegistryKey + subkey))
        return;
    ReadRM880DriverParams(registry, profile);
}

BOOL CNICRM880::LoadCurrentProfile(CNICProfile* out) {
    if (out == nullptr)
        return FALSE;
    CNIC::LoadCurrentProfile(out);
    ReadParams("", *out);
    return TRUE;
}

BOOL CNICRM880::LoadDefaultProfile(CNICProfile* out) {
    if (out == nullptr)
        return FALSE;
    // Only the defaults subkey is read, and the base profile is not loaded first, so values the
    // subkey lacks keep what out already held.
    ReadParams("\\defaults", *out);
    return TRUE;
}

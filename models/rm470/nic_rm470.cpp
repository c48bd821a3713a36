/*
 * Drives the RM-470 through NDIS requests, reading 32-bit little-endian answers with QueryULong.
 * UpdateStaticStatus fills in the fixed capabilities and starts the scan timer. OnTimer then scans
 * until the driver's BSSID list holds a network, stops the timer and applies the current profile.
 * UpdateDynamicStatus polls the link state into the tracked members. ConfigNIC either hands the
 * profile to the base configuration, or disassociates and sends the settings itself: a
 * hidden-network join when the SSID is absent from the scan list, then privacy, mode, the ad hoc
 * channel and the SSID last. A failed pass goes back to ApplyProfile.
 */
#include "models/rm470/nic_rm470.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "adapter/ndis_oids.h"
#include "adapter/radio_conversions.h"
#include "adapter/regulatory_domain.h"
#include "config/registry.h"
#include "models/rm470/rm470_driver_params.h"
#include "platform/clock.h"
#include "platform/le_bytes.h"
#include "platform/trace.h"

namespace {

constexpr BYTE kRM470Rates[] = {2, 4, 11, 22};
constexpr DWORD kRM470KeyBits[] = {40, 104};
constexpr DWORD kRM470Encryption[] = {0};
constexpr ULONG kRadioAskOnly = 0xFFFFFFFF;
constexpr DWORD kMediaConnected = 0;
constexpr DWORD kWEPEnabledStatus = 0;
constexpr DWORD kAuthShared = 1;
constexpr DWORD kLinkSpeedPerRateUnit = 5000;  // 100 b/s units per 500 kb/s
constexpr std::size_t kSSIDRecordSize = 36;
constexpr int kAuthAuto = 2;
constexpr DWORD kAuthWaitMs = 1000;

}  // namespace

// The caller's take-over flag is ignored; the base Attach always gets TRUE.
BOOL CNICRM470::Attach(HWND parent, const std::string& registryKey, BOOL /*bTakeOverFromWZC*/) {
    if (!CNIC::Attach(parent, registryKey, TRUE))
        return FALSE;
    SetDriverDateText();
    return TRUE;
}

BOOL CNICRM470::IsRadioOn() {
    return QueryRadio(OID_RM470_RADIO, kRadioAskOnly);
}

BOOL CNICRM470::SetRadio(BOOL on) {
    return SwitchRadio(on, OID_RM470_RADIO, TRUE);
}

// Fails unless the driver wrote all four bytes; the value is read little-endian.
BOOL CNICRM470::QueryULong(DWORD oid, DWORD& value) {
    BYTE buffer[4] = {};
    ULONG written = 0;
    if (!NdisRequest(oid, buffer, sizeof buffer, &written, TRUE) || written < 4)
        return FALSE;
    return LEReader(buffer).U32(0, value) ? TRUE : FALSE;
}

// Only a failed domain query makes the result FALSE. Every other member is set either way, and the
// scan timer starts in both cases.
BOOL CNICRM470::UpdateStaticStatus() {
    BOOL result = TRUE;
    m_dwWirelessMode = 0x02;
    ReadDriverVersion();
    // The firmware version shown is the driver version read just above.
    m_strFirmwareVersion = m_strDriverVersion;
    m_aSupportedKeyLength.assign(std::begin(kRM470KeyBits), std::end(kRM470KeyBits));
    m_auchSupportedRate.assign(std::begin(kRM470Rates), std::end(kRM470Rates));

    BYTE domain = 0;
    ULONG written = 0;
    // The domain answer is a single byte, and its channel mask gives the supported channels.
    if (NdisRequest(OID_RM470_DOMAIN, &domain, 1, &written, TRUE) && written >= 1) {
        m_wRegulatoryDomain = domain;
        m_aSupportedChannel = ChannelsOfMask(GetChannelMask(domain));
    } else {
        Trace("Get Regulatory Domain Fail!\n");
        result = FALSE;
    }

    m_bWPACapable = QueryAssociationInformation();
    m_aSupportedEncryption.assign(std::begin(kRM470Encryption), std::end(kRM470Encryption));
    m_abCapability = {TRUE, TRUE, TRUE, TRUE, FALSE};
    m_Wnd.SetTimer(kRM470ScanTimerId, kRM470ScanTimerPeriod);
    return result;
}

void CNICRM470::OnTimer(UINT_PTR id) {
    CNIC::OnTimer(id);
    if (id != kRM470ScanTimerId)
        return;
    // A list of four bytes or less holds no network yet.
    if (GetRequiredLength(OID_802_11_BSSID_LIST, TRUE) <= 4) {
        ScanBSS();
        return;
    }
    // The timer is killed before ApplyProfile, so the profile is re-applied once for each timer
    // started by UpdateStaticStatus.
    m_Wnd.KillTimer(kRM470ScanTimerId);
    ApplyProfile(GetCurrentProfile(), TRUE);
}

BOOL CNICRM470::UpdateDynamicStatus(BOOL* changed) {
    // With no caller flag, changes are tracked into a local that is then discarded.
    BOOL ignored = FALSE;
    if (changed == nullptr)
        changed = &ignored;
    DWORD value = 0;
    if (!QueryULong(OID_GEN_MEDIA_CONNECT_STATUS, value)) {
        Trace("Query MediaState Fail!\n");
        return FALSE;
    }
    // When disconnected, only the disconnected state and channel 0 are recorded, and the update
    // still succeeds.
    if (value != kMediaConnected) {
        StoreDisconnected(changed);
        Track(m_ucCurrentChannel, 0, changed);
        return TRUE;
    }
    Track(m_MediaState, NdisMediaStateConnected, changed);

    if (!QueryULong(OID_RM470_CHANNEL, value))
        return FALSE;
    const BYTE channel = static_cast<BYTE>(value & 0xFF);
    Track(m_ucCurrentChannel, IsValidChannel(channel) ? channel : 0, changed);

    if (!QueryULong(OID_GEN_LINK_SPEED, value))
        return FALSE;
    // Link speed comes in 100 b/s units, and dividing by 5000 gives 500 kb/s units: 110000 (11
    // Mb/s) becomes 22.
    Track(m_ucCurrentTxRate, static_cast<BYTE>(value / kLinkSpeedPerRateUnit), changed);

    // Only modes 0 and 1 are accepted; any other answer fails the update.
    if (!QueryULong(OID_802_11_INFRASTRUCTURE_MODE, value) || value >= 2)
        return FALSE;
    if (SetNetworkMode(value))
        *changed = TRUE;

    if (!QueryULong(OID_802_11_WEP_STATUS, value))
        return FALSE;
    Track(m_dwWEPStatus, value, changed);
    // A WEP status of 0 counts as privacy on.
    Track(m_bPrivacyOn, value == kWEPEnabledStatus ? TRUE : FALSE, changed);
    // Authentication and power mode are optional: a failed query keeps the old value and the
    // update goes on.
    if (QueryULong(OID_802_11_AUTHENTICATION_MODE, value))
        Track(m_dwAuthenticationMode, value, changed);
    if (QueryULong(OID_802_11_POWER_MODE, value))
        Track(m_dwPowerMode, value, changed);

    std::string ssid;
    if (!ReadSSID(ssid))
        return FALSE;
    Track(m_strSSID, ssid, changed);
    if (!ReadBSSID(changed))
        return FALSE;

    if (m_dwNetworkMode == Ndis802_11Infrastructure) {
        DWORD rssi = 0;
        if (QueryULong(OID_802_11_RSSI, rssi)) {
            const LONG clamped = ClampRSSI(static_cast<LONG>(rssi));
            Track(m_lRSSI, clamped, changed);
            Track(m_ucSignal, SignalFromRSSI(clamped), changed);
        }
        BYTE quality = 0;
        ULONG written = 0;
        // Link quality is a single byte, capped at 100.
        if (NdisRequest(OID_RM470_LINK_QUALITY, &quality, 1, &written, TRUE) && written >= 1)
            Track(m_ucLinkQuality, std::min<BYTE>(quality, 100), changed);
    } else {
        Track(m_ucSignal, 0, changed);
        Track(m_ucLinkQuality, 0, changed);
    }
    return TRUE;
}

BOOL CNICRM470::UpdateThroughput() {
    if (!CNIC::UpdateThroughput())
        return FALSE;
    // Listeners hear of new throughput only when the base update succeeds.
    Notify(kNICEventThroughput);
    return TRUE;
}

BOOL CNICRM470::IsHiddenNetwork(const std::string& ssid) {
    // An SSID longer than 32 bytes can never match, so it always counts as hidden.
    UpdateAvailableBSS();
    for (int i = 0; i < GetBSSCount(); ++i) {
        const CNICBSSDescription& bss = GetBSS(i);
        const std::size_t length = std::min<std::size_t>(bss.Ssid.SsidLength, 32);
        // Whole SSIDs: "Laboratory" in range does not make a hidden "Lab" visible.
        if (length == ssid.size() && std::memcmp(bss.Ssid.Ssid, ssid.data(), length) == 0)
            return FALSE;
    }
    return TRUE;
}

int CNICRM470::UpdateHiddenBSSD(std::vector<BSSIDBytes>& list) {
    list.clear();
    const ULONG needed = GetRequiredLength(OID_802_11_BSSID_LIST, TRUE);
    // Fewer than five bytes holds at most the list's count field and no items; OnTimer uses the
    // same bound.
    if (needed < 5)
        return 0;
    std::vector<BYTE> buffer(needed, 0);
    ULONG written = 0;
    // An answer of any length other than the announced one is discarded, giving no BSSIDs.
    if (!NdisRequest(OID_802_11_BSSID_LIST, buffer.data(), needed, &written, TRUE) ||
        written != needed)
        return 0;
    list = HiddenInfrastructureBSSIDs(buffer);
    return static_cast<int>(list.size());
}

BOOL CNICRM470::SetSSID(const CNICProfile& profile) {
    // The record is a 4-byte length followed by 32 SSID bytes. For the any-SSID name it stays all
    // zeros, with length 0.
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

BOOL CNICRM470::JoinHidden(const CNICProfile& profile) {
    Trace("Try to connect to hidden AP!\n");
    // The hidden SSID record is sent first; each hidden access point's BSSID follows in list
    // order.
    std::vector<BYTE> record = RM470HiddenSSIDRecord(profile.m_strSSID);
    ULONG used = 0;
    if (!NdisRequest(OID_RM470_HIDDEN_SSID, record.data(), static_cast<ULONG>(record.size()), &used,
                     FALSE)) {
        Trace("Try to connect to hidden AP Fail!\n");
        return FALSE;
    }
    BOOL ok = TRUE;
    std::vector<BSSIDBytes> hidden;
    UpdateHiddenBSSD(hidden);
    // A failed BSSID does not stop the rest. When no hidden access point is found, the result
    // rests on the SSID record alone.
    for (BSSIDBytes& bssid : hidden) {
        if (!NdisRequest(OID_802_11_BSSID, bssid.data(), static_cast<ULONG>(bssid.size()), &used,
                         FALSE)) {
            Trace("Set BSSID Fail!\n");
            ok = FALSE;
        }
    }
    return ok;
}

BOOL CNICRM470::ConfigNIC() {
    const CNICProfile profile(GetCurrentProfile());
    const bool infrastructure = profile.m_nNetworkMode == kNetworkModeInfrastructure;
    // Automatic authentication covers only non-WPA privacy with authentication mode 2, and only
    // while fewer than kRM470AutoAuthAttempts tries have been made.
    const bool autoAuth = profile.m_bUsePrivacy && !profile.IsWPAEnabled() &&
                          profile.GetAuthenticationMode() == kAuthAuto &&
                          m_nAutoAuthCount < kRM470AutoAuthAttempts;
    // Joined means connected in the profile's network mode, to its SSID, with the same profile as
    // the last pass.
    const bool joined = m_MediaState == NdisMediaStateConnected &&
                        (m_dwNetworkMode == Ndis802_11Infrastructure) == infrastructure &&
                        m_strSSID == profile.m_strSSID && profile == m_LastProfile;
    // Both checks come before the adapter is disassociated: when automatic authentication has
    // found its mode, or has tried both, the link the adapter has is the one to keep.
    if ((autoAuth && joined) || m_nAutoAuthCount >= kRM470AutoAuthAttempts) {
        if (!CNIC::ConfigNIC())
            return FALSE;
        // The count is reset so that a later profile change again gets both tries.
        m_nAutoAuthCount = 0;
        return TRUE;
    }
    if (!BeginConfigNIC())
        return FALSE;
    // An existing link is dropped and given time to go down before the new settings are sent.
    if (m_MediaState == NdisMediaStateConnected) {
        const ULONG zero = 0;
        SetULong(OID_802_11_DISASSOCIATE, &zero);
        Sleep(kDisassociateWaitMs);
    }

    BOOL ok = TRUE;
    // The hidden join is tried only in infrastructure mode. Its failure marks the pass failed, but
    // the other settings are still sent.
    if (infrastructure && IsHiddenNetwork(profile.m_strSSID) && !JoinHidden(profile))
        ok = FALSE;
    // The profile is recorded before the settings, so the next pass can tell whether it changed.
    m_LastProfile = profile;

    if (autoAuth) {
        // On a failed query the tracked mode stands. Example: current 0 tries 1 (shared) and the
        // count becomes 1. If no link comes up, the next pass reads 1, tries 0 and the count
        // becomes 2. The pass after that takes the base path above and resets the count.
        DWORD current = m_dwAuthenticationMode;
        QueryULong(OID_802_11_AUTHENTICATION_MODE, current);
        CNICProfile attempt(profile);
        attempt.SetAuthenticationMode(current != kAuthShared ? 1 : 0);
        ++m_nAutoAuthCount;
        ConfigNICPrivacy(attempt);
        Sleep(kAuthWaitMs);
        ok = FALSE;  // tried again with the other mode until the link is up
    } else {
        CNICProfile copy(profile);
        if (!ConfigNICPrivacy(copy)) {
            Trace("warning: config privacy fail!\n");
            ok = FALSE;
        }
    }

    // Mode, the ad hoc channel and the SSID come after privacy, with the SSID last.
    const ULONG mode = static_cast<ULONG>(profile.m_nNetworkMode);
    if (!SetULong(OID_802_11_INFRASTRUCTURE_MODE, &mode)) {
        Trace("Set Network Mode Fail!\n");
        ok = FALSE;
    }
    if (!infrastructure && IsValidChannel(profile.m_ucChannel)) {
        const ULONG channel = profile.m_ucChannel;
        if (!SetULong(OID_RM470_ADHOC_CHANNEL, &channel)) {
            Trace("Set Channel Fail!\n");
            ok = FALSE;
        }
    }
    if (!SetSSID(profile)) {
        Trace("Set SSID Fail!\n");
        ok = FALSE;
    }
    // A failed pass, including every automatic-authentication try, hands the profile back to
    // ApplyProfile.
    if (!ok)
        ApplyProfile(profile, TRUE);
    return ok;
}

BOOL CNICRM470::SaveProfileToDriver(const CNICProfile& profile) {
    // No default values are written, only the parameters; the any-SSID flag keeps SSID out of the
    // registry.
    return WriteDriverParams({},
                             RM470DriverParamWrites(profile, IsAnySSID(profile.m_strSSID.c_str())));
}

BOOL CNICRM470::LoadCurrentProfile(CNICProfile* out) {
    if (out == nullptr)
        return FALSE;
    // Registry values override the base profile only when the driver key opens; the result is TRUE
    // either way.
    CNIC::LoadCurrentProfile(out);
    CRegistry registry;
    if (OpenDriverKey(registry, FALSE))
        ReadRM470DriverParams(registry, *out);
    return TRUE;
}

// Succeeds without changing the profile.
BOOL CNICRM470::LoadDefaultProfile(CNICProfile* /*out*/) {
    return TRUE;
}

/*
 * Carries out each adapter operation for the RM-415B through its vendor requests and the standard
 * 802.11 queries. The whole device configuration record is the shared path: QueryConfig reads and
 * decodes it, UpdateDynamicStatus takes mode, rate, channel, link, BSSID, SSID and signal from it,
 * and ConfigNIC changes the profile's fields in the record it has just read and writes it back
 * through the same request. Scanning is split in two: ScanBSS starts a scan, and
 * UpdateAvailableBSS lists results only once the driver's scan state reports ready.
 */
#include "models/rm415b/nic_rm415b.h"

#include <algorithm>
#include <span>

#include "adapter/ndis_oids.h"
#include "config/registry.h"
#include "models/rm415b/rm415b_driver_params.h"
#include "platform/le_bytes.h"
#include "platform/trace.h"

namespace {

constexpr BYTE kRM415BRates[] = {2, 4, 11, 22};
constexpr DWORD kRM415BKeyBits[] = {40, 104};
constexpr DWORD kNetworkModeInvalid = 3;
constexpr DWORD kWEPDisabledStatus = 1;
// Unknown regulatory domains get the channels every listed domain but Japan's allows.
constexpr BYTE kFallbackDomain = 0x10;
// The radio request doubles as its query-set: 0 and 1 switch, anything else only asks.
constexpr ULONG kRadioAskOnly = 0xFFFFFFFF;

}  // namespace

// The caller's take-over flag is ignored and TRUE is always passed to the base Attach; the driver
// date is set only after a successful attach.
BOOL CNICRM415B::Attach(HWND parent, const std::string& registryKey, BOOL /*bTakeOverFromWZC*/) {
    if (!CNIC::Attach(parent, registryKey, TRUE))
        return FALSE;
    SetDriverDateText();
    return TRUE;
}

BOOL CNICRM415B::IsRadioOn() {
    // The ask-only value keeps this query from switching the radio, because the same request also
    // serves as the switching query-set.
    return QueryRadio(OID_RM415B_RADIO, kRadioAskOnly);
}

BOOL CNICRM415B::SetRadio(BOOL on) {
    // TRUE sends the switch as a query-set carrying 0 or 1 on the radio request.
    return SwitchRadio(on, OID_RM415B_RADIO, TRUE);
}

BOOL CNICRM415B::ScanBSS() {
    // Only starts the scan; its results are read later by UpdateAvailableBSS.
    return QuerySet(OID_RM415B_SCAN, 0);
}

BOOL CNICRM415B::QueryConfig(RM415BConfigRecord& record) {
    std::array<BYTE, kRM415BConfigSize> buffer{};
    ULONG written = 0;
    if (!NdisRequest(OID_RM415B_CONFIGURATION, buffer.data(), static_cast<ULONG>(buffer.size()),
                     &written, TRUE))
        return FALSE;
    // A driver that reports more bytes than the buffer holds is cut to the buffer, so the span
    // never reaches past it; the decoder decides whether a short answer is enough.
    const std::size_t size = std::min<std::size_t>(written, buffer.size());
    return DecodeRM415BConfig(std::span<const BYTE>(buffer.data(), size), record);
}

BOOL CNICRM415B::UpdateStaticStatus() {
    BOOL result = TRUE;
    // Key lengths, wireless mode, rates and capabilities are fixed for this model and are set
    // whether or not the requests below succeed; a failed request only makes the result FALSE.
    m_aSupportedKeyLength.assign(std::begin(kRM415BKeyBits), std::end(kRM415BKeyBits));
    m_dwWirelessMode = 0x02;  // 802.11b

    std::array<BYTE, kRM415BVersionSize> version{};
    ULONG written = 0;
    std::string firmware;
    if (NdisRequest(OID_RM415B_VERSION, version.data(), static_cast<ULONG>(version.size()),
                    &written, TRUE) &&
        DecodeRM415BVersion(
            std::span<const BYTE>(version.data(), std::min<std::size_t>(written, version.size())),
            firmware)) {
        m_strFirmwareVersion = firmware;
    } else {
        Trace("Get Version fail!\n");
        result = FALSE;
    }

    BYTE domain = 0;
    written = 0;
    // A domain missing from the channel table is still stored as the regulatory domain; only the
    // channel list comes from the fallback.
    if (NdisRequest(OID_RM415B_DOMAIN, &domain, 1, &written, TRUE) && written >= 1) {
        m_wRegulatoryDomain = domain;
        if (!RM415BDomainChannels(domain, m_aSupportedChannel)) {
            Trace("domain invalid!\n");
            RM415BDomainChannels(kFallbackDomain, m_aSupportedChannel);
        }
    } else {
        Trace("get regulator domain fail!\n");
        result = FALSE;
    }

    m_auchSupportedRate.assign(std::begin(kRM415BRates), std::end(kRM415BRates));
    m_abCapability = {TRUE, TRUE, TRUE, TRUE, FALSE};
    return result;
}

BOOL CNICRM415B::UpdateDynamicStatus(BOOL* changed) {
    BOOL ignored = FALSE;
    // A null changed is pointed at a local flag, so every Track below can write through it.
    if (changed == nullptr)
        changed = &ignored;
    RM415BConfigRecord record;
    if (!QueryConfig(record)) {
        Trace("Query device configuration fail\n");
        return FALSE;
    }
    // An out-of-range mode ends the update before any field is stored.
    if (record.NetworkMode() >= kNetworkModeInvalid) {
        Trace("Network mode invalid\n");
        return FALSE;
    }
    if (SetNetworkMode(record.NetworkMode()))
        *changed = TRUE;

    const BYTE rate = RM415BRateOfCode(record.RateCode());
    // An unknown rate code is only traced; the current rate is then stored as 0.
    if (rate == 0)
        Trace("warning: Current Tx rate(%x) is invalid\n", record.RateCode());
    Track(m_ucCurrentTxRate, rate, changed);
    // A channel the adapter object rejects is stored as 0.
    const BYTE channel = IsValidChannel(record.Channel()) ? record.Channel() : 0;
    Track(m_ucCurrentChannel, channel, changed);

    // When not connected, the WEP, BSSID, SSID and signal reads are skipped and the disconnected
    // properties are stored instead, which still counts as success.
    if (record.LinkState() != kRM415BLinkConnected) {
        StoreDisconnected(changed);
        return TRUE;
    }
    Track(m_MediaState, NdisMediaStateConnected, changed);

    ULONG value = 0;
    ULONG written = 0;
    // A failed WEP query returns FALSE after the media state has already been stored.
    if (!NdisRequest(OID_802_11_WEP_STATUS, &value, sizeof value, &written, TRUE))
        return FALSE;
    Track(m_dwWEPStatus, value, changed);
    // Any status but the disabled one counts as privacy on.
    Track(m_bPrivacyOn, value != kWEPDisabledStatus ? TRUE : FALSE, changed);

    const std::array<BYTE, 6> bssid = record.BSSID();
    // A set low bit in the first byte (multicast) or an all-zero address is rejected before the
    // BSSID is stored.
    if ((bssid[0] & 0x01) != 0 || bssid == std::array<BYTE, 6>{}) {
        Trace("BSSID type invalid\n");
        return FALSE;
    }
    if (SetBSSID(bssid.data()))
        *changed = TRUE;
    Track(m_strSSID, record.SSID(), changed);

    // The record's signal and link quality count only in infrastructure mode; otherwise both are
    // tracked as 0.
    if (m_dwNetworkMode == Ndis802_11Infrastructure) {
        Track(m_ucSignal, record.Signal(), changed);
        Track(m_ucLinkQuality, record.LinkQuality(), changed);
    } else {
        Track(m_ucSignal, 0, changed);
        Track(m_ucLinkQuality, 0, changed);
    }

    value = 0;
    // Failed authentication or power mode queries are not errors; the previous values stay.
    if (NdisRequest(OID_802_11_AUTHENTICATION_MODE, &value, sizeof value, &written, TRUE))
        Track(m_dwAuthenticationMode, value, changed);
    value = 0;
    if (NdisRequest(OID_802_11_POWER_MODE, &value, sizeof value, &written, TRUE))
        Track(m_dwPowerMode, value, changed);
    return TRUE;
}

BOOL CNICRM415B::QueryStatistics(std::array<BYTE, kRM415BStatisticsSize>& out) {
    ULONG written = 0;
    // A short answer fails, so callers never see a partly filled block.
    return NdisRequest(OID_RM415B_STATISTICS, out.data(), static_cast<ULONG>(out.size()), &written,
                       TRUE) &&
                   written >= out.size()
               ? TRUE
               : FALSE;
}

BOOL CNICRM415B::GetStatistics() {
    std::array<BYTE, kRM415BStatisticsSize> block{};
    if (!QueryStatistics(block)) {
        Trace("Get Statistics fail!\n");
        return FALSE;
    }
    m_aucStatistics80 = block;
    return TRUE;
}

BOOL CNICRM415B::ClearStatistics() {
    if (!QuerySet(OID_RM415B_CLEAR_STATISTICS, 0)) {
        Trace("Clear Statistics fail!\n");
        return FALSE;
    }
    return TRUE;
}

BOOL CNICRM415B::UpdateThroughput() {
    // Refreshes the kept block for the statistics view; its result does not affect the sample
    // below, which reads the block again.
    GetStatistics();
    std::array<BYTE, kRM415BStatisticsSize> block{};
    if (QueryStatistics(block)) {
        DWORD tx = 0;
        DWORD rx = 0;
        // Transmitted bytes are the 32-bit little-endian counter at offset 0, received bytes the
        // one at offset 16.
        const LEReader reader(block);
        reader.U32(0, tx);
        reader.U32(16, rx);
        AddThroughputSample(tx, rx);
    } else {
        // A failed read still adds a sample, and the method returns TRUE either way.
        AddZeroThroughputSample();
    }
    UpdateGenericCounters();
    return TRUE;
}

BOOL CNICRM415B::UpdateAvailableBSS() {
    BYTE state[4] = {};
    ULONG written = 0;
    DWORD scanState = 0;
    // The results are read only when the scan state is ready; until then FALSE is returned and the
    // BSS list is left untouched.
    if (!NdisRequest(OID_RM415B_SCAN_STATE, state, sizeof state, &written, TRUE) ||
        !LEReader(state).U32(0, scanState) || scanState != kRM415BScanReady)
        return FALSE;
    written = 0;
    if (!NdisRequest(OID_RM415B_SCAN_RESULTS, m_aucScanBuffer.data(),
                     static_cast<ULONG>(m_aucScanBuffer.size()), &written, TRUE) ||
        written == 0)
        return FALSE;
    // Clamped as in QueryConfig so a larger reported size cannot run past the scan buffer.
    const std::size_t size = std::min<std::size_t>(written, m_aucScanBuffer.size());
    const RM415BScanList list =
        ConvertRM415BScanResults(std::span<const BYTE>(m_aucScanBuffer.data(), size));
    UpdateBSSList(list.count, list.records);
    return TRUE;
}

BOOL CNICRM415B::ConfigNIC() {
    // FALSE from the begin step stops configuration before anything is read or written.
    if (!BeginConfigNIC())
        return FALSE;
    const CNICProfile profile(GetCurrentProfile());
    BOOL ok = TRUE;

    RM415BConfigRecord record;
    if (!QueryConfig(record)) {
        // A record made up of zeros would overwrite the driver's own bytes; try again later.
        Trace("Get configuration fail!\n");
        ok = FALSE;
    } else {
        using namespace rm415b_config;
        // An "any" SSID is written as an empty SSID.
        record.SetSSID(IsAnySSID(profile.m_strSSID.c_str()) ? std::string() : profile.m_strSSID);
        // Any nonzero profile mode is written as 1 and mode 0 as 0.
        record.bytes[kNetworkMode] = profile.m_nNetworkMode != 0 ? 1 : 0;
        // The channel is changed only for ad hoc with a chosen channel; otherwise the driver's
        // channel stays.
        if (profile.m_nNetworkMode == kNetworkModeAdHoc && profile.m_ucChannel != 0)
            record.bytes[kChannel] = profile.m_ucChannel;
        BYTE code = 0;
        // An unknown rate leaves the driver's rate code as read.
        if (RM415BRateCodeOfRate(profile.m_ucTXRate, code))
            record.bytes[kRate] = code;
        else
            Trace("invalid TXRate!\n");
        // A power mode outside 0 to 2 leaves the driver's value.
        if (profile.m_nPowerMode >= 0 && profile.m_nPowerMode <= 2)
            record.bytes[kPowerMode] = static_cast<BYTE>(profile.m_nPowerMode);
        record.bytes[kPreamble] = profile.m_ucPreamble;
        // The thresholds are cut to 16 bits, so 2346 is kept but a value above 65535 wraps.
        record.SetU16(kFragment, static_cast<WORD>(profile.m_nFragmentThreshold));
        record.SetU16(kRTS, static_cast<WORD>(profile.m_nRTSThreshold));
        ULONG used = 0;
        if (!NdisRequest(OID_RM415B_CONFIGURATION, record.bytes.data(),
                         static_cast<ULONG>(record.bytes.size()), &used, FALSE))
            ok = FALSE;
    }

    CNICProfile copy(profile);
    // Privacy is configured even when the record could not be read or written; any failure here or
    // above goes to EndConfigNIC as FALSE.
    if (!ConfigNICPrivacy(copy)) {
        Trace("warning: config privacy fail!\n");
        ok = FALSE;
    }
    return EndConfigNIC(ok);
}

BOOL CNICRM415B::SaveProfileToDriver(const CNICProfile& profile) {
    // No parameter defaults are written, only the profile's own values.
    return WriteDriverParams({}, RM415BDriverParamWrites(profile));
}

BOOL CNICRM415B::LoadCurrentProfile(CNICProfile* out) {
    if (out == nullptr)
        return FALSE;
    // The base profile is loaded first; driver values found under the key then override it, and a
    // missing key still returns TRUE.
    CNIC::LoadCurrentProfile(out);
    CRegistry registry;
    if (OpenDriverKey(registry, FALSE))
        ReadRM415BDriverParams(registry, *out);
    return TRUE;
}

BOOL CNICRM415B::LoadDefaultProfile(CNICProfile* /*out*/) {
    // out is left as it was.
    Trace("warning:driver has not defined the default profile!\n");
    return TRUE;
}

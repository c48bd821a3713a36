/*
 * Drives the PT-510 through the TI-family base. Status reads chain the base's query helpers and
 * record each change into *changed, throughput comes from the vendor tally block, and ConfigNIC
 * sends the settings between BeginConfigNIC and EndConfigNIC. A failed step is traced and marks
 * the result as failed, but the later steps still run, and the security step runs only when every
 * step before it succeeded. The channel list that the driver reports also sets the regulatory
 * domain.
 */
#include "models/ti/nic_pt510.h"

#include "adapter/ndis_oids.h"
#include "config/registry.h"
#include "models/channel_frequency.h"
#include "models/ti/ti_driver_params.h"
#include "platform/clock.h"
#include "platform/trace.h"

namespace {

constexpr DWORD kPT510RadioOn = 3;
constexpr DWORD kWirelessModeBG = 0x06;
constexpr DWORD kMediaConnected = 1;

bool RadioIsOn(DWORD state) {
    return state == kPT510RadioOn;
}

}  // namespace

// The creation tick is taken once, at construction.
CNICPT510::CNICPT510() : CNICTIFamily(kPT510ParamCoding), m_dwCreationTick(GetTickCount()) {}

BOOL CNICPT510::Attach(HWND parent, const std::string& registryKey, BOOL /*bTakeOverFromWZC*/) {
    // The caller's WZC choice is ignored, and the base always gets TRUE.
    return CNIC::Attach(parent, registryKey, TRUE);
}

BOOL CNICPT510::IsRadioOn() {
    // Radio counts as on only for the PT-510's on state; any other value reads as off.
    return QueryRadioState(RadioIsOn);
}

BOOL CNICPT510::ReadChannelList() {
    BYTE buffer[kTIChannelListMax] = {};
    ULONG written = 0;
    const BOOL answered = NdisRequest(OID_TI_CHANNEL_LIST, buffer, sizeof buffer, &written, TRUE);
    // The answer is cut to the bytes written, and never more than the buffer, before decoding.
    const auto list = answered ? DecodeTIChannelList(std::span<const BYTE>(
                                     buffer, std::min<ULONG>(written, sizeof buffer)))
                               : std::nullopt;
    if (!list)
        return m_aSupportedChannel.empty() ? FALSE : TRUE;
    m_aSupportedChannel = list->channels;
    const auto domain = TIDomainOfChannelMask(list->mask);
    // A mask with no known domain fails, although the channels are already stored by then.
    if (!domain) {
        Trace("ERROR:Unknown Channel List!\n");
        return FALSE;
    }
    m_wRegulatoryDomain = *domain;
    return TRUE;
}

BOOL CNICPT510::UpdateStaticStatus() {
    return ReadTIStaticStatus(
        kWirelessModeBG, [this] { return ReadChannelList(); }, TRUE);
}

BOOL CNICPT510::UpdateDynamicStatus(BOOL* changed) {
    BOOL ignored = FALSE;
    // A null changed is pointed at a local, so the writes below need no check.
    if (changed == nullptr)
        changed = &ignored;
    if (!ReadCurrentChannel(changed))
        return FALSE;
    DWORD rate = 0;
    if (!Query4Else2(OID_TI_CURRENT_RATE, rate))
        return FALSE;
    BYTE txRate = static_cast<BYTE>(rate);
    // A rate outside the supported set is recorded as 0.
    if (!IsSupportedRate(txRate))
        txRate = 0;
    Track(m_ucCurrentTxRate, txRate, changed);

    DWORD media = 0;
    if (!Query4Else2(OID_TI_MEDIA_STATE, media))
        return FALSE;
    // Any state other than connected records the adapter as disconnected and returns success,
    // without reading the mode, SSID, privacy, BSSID or signal.
    if (media != kMediaConnected) {
        StoreDisconnected(changed);
        return TRUE;
    }
    Track(m_MediaState, NdisMediaStateConnected, changed);

    if (!ReadNetworkMode(changed))
        return FALSE;
    std::string ssid;
    if (!ReadSSID(ssid))
        return FALSE;
    Track(m_strSSID, ssid, changed);

    if (!ReadPrivacyAndPower(changed))
        return FALSE;

    if (!ReadBSSID(changed))
        return FALSE;

    // In infrastructure mode the RSSI starts at -200, the value used if the query does not write
    // it, and the link quality falls back to the stored value. In ad hoc mode the stored RSSI is
    // kept and the quality is set to 0.
    if (m_dwNetworkMode == Ndis802_11Infrastructure) {
        DWORD rssi = static_cast<DWORD>(-200);
        QuerySized(OID_802_11_RSSI, 4, rssi);
        const BYTE quality = ReadLinkQuality().value_or(m_ucLinkQuality);
        if (SetSignal(static_cast<LONG>(rssi), quality))
            *changed = TRUE;
    } else if (SetSignal(m_lRSSI, 0)) {
        *changed = TRUE;
    }
    return TRUE;
}

BOOL CNICPT510::UpdateThroughput() {
    TITallyBlock block;
    // When the tally block cannot be read, a zero sample is added instead, so each call adds one
    // sample.
    if (QueryTallyBlock(block))
        AddTallySample(block);
    else
        AddZeroThroughputSample();
    // This driver's counters stay out of the 802.11 statistics record.
    StoreStatistics(NICStatistics{});
    UpdateGenericCounters();
    return TRUE;
}

BOOL CNICPT510::GetErrorCounts(LONG& tx, LONG& rx) {
    DWORD value = 0;
    BOOL ok = TRUE;
    // Both counts start at -1, so a failed query leaves -1, and the receive count is tried even
    // when the transmit query fails.
    tx = -1;
    rx = -1;
    if (QuerySized(OID_GEN_XMIT_ERROR, 4, value)) {
        tx = static_cast<LONG>(value);
    } else {
        Trace("Fail to Query TX Error \n");
        ok = FALSE;
    }
    if (QuerySized(OID_GEN_RCV_ERROR, 4, value)) {
        rx = static_cast<LONG>(value);
    } else {
        Trace("Fail to Query RX Error \n");
        ok = FALSE;
    }
    return ok;
}

BOOL CNICPT510::ConfigNIC() {
    const CNICProfile current(GetCurrentProfile());
    // An automatic-authentication attempt that got the adapter connected is not undone: checked
    // before disassociating, which would drop the very link the attempt made.
    if (UsesAutoAuthentication(current) && IsConnectedWith(current))
        return CNIC::ConfigNIC();
    // BeginConfigNIC must succeed before any setting is sent, and every path after it ends in
    // EndConfigNIC.
    if (!BeginConfigNIC())
        return FALSE;
    const CNICProfile profile(GetCurrentProfile());
    m_LastProfile = profile;
    BOOL ok = TRUE;

    const DWORD rate = profile.m_ucTXRate;
    // The rate is sent as 2 bytes and then as 4 bytes, whatever the first outcome, and neither
    // failure fails the configuration.
    if (!SetSized(OID_TI_TX_RATE, rate, 2))
        Trace("warning: config tx rate fail!\n");
    SetSized(OID_TI_TX_RATE, rate, 4);

    const bool adHoc = profile.m_nNetworkMode != kNetworkModeInfrastructure;
    const DWORD kHz = ChannelToFrequencyKHz(profile.m_ucChannel);
    // The ad hoc channel is set only in ad hoc mode and only when the channel has a known
    // frequency, so a channel that maps to 0 kHz is skipped without failing.
    if (adHoc && kHz != 0 && !QuerySet(OID_TI_ADHOC_FREQUENCY, kHz)) {
        Trace("warning: config channel fail!\n");
        ok = FALSE;
    }
    const ULONG mode = adHoc ? Ndis802_11IBSS : Ndis802_11Infrastructure;
    if (!SetULong(OID_802_11_INFRASTRUCTURE_MODE, &mode)) {
        Trace("warning: config network mode fail!\n");
        ok = FALSE;
    }
    const ULONG power = static_cast<ULONG>(profile.m_nPowerMode);
    if (!SetULong(OID_802_11_POWER_MODE, &power)) {
        Trace("warning: config power mode fail!\n");
        ok = FALSE;
    }
    if (!SetThreshold(OID_802_11_FRAGMENTATION_THRESHOLD, profile.m_nFragmentThreshold)) {
        Trace("warning: config fragmentation threshold fail!\n");
        ok = FALSE;
    }
    if (!SetThreshold(OID_802_11_RTS_THRESHOLD, profile.m_nRTSThreshold)) {
        Trace("warning: config RTS threshold fail!\n");
        ok = FALSE;
    }
    // A NitroTime failure is only traced.
    if (!QuerySet(OID_TI_NITRO_TIME, static_cast<DWORD>(profile.m_nNitroTime)))
        Trace("warning: config NitroTime fail!\n");

    // Security is skipped when an earlier step failed. With WPA, the authentication and encryption
    // result stands. Automatic authentication starts the alternate attempt and marks the run as
    // failed. Otherwise the WEP settings are sent from a non-const copy of the profile.
    if (ok) {
        if (profile.IsWPAEnabled()) {
            ok = SetAuthenticationAndEncryption(profile);
        } else if (UsesAutoAuthentication(profile)) {
            TryAlternateAuthentication(profile);
            ok = FALSE;
        } else {
            CNICProfile privacy(profile);
            if (!ConfigNICPrivacy(privacy)) {
                Trace("warning: config privacy fail!\n");
                ok = FALSE;
            }
        }
    }
    // SSID is sent after the security step whatever happened before it, and EndConfigNIC gets the
    // combined result.
    if (!ConfigSSID(profile)) {
        Trace("warning: config ssid fail!\n");
        ok = FALSE;
    }
    return EndConfigNIC(ok);
}

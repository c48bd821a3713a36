/*
 * Base behaviour for the dynamic state: UpdateDynamicStatus must come from a model, and each
 * setter stores a value only when it is valid and different, answering whether it changed so
 * callers can build their own changed flag.
 */
#include "adapter/nic_dynamic_property.h"

#include <algorithm>

#include "adapter/mac_address.h"
#include "platform/trace.h"

BOOL CNICDynamicProperty::UpdateDynamicStatus(BOOL* /*changed*/) {
    Trace(
        "error: Don't call me.\nInherited UpdateDynamicStatus must overwrite this member.\nreturn "
        "TRUE if NIC is actived.\n");
    return FALSE;
}

void CNICDynamicProperty::Reset() {
    m_lRSSI = kMinRSSI;
    m_MediaState = NdisMediaStateDisconnected;
    m_bPrivacyOn = FALSE;
    m_strSSID.clear();
    m_aucBSSID.fill(0);
    m_ucSignal = 0;
    m_ucLinkQuality = 0;
    m_dwModelWord3 = 0;
    m_dwWEPStatus = 1;
}

BOOL CNICDynamicProperty::SetSignal(LONG rssi, DWORD linkQuality) {
    const LONG newRSSI = ClampRSSI(rssi);
    const bool infrastructure = m_dwNetworkMode == Ndis802_11Infrastructure;
    const BYTE signal = infrastructure ? SignalFromRSSI(newRSSI) : 0;
    const BYTE quality = infrastructure ? static_cast<BYTE>(std::min<DWORD>(linkQuality, 100)) : 0;
    // Change is judged before storing; in ad hoc mode an RSSI change is still reported while
    // signal and quality stay 0.
    const bool changed = newRSSI != m_lRSSI || signal != m_ucSignal || quality != m_ucLinkQuality;
    m_lRSSI = newRSSI;
    m_ucSignal = signal;
    m_ucLinkQuality = quality;
    return changed ? TRUE : FALSE;
}

BOOL CNICDynamicProperty::SetNetworkMode(DWORD mode) {
    if (mode > Ndis802_11AutoUnknown || mode == m_dwNetworkMode)
        return FALSE;
    m_dwNetworkMode = mode;
    return TRUE;
}

BOOL CNICDynamicProperty::SetBSSID(const BYTE* bssid) {
    // A non-unicast address leaves the stored BSSID as it was and answers FALSE.
    if (GetMACClass(bssid) != kMACUnicast || std::equal(bssid, bssid + 6, m_aucBSSID.begin())) {
        return FALSE;
    }
    std::copy(bssid, bssid + 6, m_aucBSSID.begin());
    return TRUE;
}

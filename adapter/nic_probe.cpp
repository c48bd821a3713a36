// The probing step of the profile policy: marks every stored profile against the live association
// and the scan list, then applies the best one or tries the next enabled one, with a back-off.
#include <algorithm>
#include <vector>

#include "adapter/nic.h"
#include "config/text_helpers.h"
#include "platform/clock.h"
#include "platform/trace.h"

BOOL CNIC::ProbeProfiles() {
    if (!m_bActive || GetProfilePolicy() == 0 || m_bWZCControl)
        return FALSE;
    std::vector<EProfileStatus> before;
    for (int i = 0; i < GetProfileCount(); ++i)
        before.push_back(GetProfile(i).m_eStatus);

    const BOOL marksChanged = ComputeMarks();
    if (!ChooseProbe())
        return marksChanged;

    // Applying may have run notification handlers that changed the list: check indices again.
    const int count = GetProfileCount();
    if (m_iConnectedMatch >= 0 && m_iConnectedMatch < count)
        GetProfile(m_iConnectedMatch).m_eStatus = kProfileAvailable;
    if (m_iCurrentMatch >= 0 && m_iCurrentMatch < count) {
        GetProfile(m_iCurrentMatch).m_eStatus =
            m_bCurrentUnseen ? kProfileNotAvailable : kProfileAvailable;
    }
    if (static_cast<std::size_t>(count) != before.size())
        return TRUE;
    for (int i = 0; i < count; ++i) {
        if (GetProfile(i).m_eStatus != before[static_cast<std::size_t>(i)])
            return TRUE;
    }
    return FALSE;
}

BOOL CNIC::ComputeMarks() {
    const CNICProfile& cur = GetCurrentProfile();
    const bool curInfrastructure = cur.m_nNetworkMode == kNetworkModeInfrastructure;
    const bool adapterInfrastructure = m_dwNetworkMode == Ndis802_11Infrastructure;
    m_nEnabledProfiles = 0;
    m_iFirstAvailable = -1;
    m_iCurrentMatch = -1;
    m_iConnectedMatch = -1;
    m_bCurrentUnseen = TRUE;
    BOOL changed = FALSE;

    for (int i = 0; i < GetProfileCount(); ++i) {
        CNICProfile& p = GetProfile(i);
        const bool infrastructure = p.m_nNetworkMode == kNetworkModeInfrastructure;
        EProfileStatus mark = kProfileNotAvailable;
        if (p.m_bIsChecked) {
            ++m_nEnabledProfiles;
            const bool wepOnly = p.m_bUsePrivacy && !p.IsWPAEnabled();
            if (m_MediaState == NdisMediaStateConnected &&
                adapterInfrastructure == infrastructure && (m_bPrivacyOn != 0) == wepOnly &&
                m_strSSID == p.m_strSSID) {
                m_iConnectedMatch = i;
                mark = kProfileConnected;
            } else if (curInfrastructure == infrastructure && cur.m_strSSID == p.m_strSSID) {
                m_iCurrentMatch = i;
                mark = kProfileCurrent;
            }
        }
        if (mark != kProfileConnected) {
            bool seen = !infrastructure;  // an ad hoc profile can always start its own cell
            for (int b = 0; infrastructure && b < GetBSSCount(); ++b) {
                const CNICBSSDescription& bss = GetBSS(b);
                std::string ssid;
                SSIDToString(bss.Ssid, ssid);
                if (bss.InfrastructureMode != Ndis802_11IBSS && ssid == p.m_strSSID &&
                    (bss.Privacy != 0) == (p.m_bUsePrivacy != 0)) {
                    seen = true;
                    break;
                }
            }
            if (seen) {
                if (mark == kProfileCurrent) {
                    m_bCurrentUnseen = FALSE;
                } else {
                    mark = kProfileAvailable;
                }
            }
        }
        if (p.m_bIsChecked && mark == kProfileAvailable && m_iFirstAvailable == -1)
            m_iFirstAvailable = i;
        if (mark != p.m_eStatus)
            changed = TRUE;
        p.m_eStatus = mark;
    }
    if (m_iCurrentMatch == -1)
        m_bCurrentUnseen = FALSE;
    return changed;
}

BOOL CNIC::ChooseProbe() {
    if (m_nEnabledProfiles == 0) {
        CNICProfile current(GetCurrentProfile());
        if (FindProfile(current) >= 0) {
            // A profile that matches no network takes the adapter off every network.
            CNICProfile disconnect(GetModelType());
            disconnect.m_strSSID = RandomText(kRandomSSIDLength);
            Trace("Disconnect from network.\n");
            SetCurrentProfile(disconnect, TRUE);
        }
        return FALSE;
    }
    if (m_iCurrentMatch >= 0 && m_iConnectedMatch >= 0) {
        Trace("exception, connect a profile but probing another one at same time!!!!\n");
        return ApplyProbe(m_iConnectedMatch);
    }
    const int best = m_iCurrentMatch >= 0 ? m_iCurrentMatch : m_iConnectedMatch;
    // An available profile earlier in the list (or any, while the current one is out of sight)
    // wins.
    if (m_iFirstAvailable >= 0 && !(!m_bCurrentUnseen && best >= 0 && best <= m_iFirstAvailable))
        return ApplyProbe(m_iFirstAvailable);

    const DWORD sinceConfig = GetTickCount() - m_dwLastConfigTick;
    if (m_iConnectedMatch >= 0) {
        // Associated with a stored profile that is not the current one.
        if (2ull * sinceConfig <= m_nProbeInterval)
            m_nProbeInterval = std::max<DWORD>(2 * sinceConfig, kProbeIntervalMin);
        if (GetProfile(m_iConnectedMatch) != GetCurrentProfile()) {
            Trace("Current Profile Changed. Apply again.\n");
            return ApplyProbe(m_iConnectedMatch);
        }
        return FALSE;
    }

    if (m_iCurrentMatch >= 0 && sinceConfig <= m_nProbeInterval)
        return FALSE;  // give the current profile its time
    int next = FindNextCheckedProfile(m_iCurrentMatch);
    if (next < 0) {
        next = FindNextCheckedProfile(-1);
        m_nProbeInterval = std::min<DWORD>(2 * m_nProbeInterval, kProbeIntervalMax);
    }
    if (next < 0)
        return FALSE;
    m_iFirstAvailable = next;
    if (next == m_iCurrentMatch && GetProfile(next) == GetCurrentProfile())
        return FALSE;
    return ApplyProbe(next);
}

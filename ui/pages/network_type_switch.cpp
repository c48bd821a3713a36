/*
 * Keeps a profile's WPA key method and authentication mode across network-type switches. Going to
 * ad hoc with WPA and 802.1X on remembers them, then turns a PSK key method into WPA-None or
 * switches WPA off. Going back to infrastructure either turns 802.1X on again or restores the
 * remembered values. With security off, nothing is remembered, and remembered values last until
 * Clear.
 */
#include "ui/pages/network_type_switch.h"

#include "config/nic_profile.h"

namespace {

constexpr int kAuthModeWPAPSK = 4;
constexpr int kAuthModeWPANone = 5;

}  // namespace

void NetworkTypeSwitch::Remember(const CNICProfile& profile) {
    m_bSaved = true;
    m_nSavedKeyMethod = profile.GetKeyMethod();
    m_nSavedAuthenticationMode = profile.GetWPAAuthenticationMode();
}

void NetworkTypeSwitch::OnNetworkTypeChanged(CNICProfile& profile, bool toAdHoc,
                                             bool securityEnabled) {
    // With the Security box off there is nothing to carry over, so any remembered settings are
    // dropped.
    if (!securityEnabled) {
        m_bSaved = false;
        m_nSavedKeyMethod = 0;
        return;
    }
    const bool wpa = profile.IsWPAEnabled() != FALSE;
    const bool dot1x = profile.Is8021XEnabled() != FALSE;
    if (toAdHoc) {
        if (!wpa || !dot1x)
            return;
        Remember(profile);
        if (profile.GetKeyMethod() == kKeyMethodPSK) {
            profile.SetWPAAuthenticationMode(kAuthModeWPANone);
        } else {
            profile.SetWPAEnabled(FALSE);
            profile.SetWPAAuthenticationMode(0);
        }
        return;
    }
    if (wpa && !dot1x) {
        Remember(profile);
        profile.Set8021XEnabled(TRUE);
        if (m_nSavedKeyMethod == kKeyMethodPSK)
            profile.SetWPAAuthenticationMode(kAuthModeWPAPSK);
        return;
    }
    // Restores only what a switch to ad hoc remembered: either WPA was switched off there (a
    // non-PSK method), or the remembered method was PSK, whose mode became WPA-None.
    if (m_bSaved && (!wpa || m_nSavedKeyMethod == kKeyMethodPSK)) {
        profile.SetWPAEnabled(TRUE);
        profile.SetKeyMethod(m_nSavedKeyMethod);
        profile.SetWPAAuthenticationMode(m_nSavedAuthenticationMode);
    }
}

// What the Configuration page remembers of a profile's WPA settings while the user switches the
// network type: WPA-PSK with 802.1X becomes WPA-None in ad hoc mode (other WPA methods are switched
// off there), and switching back to infrastructure restores the key method and authentication mode
// the profile had.
#pragma once

class CNICProfile;

class NetworkTypeSwitch {
  public:
    // Applies a switch of profile's network type (the profile still holds its WPA part as it was
    // before the switch). securityEnabled: the Security-Enabled box.
    void OnNetworkTypeChanged(CNICProfile& profile, bool toAdHoc, bool securityEnabled);
    // Forgets the remembered settings (another profile was picked, or the profile was stored).
    void Clear() { m_bSaved = false; }

    bool IsSaved() const { return m_bSaved; }
    int GetSavedKeyMethod() const { return m_nSavedKeyMethod; }
    int GetSavedAuthenticationMode() const { return m_nSavedAuthenticationMode; }

  private:
    void Remember(const CNICProfile& profile);

    bool m_bSaved = false;
    int m_nSavedKeyMethod = 0;
    int m_nSavedAuthenticationMode = 0;
};

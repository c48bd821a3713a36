// CNICProfile: one complete adapter configuration. Its own radio and network fields, plus a WEP
// part, a WPA/802.1X part and a TCP/IP part. A value type: it saves itself to and loads itself
// from one registry key below HKEY_CURRENT_USER, compares field by field, and takes the defaults
// of the NIC type (the adapter's model type) it is constructed with.
#pragma once

#include <string>

#include "config/nic_profile_ip_setting.h"
#include "config/nic_profile_privacy.h"
#include "config/nic_profile_wpa.h"

// Availability marks set on stored profiles while probing; never stored or compared.
enum EProfileStatus : int {
    kProfileNotAvailable = 0,
    kProfileAvailable = 1,
    kProfileCurrent = 2,
    kProfileConnected = 3,
};

inline constexpr int kNetworkModeAdHoc = 0;
inline constexpr int kNetworkModeInfrastructure = 1;

class CNICProfile : public CNICProfilePrivacy, public CNICProfileWPA, public CNICProfileIPSetting {
  public:
    explicit CNICProfile(int nicType = 0);
    CNICProfile(const CNICProfile& other);
    CNICProfile& operator=(const CNICProfile& other);
    ~CNICProfile() override;

    // Load and Save act on the whole profile through any of the three part views.
    BOOL Save(const std::string& path) override;
    BOOL Load(const std::string& path) override;
    virtual void SetDefaults();

    void Copy(const CNICProfile& other);
    bool operator==(const CNICProfile& other) const;
    bool operator!=(const CNICProfile& other) const { return !(*this == other); }

    int m_nMaxNitroTime = 0;
    int m_nMinNitroTime = 0;
    int m_nMaxFragmentThreshold = 0;
    int m_nMinFragmentThreshold = 0;
    int m_nMaxRTSThreshold = 0;
    int m_nMinRTSThreshold = 0;
    EProfileStatus m_eStatus = kProfileNotAvailable;
    BOOL m_bIsChecked = TRUE;
    std::string m_strProfileName;
    std::string m_strSSID;
    int m_nNetworkMode = kNetworkModeInfrastructure;
    int m_nNetworkTypesDesired = 0;
    int m_nStartAdhocNetworkType = 0;
    UCHAR m_ucChannel = 1;
    UCHAR m_ucTXRate = 0;
    UCHAR m_ucTXPower = 100;
    int m_nPowerMode = 0;
    int m_nFragmentThreshold = 0;
    int m_nRTSThreshold = 0;
    UCHAR m_ucPreamble = 0;
    int m_nNitroTime = 0;
    int m_nOutDoorEnable = -1;
    BOOL m_bUsePrivacy = FALSE;
    int m_nNICType = 0;
    int m_nContention = 0;
    int m_nCompression = 0;
    int m_nDirectLink = 0;
    int m_nPiggyBack = 0;

  private:
    void CopyOwnFields(const CNICProfile& other);
};

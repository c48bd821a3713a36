#include "config/nic_profile.h"

#include "config/registry.h"
#include "platform/registry_api.h"

namespace {

struct NICTypeDefaults {
    int nicType;
    int nitroMax, nitroMin, nitro;
    int fragmentMax, fragmentMin, fragment;
    int rtsMax, rtsMin, rts;
    int startAdhocNetworkType;
};

constexpr NICTypeDefaults kNICTypeDefaults[] = {
    {2, 0, 0, -1, 2346, 256, 2346, 2432, 0, 2432, 0},
    {3, 0, 0, -1, 2346, 256, 2346, 2347, 0, 2347, 0},
    {4, 0, 0, -1, 2346, 256, 2346, 2347, 0, 2347, 0},
    {5, 5000, 0, 650, 2346, 256, 2346, 2347, 0, 2347, 0},
    {6, 0, 0, -1, 2346, 256, 2346, 2346, 256, 2346, 0},
    {7, 0, 0, -1, 4096, 256, 4096, 4096, 0, 4096, 4},
};

}  // namespace

CNICProfile::CNICProfile(int nicType) : m_nNICType(nicType) {
    SetDefaults();
}

CNICProfile::CNICProfile(const CNICProfile& other)
    : CNICProfilePrivacy(other), CNICProfileWPA(other), CNICProfileIPSetting(other) {
    CopyOwnFields(other);
}

CNICProfile& CNICProfile::operator=(const CNICProfile& other) {
    Copy(other);
    return *this;
}

CNICProfile::~CNICProfile() = default;

void CNICProfile::SetDefaults() {
    m_bIsChecked = TRUE;
    m_strProfileName.clear();
    m_strSSID.clear();
    m_nNetworkMode = kNetworkModeInfrastructure;
    m_nNetworkTypesDesired = 0;
    m_nStartAdhocNetworkType = 0;
    m_ucChannel = 1;
    m_ucTXRate = 0;
    m_ucTXPower = 100;
    m_nPowerMode = 0;
    m_ucPreamble = 0;
    m_nOutDoorEnable = -1;
    m_bUsePrivacy = FALSE;
    m_nContention = 0;
    m_nCompression = 0;
    m_nDirectLink = 0;
    m_nPiggyBack = 0;
    for (const NICTypeDefaults& row : kNICTypeDefaults) {
        if (row.nicType != m_nNICType)
            continue;
        m_nMaxNitroTime = row.nitroMax;
        m_nMinNitroTime = row.nitroMin;
        m_nNitroTime = row.nitro;
        m_nMaxFragmentThreshold = row.fragmentMax;
        m_nMinFragmentThreshold = row.fragmentMin;
        m_nFragmentThreshold = row.fragment;
        m_nMaxRTSThreshold = row.rtsMax;
        m_nMinRTSThreshold = row.rtsMin;
        m_nRTSThreshold = row.rts;
        m_nStartAdhocNetworkType = row.startAdhocNetworkType;
    }
    SetPrivacyDefaults();
    CNICProfileIPSetting::Reset();
    SetWPADefaults();
}

BOOL CNICProfile::Save(const std::string& path) {
    // All values of the profile land together or not at all.
    HiveTransaction transaction;
    CRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    if (!reg.OpenKey(path, TRUE))
        return FALSE;
    reg.SetDWORD("DirectLink", static_cast<DWORD>(m_nDirectLink));
    reg.SetDWORD("Compression", static_cast<DWORD>(m_nCompression));
    reg.SetDWORD("Contentination", static_cast<DWORD>(m_nContention));
    reg.SetDWORD("PiggyBack", static_cast<DWORD>(m_nPiggyBack));
    reg.SetDWORD("NICType", static_cast<DWORD>(m_nNICType));
    if (m_bIsChecked != 1)
        reg.SetDWORD("IsChecked", static_cast<DWORD>(m_bIsChecked));
    if (!m_strProfileName.empty())
        reg.SetString("ProfileName", m_strProfileName);
    if (!m_strSSID.empty())
        reg.SetString("SSID", m_strSSID);
    if (m_nNetworkMode != 1)
        reg.SetDWORD("NetworkMode", static_cast<DWORD>(m_nNetworkMode));
    if (m_nNetworkTypesDesired != 0) {
        reg.SetDWORD("NetworkTypesDesired", static_cast<DWORD>(m_nNetworkTypesDesired));
    }
    if (m_nStartAdhocNetworkType != 0) {
        reg.SetDWORD("StartAdhocNetworkType", static_cast<DWORD>(m_nStartAdhocNetworkType));
    }
    if (m_ucChannel != 1)
        reg.SetDWORD("DSChannel", m_ucChannel);
    if (m_ucTXRate != 0)
        reg.SetDWORD("TXRate", m_ucTXRate);
    if (m_ucTXPower != 100)
        reg.SetDWORD("TXPower", m_ucTXPower);
    if (m_nPowerMode != 0)
        reg.SetDWORD("PowerMode", static_cast<DWORD>(m_nPowerMode));
    reg.SetDWORD("FragmentThreshold", static_cast<DWORD>(m_nFragmentThreshold));
    reg.SetDWORD("RTSThreshold", static_cast<DWORD>(m_nRTSThreshold));
    reg.SetDWORD("Preamble", m_ucPreamble);
    reg.SetDWORD("NitroTime", static_cast<DWORD>(m_nNitroTime));
    if (m_nOutDoorEnable != -1)
        reg.SetDWORD("OutDoorEnable", static_cast<DWORD>(m_nOutDoorEnable));
    if (m_bUsePrivacy != 0)
        reg.SetDWORD("UsePrivacy", static_cast<DWORD>(m_bUsePrivacy));
    reg.Close();
    CNICProfilePrivacy::Save(path);
    CNICProfileIPSetting::SaveIPSetting(path);
    CNICProfileWPA::Save(path);
    return transaction.Commit() ? TRUE : FALSE;
}

BOOL CNICProfile::Load(const std::string& path) {
    SetDefaults();
    CRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    if (!reg.OpenKeyReadOnly(path))
        return FALSE;
    auto readInt = [&reg](const char* name, int& field) {
        if (reg.ValueExists(name))
            field = static_cast<int>(reg.GetDWORD(name));
    };
    auto readByte = [&reg](const char* name, UCHAR& field) {
        if (reg.ValueExists(name))
            field = static_cast<UCHAR>(reg.GetDWORD(name) & 0xFF);
    };
    readInt("DirectLink", m_nDirectLink);
    readInt("Compression", m_nCompression);
    readInt("Contentination", m_nContention);
    readInt("PiggyBack", m_nPiggyBack);
    readInt("NICType", m_nNICType);
    readInt("IsChecked", m_bIsChecked);
    m_strProfileName = reg.ValueExists("ProfileName") ? reg.GetString("ProfileName") : "";
    m_strSSID = reg.ValueExists("SSID") ? reg.GetString("SSID") : "";
    readInt("NetworkMode", m_nNetworkMode);
    readInt("NetworkTypesDesired", m_nNetworkTypesDesired);
    readInt("StartAdhocNetworkType", m_nStartAdhocNetworkType);
    readByte("DSChannel", m_ucChannel);
    readByte("TXRate", m_ucTXRate);
    readByte("TXPower", m_ucTXPower);
    readInt("PowerMode", m_nPowerMode);
    readInt("FragmentThreshold", m_nFragmentThreshold);
    readInt("RTSThreshold", m_nRTSThreshold);
    readByte("Preamble", m_ucPreamble);
    readInt("NitroTime", m_nNitroTime);
    readInt("OutDoorEnable", m_nOutDoorEnable);
    readInt("UsePrivacy", m_bUsePrivacy);
    reg.Close();
    CNICProfilePrivacy::Load(path);
    CNICProfileIPSetting::LoadIPSetting(path);
    CNICProfileWPA::Load(path);
    return TRUE;
}

void CNICProfile::CopyOwnFields(const CNICProfile& other) {
    m_nMaxNitroTime = other.m_nMaxNitroTime;
    m_nMinNitroTime = other.m_nMinNitroTime;
    m_nMaxFragmentThreshold = other.m_nMaxFragmentThreshold;
    m_nMinFragmentThreshold = other.m_nMinFragmentThreshold;
    m_nMaxRTSThreshold = other.m_nMaxRTSThreshold;
    m_nMinRTSThreshold = other.m_nMinRTSThreshold;
    m_eStatus = other.m_eStatus;
    m_bIsChecked = other.m_bIsChecked;
    m_strProfileName = other.m_strProfileName;
    m_strSSID = other.m_strSSID;
    m_nNetworkMode = other.m_nNetworkMode;
    m_nNetworkTypesDesired = other.m_nNetworkTypesDesired;
    m_nStartAdhocNetworkType = other.m_nStartAdhocNetworkType;
    m_ucChannel = other.m_ucChannel;
    m_ucTXRate = other.m_ucTXRate;
    m_ucTXPower = other.m_ucTXPower;
    m_nPowerMode = other.m_nPowerMode;
    m_nFragmentThreshold = other.m_nFragmentThreshold;
    m_nRTSThreshold = other.m_nRTSThreshold;
    m_ucPreamble = other.m_ucPreamble;
    m_nNitroTime = other.m_nNitroTime;
    m_nOutDoorEnable = other.m_nOutDoorEnable;
    m_bUsePrivacy = other.m_bUsePrivacy;
    m_nNICType = other.m_nNICType;
    m_nContention = other.m_nContention;
    m_nCompression = other.m_nCompression;
    m_nDirectLink = other.m_nDirectLink;
    m_nPiggyBack = other.m_nPiggyBack;
}

void CNICProfile::Copy(const CNICProfile& other) {
    if (&other == this)
        return;
    CopyOwnFields(other);
    CNICProfilePrivacy::Copy(other);
    CNICProfileWPA::Copy(other);
    CNICProfileIPSetting::Copy(other);
}

bool CNICProfile::operator==(const CNICProfile& other) const {
    if (&other == this)
        return true;
    const bool own =
        m_nNICType == other.m_nNICType && m_bIsChecked == other.m_bIsChecked &&
        m_nNetworkMode == other.m_nNetworkMode &&
        m_nNetworkTypesDesired == other.m_nNetworkTypesDesired && m_ucTXRate == other.m_ucTXRate &&
        m_ucTXPower == other.m_ucTXPower && m_nPowerMode == other.m_nPowerMode &&
        m_nFragmentThreshold == other.m_nFragmentThreshold &&
        m_nRTSThreshold == other.m_nRTSThreshold && m_ucPreamble == other.m_ucPreamble &&
        m_nNitroTime == other.m_nNitroTime && m_nOutDoorEnable == other.m_nOutDoorEnable &&
        m_bUsePrivacy == other.m_bUsePrivacy && m_strSSID == other.m_strSSID &&
        m_strProfileName == other.m_strProfileName && m_nMaxNitroTime == other.m_nMaxNitroTime &&
        m_nMinNitroTime == other.m_nMinNitroTime &&
        m_nMaxFragmentThreshold == other.m_nMaxFragmentThreshold &&
        m_nMinFragmentThreshold == other.m_nMinFragmentThreshold &&
        m_nMaxRTSThreshold == other.m_nMaxRTSThreshold &&
        m_nMinRTSThreshold == other.m_nMinRTSThreshold && m_nContention == other.m_nContention &&
        m_nCompression == other.m_nCompression && m_nDirectLink == other.m_nDirectLink &&
        m_nPiggyBack == other.m_nPiggyBack;
    if (!own)
        return false;
    if (m_nNetworkMode != kNetworkModeInfrastructure &&
        (m_nStartAdhocNetworkType != other.m_nStartAdhocNetworkType ||
         m_ucChannel != other.m_ucChannel)) {
        return false;
    }
    if (m_bUsePrivacy && !CNICProfilePrivacy::operator==(other))
        return false;
    if (IsWPAEnabled() && !CNICProfileWPA::operator==(other))
        return false;
    return CNICProfileIPSetting::operator==(other);
}

/*
 * Builds, stores, loads, copies and compares a network profile made of its own radio settings plus
 * privacy, WPA and IP parts inherited from three base classes. SetDefaults gives the own fields
 * their start values, takes the nitro, fragment and RTS limits and the ad hoc start type from a
 * table keyed by adapter type, then resets each part. Save writes the own values under a key of
 * HKEY_CURRENT_USER and then each part's values, all inside one hive transaction that is committed
 * only when every write succeeded. Load starts from the defaults and overlays whatever values
 * exist. Copy and comparison go field by field over the own fields and then hand off to each part.
 */
#include "config/nic_profile.h"

#include "config/registry.h"
#include "platform/registry_api.h"

namespace {

// One row per adapter type: the maximum, minimum and start value for nitro time, fragment
// threshold and RTS threshold, plus the ad hoc start type.
struct NICTypeDefaults {
    int nicType;
    int nitroMax, nitroMin, nitro;
    int fragmentMax, fragmentMin, fragment;
    int rtsMax, rtsMin, rts;
    int startAdhocNetworkType;
};

// There are rows for types 2 through 7. A type with no row gets nothing from this table.
constexpr NICTypeDefaults kNICTypeDefaults[] = {
    {2, 0, 0, -1, 2346, 256, 2346, 2432, 0, 2432, 0},
    {3, 0, 0, -1, 2346, 256, 2346, 2347, 0, 2347, 0},
    {4, 0, 0, -1, 2346, 256, 2346, 2347, 0, 2347, 0},
    {5, 5000, 0, 650, 2346, 256, 2346, 2347, 0, 2347, 0},
    {6, 0, 0, -1, 2346, 256, 2346, 2346, 256, 2346, 0},
    {7, 0, 0, -1, 4096, 256, 4096, 4096, 0, 4096, 4},
};

}  // namespace

// m_nNICType is set before SetDefaults because the table lookup keys on it.
CNICProfile::CNICProfile(int nicType) : m_nNICType(nicType) {
    SetDefaults();
}

// The bases are copy-constructed and then the own fields are copied; Copy and its self check are
// not used here.
CNICProfile::CNICProfile(const CNICProfile& other)
    : CNICProfilePrivacy(other), CNICProfileWPA(other), CNICProfileIPSetting(other) {
    CopyOwnFields(other);
}

// Assignment goes through Copy, which returns at once on self-assignment.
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
    // For type 5 the row sets NitroTime 650 within 0..5000, FragmentThreshold 2346 within
    // 256..2346, and RTSThreshold 2347 within 0..2347.
    for (const NICTypeDefaults& row : kNICTypeDefaults) {
        // If no row matches, the nitro, fragment and RTS fields are not set here, and the ad hoc
        // type stays 0.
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
    // The part defaults are applied after the own fields.
    SetPrivacyDefaults();
    CNICProfileIPSetting::Reset();
    SetWPADefaults();
}

BOOL CNICProfile::Save(const std::string& path) {
    // All values of the profile land together or not at all.
    HiveTransaction transaction;
    CRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    // If the key cannot be opened, FALSE comes back before any write, and the transaction is never
    // committed.
    if (!reg.OpenKey(path, TRUE))
        return FALSE;
    // Every write is checked: one that fails fails the whole profile, and nothing of it lands.
    BOOL ok = TRUE;
    // The write comes before && ok, so it still runs after an earlier failure, and every own value
    // is attempted.
    ok = reg.SetDWORD("DirectLink", static_cast<DWORD>(m_nDirectLink)) && ok;
    ok = reg.SetDWORD("Compression", static_cast<DWORD>(m_nCompression)) && ok;
    ok = reg.SetDWORD("Contentination", static_cast<DWORD>(m_nContention)) && ok;
    ok = reg.SetDWORD("PiggyBack", static_cast<DWORD>(m_nPiggyBack)) && ok;
    ok = reg.SetDWORD("NICType", static_cast<DWORD>(m_nNICType)) && ok;
    // IsChecked is written only when it is not 1. Load starts from SetDefaults, so an absent value
    // reads back as TRUE.
    if (m_bIsChecked != 1)
        ok = reg.SetDWORD("IsChecked", static_cast<DWORD>(m_bIsChecked)) && ok;
    // Empty names are not written. Load turns an absent name back into an empty string.
    if (!m_strProfileName.empty())
        ok = reg.SetString("ProfileName", m_strProfileName) && ok;
    if (!m_strSSID.empty())
        ok = reg.SetString("SSID", m_strSSID) && ok;
    if (m_nNetworkMode != 1)
        ok = reg.SetDWORD("NetworkMode", static_cast<DWORD>(m_nNetworkMode)) && ok;
    if (m_nNetworkTypesDesired != 0) {
        ok = reg.SetDWORD("NetworkTypesDesired", static_cast<DWORD>(m_nNetworkTypesDesired)) && ok;
    }
    if (m_nStartAdhocNetworkType != 0) {
        ok = reg.SetDWORD("StartAdhocNetworkType", static_cast<DWORD>(m_nStartAdhocNetworkType)) &&
             ok;
    }
    // A channel of 1 is left out and comes back as 1 from SetDefaults. The same holds for TXRate
    // 0, TXPower 100 and PowerMode 0 below.
    if (m_ucChannel != 1)
        ok = reg.SetDWORD("DSChannel", m_ucChannel) && ok;
    if (m_ucTXRate != 0)
        ok = reg.SetDWORD("TXRate", m_ucTXRate) && ok;
    if (m_ucTXPower != 100)
        ok = reg.SetDWORD("TXPower", m_ucTXPower) && ok;
    if (m_nPowerMode != 0)
        ok = reg.SetDWORD("PowerMode", static_cast<DWORD>(m_nPowerMode)) && ok;
    // Thresholds, preamble and nitro time are written on every save.
    ok = reg.SetDWORD("FragmentThreshold", static_cast<DWORD>(m_nFragmentThreshold)) && ok;
    ok = reg.SetDWORD("RTSThreshold", static_cast<DWORD>(m_nRTSThreshold)) && ok;
    ok = reg.SetDWORD("Preamble", m_ucPreamble) && ok;
    ok = reg.SetDWORD("NitroTime", static_cast<DWORD>(m_nNitroTime)) && ok;
    // The default of -1 is not written and reads back as -1.
    if (m_nOutDoorEnable != -1)
        ok = reg.SetDWORD("OutDoorEnable", static_cast<DWORD>(m_nOutDoorEnable)) && ok;
    if (m_bUsePrivacy != 0)
        ok = reg.SetDWORD("UsePrivacy", static_cast<DWORD>(m_bUsePrivacy)) && ok;
    // The own key is closed before the parts write under the same path.
    reg.Close();
    // ok comes first here, so a part's save is skipped once any earlier write has failed.
    ok = ok && CNICProfilePrivacy::Save(path);
    ok = ok && CNICProfileIPSetting::SaveIPSetting(path);
    // A WPA part that does not validate is not stored (its Save refuses it); that is no failure.
    if (CNICProfileWPA::IsValid())
        ok = ok && CNICProfileWPA::Save(path);
    if (!ok)
        return FALSE;  // the transaction rolls back
    // The profile lands only if Commit succeeds.
    return transaction.Commit() ? TRUE : FALSE;
}

BOOL CNICProfile::Load(const std::string& path) {
    // Defaults come first, so absent values keep them. The table values follow the type held
    // before loading; a loaded NICType does not redo that lookup.
    SetDefaults();
    CRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    // On failure FALSE is returned, but the profile has already been reset to its defaults.
    if (!reg.OpenKeyReadOnly(path))
        return FALSE;
    // An absent value leaves the field as it is.
    auto readInt = [&reg](const char* name, int& field) {
        if (reg.ValueExists(name))
            field = static_cast<int>(reg.GetDWORD(name));
    };
    // Only the low byte is kept: 0x10D becomes 0x0D, which is 13.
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
    // The three part loads do not affect the return value.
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
    // m_eStatus is copied here, though operator== does not compare it.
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

// The own fields are copied first, then each part through its own Copy.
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
    // The own comparison leaves out m_eStatus, m_nStartAdhocNetworkType and m_ucChannel, which are
    // handled below or not at all.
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
    // The ad hoc type and channel matter only outside infrastructure mode. The modes are already
    // known to be equal, so this profile's mode decides.
    if (m_nNetworkMode != kNetworkModeInfrastructure &&
        (m_nStartAdhocNetworkType != other.m_nStartAdhocNetworkType ||
         m_ucChannel != other.m_ucChannel)) {
        return false;
    }
    // The privacy part is compared only when privacy is on; m_bUsePrivacy already matched.
    if (m_bUsePrivacy && !CNICProfilePrivacy::operator==(other))
        return false;
    // The WPA part is compared only when this profile has WPA enabled.
    if (IsWPAEnabled() && !CNICProfileWPA::operator==(other))
        return false;
    // The IP part is always compared.
    return CNICProfileIPSetting::operator==(other);
}

#include "config/nic_profile_manager.h"

#include <cstdio>
#include <cstring>

#include "config/registry.h"
#include "platform/registry_api.h"

namespace {

std::string EntryName(int index) {
    char name[16];
    std::snprintf(name, sizeof name, "%04d", index);
    return name;
}

}  // namespace

CNICProfileManager::~CNICProfileManager() {
    SaveProfiles(FALSE);
}

BOOL CNICProfileManager::LoadCurrentProfile(CNICProfile*) {
    return TRUE;
}

BOOL CNICProfileManager::LoadDefaultProfile(CNICProfile*) {
    return TRUE;
}

void CNICProfileManager::SetProfilePath(const char* path) {
    if (!m_strProfilePath.empty() || path == nullptr)
        return;
    m_strProfilePath = path;
    if (m_strProfilePath.empty())
        return;
    LoadCurrentProfile(&m_CurrentProfile);
    LoadDefaultProfile(&m_DefaultProfile);
    m_aProfiles.clear();
    LoadProfiles();
}

BOOL CNICProfileManager::LoadProfiles() {
    // One transaction for the whole read: one lock of the hive file and one consistent list.
    HiveTransaction transaction;
    CRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    if (!reg.OpenKeyReadOnly(ProfilesKeyPath()))
        return FALSE;
    if (reg.ValueExists("ProfilePolicy")) {
        const int policy = static_cast<int>(reg.GetDWORD("ProfilePolicy"));
        if (policy >= 0 && policy <= 2)
            m_nProfilePolicy = policy;
    }
    if (reg.ValueExists("Selected Profile")) {
        m_nSelectedIndex = static_cast<int>(reg.GetDWORD("Selected Profile"));
    }
    CStringList names;
    reg.GetSubKeyNames(names);
    for (const std::string& name : names) {
        CNICProfile profile(ProfileNICType());
        profile.Load(ProfilesKeyPath() + "\\" + name);
        m_aProfiles.push_back(std::move(profile));
    }
    reg.Close();
    transaction.Commit();
    return TRUE;
}

BOOL CNICProfileManager::SaveProfiles(BOOL settingsOnly) {
    if (m_strProfilePath.empty())
        return FALSE;
    // The list is rewritten as a whole; one transaction keeps a crash from leaving half of it.
    HiveTransaction transaction;
    CRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    if (!settingsOnly)
        reg.DeleteKey(ProfilesKeyPath());
    if (!reg.OpenKey(ProfilesKeyPath(), TRUE))
        return FALSE;
    reg.SetDWORD("Selected Profile", static_cast<DWORD>(m_nSelectedIndex));
    reg.SetDWORD("ProfilePolicy", static_cast<DWORD>(m_nProfilePolicy));
    if (!settingsOnly) {
        for (std::size_t i = 0; i < m_aProfiles.size(); ++i) {
            m_aProfiles[i].Save(ProfilesKeyPath() + "\\" + EntryName(static_cast<int>(i)));
        }
    }
    reg.Close();
    return transaction.Commit();
}

BOOL CNICProfileManager::SetCurrentProfile(const CNICProfile& profile, BOOL) {
    m_CurrentProfile.Copy(profile);
    if (m_nProfilePolicy != 0)
        return TRUE;
    const int index = FindProfile(m_CurrentProfile);
    if (index >= 0)
        MoveProfile(index, 0);
    return TRUE;
}

void CNICProfileManager::SetProfilePolicy(int policy) {
    if (policy < 0 || policy >= 3 || policy == m_nProfilePolicy)
        return;
    m_nProfilePolicy = policy;
    if (!m_strProfilePath.empty())
        SaveProfiles(TRUE);
}

BOOL CNICProfileManager::MoveProfile(int from, int to) {
    const int count = GetProfileCount();
    if (from < 0 || from >= count || to < 0 || to >= count)
        return FALSE;
    if (from == to)
        return TRUE;
    CNICProfile moved(m_aProfiles[static_cast<std::size_t>(from)]);
    m_aProfiles.erase(m_aProfiles.begin() + from);
    m_aProfiles.insert(m_aProfiles.begin() + to, std::move(moved));
    const int s = m_nSelectedIndex;
    if (s >= std::min(from, to) && s <= std::max(from, to)) {
        if (s == from) {
            m_nSelectedIndex = to;
        } else if (to < from) {
            m_nSelectedIndex = s + 1;
        } else {
            m_nSelectedIndex = s - 1;
        }
    }
    SaveProfiles(FALSE);
    return TRUE;
}

int CNICProfileManager::FindProfileByName(const char* name) {
    if (name == nullptr)
        return -1;
    for (int i = 0; i < GetProfileCount(); ++i) {
        if (m_aProfiles[static_cast<std::size_t>(i)].m_strProfileName == name)
            return i;
    }
    return -1;
}

int CNICProfileManager::FindProfileBySSID(int networkMode, const char* ssid, int first) {
    if (ssid == nullptr)
        return -1;
    for (int i = std::max(first, 0); i < GetProfileCount(); ++i) {
        const CNICProfile& profile = m_aProfiles[static_cast<std::size_t>(i)];
        if (profile.m_nNetworkMode == networkMode && profile.m_strSSID == ssid)
            return i;
    }
    return -1;
}

int CNICProfileManager::FindProfile(CNICProfile& profile) {
    VerifyProfile(profile, TRUE);
    if (profile.m_strProfileName.empty()) {
        return FindProfileBySSID(profile.m_nNetworkMode, profile.m_strSSID.c_str(), 0);
    }
    return FindProfileByName(profile.m_strProfileName.c_str());
}

int CNICProfileManager::SelectProfile(CNICProfile& profile) {
    VerifyProfile(profile, TRUE);
    const int index = FindProfile(profile);
    if (index >= 0 && index != m_nSelectedIndex) {
        m_nSelectedIndex = index;
        SaveProfiles(TRUE);
    }
    return m_nSelectedIndex;
}

CNICProfile& CNICProfileManager::GetCurrentProfile() {
    return m_CurrentProfile;
}

CNICProfile& CNICProfileManager::GetDefaultProfile() {
    return m_DefaultProfile;
}

CNICProfile& CNICProfileManager::GetSelectedProfile() {
    if (m_nSelectedIndex >= 0 && m_nSelectedIndex < GetProfileCount()) {
        return m_aProfiles[static_cast<std::size_t>(m_nSelectedIndex)];
    }
    return m_CurrentProfile;
}

int CNICProfileManager::DeleteProfile(CNICProfile& profile) {
    const int index = FindProfile(profile);
    if (index < 0)
        return -1;
    m_aProfiles.erase(m_aProfiles.begin() + index);
    const int count = GetProfileCount();
    m_nSelectedIndex = index < count ? index : count - 1;
    return SaveProfiles(FALSE);
}

BOOL CNICProfileManager::VerifyProfile(CNICProfile&, BOOL) {
    return TRUE;
}

int CNICProfileManager::SaveProfile(CNICProfile& profile, int index) {
    VerifyProfile(profile, TRUE);
    if (index >= 0 && index < GetProfileCount()) {
        m_nSelectedIndex = index;
    } else {
        m_nSelectedIndex = FindProfile(profile);
    }
    if (m_nSelectedIndex == -1) {
        m_aProfiles.insert(m_aProfiles.begin(), CNICProfile(profile));
        m_nSelectedIndex = 0;
    } else {
        m_aProfiles[static_cast<std::size_t>(m_nSelectedIndex)].Copy(profile);
    }
    SaveProfiles(FALSE);
    return m_nSelectedIndex;
}

int CNICProfileManager::GetProfileCount() {
    return static_cast<int>(m_aProfiles.size());
}

CNICProfile& CNICProfileManager::GetProfile(int index) {
    if (m_aProfiles.empty())
        m_aProfiles.emplace_back(ProfileNICType());
    if (index < 0 || index >= GetProfileCount())
        index = 0;
    return m_aProfiles[static_cast<std::size_t>(index)];
}

CNICProfile& CNICProfileManager::NewProfile(int index) {
    if (index < 0 || index >= GetProfileCount()) {
        index = GetProfileCount();
        m_aProfiles.emplace_back(ProfileNICType());
    } else {
        m_aProfiles.insert(m_aProfiles.begin() + index, CNICProfile(ProfileNICType()));
    }
    m_nSelectedIndex = index;
    SaveProfiles(FALSE);
    return m_aProfiles[static_cast<std::size_t>(index)];
}

int CNICProfileManager::FindNextCheckedProfile(int after) {
    for (int i = after < 0 ? 0 : after + 1; i < GetProfileCount(); ++i) {
        if (m_aProfiles[static_cast<std::size_t>(i)].m_bIsChecked)
            return i;
    }
    return -1;
}

/*
 * Keeps one adapter's profile list in step with a registry store that several processes share.
 * Each changing operation goes through Update: it opens a write transaction and calls Refresh to
 * take over what another process stored. It then applies its change to the in-memory list and
 * rewrites the store with WriteStore, restoring the in-memory state if the write fails. m_Stored
 * mirrors what this object last read or wrote. StoreUnchanged compares against it to decide
 * whether Refresh must replace the list and whether the destructor has anything to save.
 * SetProfilePath must come first: without a path, changes stay in memory and nothing is read or
 * written.
 */
#include "config/nic_profile_manager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "config/registry.h"
#include "platform/registry_api.h"

namespace {

// Names an entry's subkey, zero-padded to four digits: index 3 gives "0003".
std::string EntryName(int index) {
    char name[16];
    std::snprintf(name, sizeof name, "%04d", index);
    return name;
}

// Whether two profiles store the same values. The profile's own comparison leaves out what does
// not matter while a part is off (the WEP keys without privacy, say); this one does not.
bool SameStoredValues(const CNICProfile& a, const CNICProfile& b) {
    // Besides the profile's own comparison, checks channel and start ad hoc type, the two part
    // views, the pass phrase, and each key's text and ASCII flag, none of which the privacy part's
    // comparison looks at.
    if (a != b || a.m_ucChannel != b.m_ucChannel ||
        a.m_nStartAdhocNetworkType != b.m_nStartAdhocNetworkType)
        return false;
    if (!(static_cast<const CNICProfilePrivacy&>(a) == b) ||
        !(static_cast<const CNICProfileWPA&>(a) == b))
        return false;
    std::string textA, textB;
    int bitsA = 0, bitsB = 0;
    if (a.GetPassPhrase(textA, &bitsA) != b.GetPassPhrase(textB, &bitsB) || textA != textB ||
        bitsA != bitsB)
        return false;
    for (int i = 0; i < kWEPKeyCount; ++i) {
        BOOL asciiA = FALSE, asciiB = FALSE;
        if (a.GetKeyString(i, &asciiA, textA) != b.GetKeyString(i, &asciiB, textB) ||
            asciiA != asciiB || textA != textB)
            return false;
    }
    return true;
}

}  // namespace

CNICProfileManager::~CNICProfileManager() {
    // Saves the list once more, but only what this object changed without saving: rewriting an
    // unchanged copy would drop what other processes stored since it was read.
    if (m_strProfilePath.empty())
        return;
    // now is the in-memory state shaped as the store would hold it after a save: once anything
    // exists, the key, the selection and the policy all count as stored.
    StoredState now;
    now.present =
        m_Stored.present || !m_aProfiles.empty() || m_nSelectedIndex != -1 || m_nProfilePolicy != 0;
    now.hasSelected = m_Stored.hasSelected || now.present;
    now.selected = m_nSelectedIndex;
    now.hasPolicy = m_Stored.hasPolicy || now.present;
    now.policy = m_nProfilePolicy;
    now.profiles = m_aProfiles;
    // With nothing stored and nothing set (empty list, selection -1, policy 0), no key is created.
    if (!m_Stored.present && !now.present)
        return;
    // Saves only when memory differs from m_Stored, that is, when this object changed something it
    // never wrote.
    if (!StoreUnchanged(now))
        SaveProfiles(FALSE);
}

// Leaves out untouched and reports success.
BOOL CNICProfileManager::LoadCurrentProfile(CNICProfile*) {
    return TRUE;
}

BOOL CNICProfileManager::LoadDefaultProfile(CNICProfile*) {
    return TRUE;
}

void CNICProfileManager::SetProfilePath(const char* path) {
    // Only the first non-empty path takes effect. A null path is ignored, and an empty string
    // leaves the path unset so a later call can still set it.
    if (!m_strProfilePath.empty() || path == nullptr)
        return;
    m_strProfilePath = path;
    if (m_strProfilePath.empty())
        return;
    LoadCurrentProfile(&m_CurrentProfile);
    LoadDefaultProfile(&m_DefaultProfile);
    // Cleared here because LoadProfiles appends to the list.
    m_aProfiles.clear();
    LoadProfiles();
}

BOOL CNICProfileManager::ReadStore(StoredState* out) {
    // One read transaction for the whole list: one consistent state, and no writer kept waiting.
    HiveTransaction transaction(HiveTransaction::kRead);
    CRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    // A key that cannot be opened answers FALSE and leaves out at its defaults with present false,
    // which Refresh and StoreUnchanged read as an absent store.
    if (!reg.OpenKeyReadOnly(ProfilesKeyPath())) {
        transaction.Commit();
        return FALSE;
    }
    out->present = true;
    if (reg.ValueExists("ProfilePolicy")) {
        const int policy = static_cast<int>(reg.GetDWORD("ProfilePolicy"));
        // A stored policy outside 0–2 counts as not stored; the selected index is taken without a
        // range check.
        if (policy >= 0 && policy <= 2) {
            out->hasPolicy = true;
            out->policy = policy;
        }
    }
    if (reg.ValueExists("Selected Profile")) {
        out->hasSelected = true;
        out->selected = static_cast<int>(reg.GetDWORD("Selected Profile"));
    }
    CStringList names;
    reg.GetSubKeyNames(names);
    out->profiles.reserve(names.size());
    for (const std::string& name : names) {
        CNICProfile profile(ProfileNICType());
        // The result of Load is not checked, so an unreadable subkey still adds an entry built
        // with the model's NIC type.
        profile.Load(ProfilesKeyPath() + "\\" + name);
        out->profiles.push_back(std::move(profile));
    }
    reg.Close();
    transaction.Commit();
    return TRUE;
}

BOOL CNICProfileManager::LoadProfiles() {
    StoredState stored;
    if (!ReadStore(&stored)) {
        // With no store, m_Stored becomes absent and the in-memory settings stay as they are.
        m_Stored = StoredState();
        return FALSE;
    }
    if (stored.hasPolicy)
        m_nProfilePolicy = stored.policy;
    if (stored.hasSelected)
        m_nSelectedIndex = stored.selected;
    m_aProfiles.insert(m_aProfiles.end(), stored.profiles.begin(), stored.profiles.end());
    RememberStored(std::move(stored));
    return TRUE;
}

bool CNICProfileManager::StoreUnchanged(const StoredState& stored) const {
    const StoredState& known = m_Stored;
    // Selection and policy values are compared only when both sides hold one. Profiles are
    // compared position by position, so the same entries in another order count as a change.
    if (stored.present != known.present || stored.hasSelected != known.hasSelected ||
        stored.hasPolicy != known.hasPolicy || stored.profiles.size() != known.profiles.size())
        return false;
    if ((stored.hasSelected && stored.selected != known.selected) ||
        (stored.hasPolicy && stored.policy != known.policy))
        return false;
    for (std::size_t i = 0; i < stored.profiles.size(); ++i) {
        if (!SameStoredValues(stored.profiles[i], known.profiles[i]))
            return false;
    }
    return true;
}

void CNICProfileManager::RememberStored(StoredState stored) {
    m_Stored = std::move(stored);
}

void CNICProfileManager::Refresh() {
    StoredState stored;
    // The result of ReadStore is not needed: an absent key leaves stored empty with present false,
    // which differs from m_Stored whenever this object has seen a store.
    ReadStore(&stored);
    if (StoreUnchanged(stored))
        return;
    // Another process changed the store: take its state. The availability marks of entries that
    // are still there are kept until the next probe sets them again.
    std::vector<CNICProfile> previous = std::move(m_aProfiles);
    m_aProfiles = stored.profiles;
    // Availability marks carry over to entries matched by name, SSID and network mode; new entries
    // keep the mark a freshly loaded profile starts with.
    for (CNICProfile& entry : m_aProfiles) {
        for (const CNICProfile& old : previous) {
            if (old.m_strProfileName == entry.m_strProfileName &&
                old.m_strSSID == entry.m_strSSID && old.m_nNetworkMode == entry.m_nNetworkMode) {
                entry.m_eStatus = old.m_eStatus;
                break;
            }
        }
    }
    if (stored.hasPolicy)
        m_nProfilePolicy = stored.policy;
    if (stored.hasSelected)
        m_nSelectedIndex = stored.selected;
    else if (!stored.present)
        m_nSelectedIndex = -1;
    RememberStored(std::move(stored));
}

BOOL CNICProfileManager::WriteStore(BOOL settingsOnly) {
    // The list is rewritten as a whole in one transaction: a failed write anywhere, or a crash,
    // leaves the old list.
    HiveTransaction transaction;
    CRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    // A key that is not there needs no deleting; one that stays after a delete is a failure.
    if (!settingsOnly && !reg.DeleteKey(ProfilesKeyPath()) && reg.KeyExists(ProfilesKeyPath()))
        return FALSE;
    if (!reg.OpenKey(ProfilesKeyPath(), TRUE))
        return FALSE;
    // Selected Profile is stored as a DWORD, so -1 becomes 0xFFFFFFFF and reads back as -1 through
    // the int cast in ReadStore.
    if (!reg.SetDWORD("Selected Profile", static_cast<DWORD>(m_nSelectedIndex)) ||
        !reg.SetDWORD("ProfilePolicy", static_cast<DWORD>(m_nProfilePolicy)))
        return FALSE;
    // Closed before the entries are saved, because each profile opens its own subkey.
    reg.Close();
    if (!settingsOnly) {
        // Saves entries in list order as 0000, 0001 and so on; one failure abandons the whole
        // write.
        for (std::size_t i = 0; i < m_aProfiles.size(); ++i) {
            if (!m_aProfiles[i].Save(ProfilesKeyPath() + "\\" + EntryName(static_cast<int>(i))))
                return FALSE;
        }
    }
    return transaction.Commit();
}

BOOL CNICProfileManager::SaveProfiles(BOOL settingsOnly) {
    if (m_strProfilePath.empty())
        return FALSE;
    HiveTransaction transaction;
    if (!WriteStore(settingsOnly) || !transaction.Commit())
        return FALSE;
    // After a save the store holds the in-memory state, so m_Stored is set to match; with
    // settingsOnly the entries were not rewritten, so their snapshot stays.
    m_Stored.present = m_Stored.hasSelected = m_Stored.hasPolicy = true;
    m_Stored.selected = m_nSelectedIndex;
    m_Stored.policy = m_nProfilePolicy;
    if (!settingsOnly)
        m_Stored.profiles = m_aProfiles;
    return TRUE;
}

BOOL CNICProfileManager::Update(BOOL settingsOnly, const std::function<bool()>& change) {
    // Without a path the change still applies in memory, but FALSE reports that nothing was
    // stored.
    if (m_strProfilePath.empty()) {
        change();
        return FALSE;
    }
    HiveTransaction transaction;
    // Refresh runs first inside the transaction so that change works on the latest stored list.
    Refresh();
    // The snapshot is taken after Refresh, so a failed save rolls back to the stored state, not to
    // what this object held before.
    std::vector<CNICProfile> oldProfiles = m_aProfiles;
    const int oldSelected = m_nSelectedIndex;
    const int oldPolicy = m_nProfilePolicy;
    // When there is nothing to save, the transaction still ends through Commit and its result is
    // returned.
    if (!change())
        return transaction.Commit();
    if (WriteStore(settingsOnly) && transaction.Commit()) {
        m_Stored.present = m_Stored.hasSelected = m_Stored.hasPolicy = true;
        m_Stored.selected = m_nSelectedIndex;
        m_Stored.policy = m_nProfilePolicy;
        if (!settingsOnly)
            m_Stored.profiles = m_aProfiles;
        return TRUE;
    }
    // Only memory is restored here; m_Stored keeps what Refresh read.
    m_aProfiles = std::move(oldProfiles);
    m_nSelectedIndex = oldSelected;
    m_nProfilePolicy = oldPolicy;
    return FALSE;
}

// from and to must be valid indexes. The selection follows the entries: moving 1 to 3 with 2
// selected selects 1, with 1 selected selects 3, and moving 3 to 1 with 2 selected selects 3.
void CNICProfileManager::MoveEntry(int from, int to) {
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
}

BOOL CNICProfileManager::SetCurrentProfile(const CNICProfile& profile, BOOL) {
    // The apply flag is not used. The current profile is always copied, and only under policy 0
    // does its list entry also move to the front.
    m_CurrentProfile.Copy(profile);
    if (m_nProfilePolicy != 0)
        return TRUE;
    CNICProfile current(m_CurrentProfile);
    const BOOL saved = Update(FALSE, [&] {
        const int index = FindProfile(current);
        // An entry that is not found (-1) or already first (0) leaves nothing to save.
        if (index <= 0)
            return false;
        MoveEntry(index, 0);
        return true;
    });
    // Without a path the move stays in memory and TRUE is returned.
    return m_strProfilePath.empty() ? TRUE : saved;
}

void CNICProfileManager::SetProfilePolicy(int policy) {
    if (policy < 0 || policy >= 3)
        return;
    if (m_strProfilePath.empty()) {
        m_nProfilePolicy = policy;
        return;
    }
    // Setting the same policy again writes nothing; only the selection and policy are rewritten,
    // not the entries.
    Update(TRUE, [&] {
        if (policy == m_nProfilePolicy)
            return false;
        m_nProfilePolicy = policy;
        return true;
    });
}

BOOL CNICProfileManager::MoveProfile(int from, int to) {
    bool inRange = false;
    const BOOL saved = Update(FALSE, [&] {
        const int count = GetProfileCount();
        // The range is checked inside change against the refreshed list, because another process
        // may have changed its length.
        inRange = from >= 0 && from < count && to >= 0 && to < count;
        if (!inRange || from == to)
            return false;
        MoveEntry(from, to);
        return true;
    });
    // Out of range answers FALSE; from == to is in range and answers the transaction's result.
    if (!inRange)
        return FALSE;
    return m_strProfilePath.empty() ? TRUE : saved;
}

int CNICProfileManager::FindProfileByName(const char* name) {
    if (name == nullptr)
        return -1;
    for (int i = 0; i < GetProfileCount(); ++i) {
        // Matches exactly and case-sensitively; the first of duplicate names wins.
        if (m_aProfiles[static_cast<std::size_t>(i)].m_strProfileName == name)
            return i;
    }
    return -1;
}

int CNICProfileManager::FindProfileBySSID(int networkMode, const char* ssid, int first) {
    if (ssid == nullptr)
        return -1;
    // first lets a caller continue after an earlier match; a negative first starts at 0.
    for (int i = std::max(first, 0); i < GetProfileCount(); ++i) {
        const CNICProfile& profile = m_aProfiles[static_cast<std::size_t>(i)];
        if (profile.m_nNetworkMode == networkMode && profile.m_strSSID == ssid)
            return i;
    }
    return -1;
}

int CNICProfileManager::FindProfile(CNICProfile& profile) {
    VerifyProfile(profile, TRUE);
    // A named profile is found by name alone, an unnamed one by network mode and SSID.
    if (profile.m_strProfileName.empty()) {
        return FindProfileBySSID(profile.m_nNetworkMode, profile.m_strSSID.c_str(), 0);
    }
    return FindProfileByName(profile.m_strProfileName.c_str());
}

int CNICProfileManager::SelectProfile(CNICProfile& profile) {
    VerifyProfile(profile, TRUE);
    // Copied because profile may be a list entry, which Refresh inside Update can replace.
    const CNICProfile wanted(profile);
    const BOOL saved = Update(TRUE, [&] {
        CNICProfile match(wanted);
        const int index = FindProfile(match);
        // A profile not in the list, or one already selected, leaves the selection unchanged, and
        // that index is what gets returned.
        if (index < 0 || index == m_nSelectedIndex)
            return false;
        m_nSelectedIndex = index;
        return true;
    });
    return saved || m_strProfilePath.empty() ? m_nSelectedIndex : -1;
}

CNICProfile& CNICProfileManager::GetCurrentProfile() {
    return m_CurrentProfile;
}

CNICProfile& CNICProfileManager::GetDefaultProfile() {
    return m_DefaultProfile;
}

CNICProfile& CNICProfileManager::GetSelectedProfile() {
    // A selection of -1 or out of range falls back to the current profile.
    if (m_nSelectedIndex >= 0 && m_nSelectedIndex < GetProfileCount()) {
        return m_aProfiles[static_cast<std::size_t>(m_nSelectedIndex)];
    }
    return m_CurrentProfile;
}

int CNICProfileManager::DeleteProfile(CNICProfile& profile) {
    // A copy: profile may be an entry of the list, which the load may replace.
    const CNICProfile wanted(profile);
    int index = -1;
    const BOOL saved = Update(FALSE, [&] {
        CNICProfile match(wanted);
        index = FindProfile(match);
        if (index < 0)
            return false;
        m_aProfiles.erase(m_aProfiles.begin() + index);
        const int count = GetProfileCount();
        // The selection moves to the entry now in the deleted place, or to the new last one;
        // deleting the only entry gives -1.
        m_nSelectedIndex = index < count ? index : count - 1;
        return true;
    });
    // Returns -1 when no entry matched, otherwise the save result as 1 or 0, which is 0 without a
    // path.
    return index < 0 ? -1 : saved;
}

// Accepts every profile unchanged.
BOOL CNICProfileManager::VerifyProfile(CNICProfile&, BOOL) {
    return TRUE;
}

int CNICProfileManager::SaveProfile(CNICProfile& profile, int index) {
    VerifyProfile(profile, TRUE);
    const CNICProfile wanted(profile);
    const BOOL saved = Update(FALSE, [&] {
        // A valid index overwrites that entry. Otherwise the profile replaces its match, or goes
        // in at the front when there is none, and the written entry becomes selected.
        if (index >= 0 && index < GetProfileCount()) {
            m_nSelectedIndex = index;
        } else {
            CNICProfile match(wanted);
            m_nSelectedIndex = FindProfile(match);
        }
        if (m_nSelectedIndex == -1) {
            m_aProfiles.insert(m_aProfiles.begin(), wanted);
            m_nSelectedIndex = 0;
        } else {
            m_aProfiles[static_cast<std::size_t>(m_nSelectedIndex)].Copy(wanted);
        }
        return true;
    });
    return saved || m_strProfilePath.empty() ? m_nSelectedIndex : -1;
}

int CNICProfileManager::GetProfileCount() {
    return static_cast<int>(m_aProfiles.size());
}

CNICProfile& CNICProfileManager::GetProfile(int index) {
    // Never fails: an empty list gets a blank entry that exists only in memory, and an index out
    // of range gives entry 0.
    if (m_aProfiles.empty())
        m_aProfiles.emplace_back(ProfileNICType());
    if (index < 0 || index >= GetProfileCount())
        index = 0;
    return m_aProfiles[static_cast<std::size_t>(index)];
}

CNICProfile& CNICProfileManager::NewProfile(int index) {
    int placed = -1;
    const BOOL saved = Update(FALSE, [&] {
        placed = index;
        // A negative or past-the-end index appends; otherwise the blank entry goes in before the
        // one at index.
        if (placed < 0 || placed >= GetProfileCount()) {
            placed = GetProfileCount();
            m_aProfiles.emplace_back(ProfileNICType());
        } else {
            m_aProfiles.insert(m_aProfiles.begin() + placed, CNICProfile(ProfileNICType()));
        }
        m_nSelectedIndex = placed;
        return true;
    });
    if (!saved && !m_strProfilePath.empty()) {
        // Not stored, so not in the list either: the caller still gets a blank profile to fill.
        m_UnsavedProfile = CNICProfile(ProfileNICType());
        return m_UnsavedProfile;
    }
    return m_aProfiles[static_cast<std::size_t>(placed)];
}

int CNICProfileManager::FindNextCheckedProfile(int after) {
    // A negative after starts at entry 0, otherwise just past it: after = 2 checks entry 3 onward.
    for (int i = after < 0 ? 0 : after + 1; i < GetProfileCount(); ++i) {
        if (m_aProfiles[static_cast<std::size_t>(i)].m_bIsChecked)
            return i;
    }
    return -1;
}

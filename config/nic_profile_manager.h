// CNICProfileManager: one adapter's list of configuration profiles, the profile in force, the
// model's factory profile, the selected entry and the profile policy, persisted below
// HKEY_CURRENT_USER\<ProfilePath>\Profiles. It is a base of the adapter object; models fill in
// the two operations that read the adapter.
//
// The tray program and netpanelctl (or two scripts) share one store. Every operation that changes
// the list or the settings loads the stored state, changes it and saves it inside one write
// transaction, so no process loses another's update and each sees the changes made before it. An
// operation whose save fails answers FALSE (-1 where it answers an index) and keeps the old state,
// in the store and in memory.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "config/nic_profile.h"

class CNICProfileManager {
  public:
    CNICProfileManager() = default;
    // Saves the list once more.
    virtual ~CNICProfileManager();
    CNICProfileManager(const CNICProfileManager&) = delete;
    CNICProfileManager& operator=(const CNICProfileManager&) = delete;

    // Virtual operations in their slot order.
    virtual BOOL LoadCurrentProfile(CNICProfile* out);
    virtual BOOL LoadDefaultProfile(CNICProfile* out);
    virtual BOOL LoadProfiles();
    virtual BOOL SaveProfiles(BOOL settingsOnly);
    virtual BOOL SetCurrentProfile(const CNICProfile& profile, BOOL apply);
    virtual void SetProfilePolicy(int policy);
    virtual BOOL MoveProfile(int from, int to);
    virtual int FindProfileBySSID(int networkMode, const char* ssid, int first);
    virtual int FindProfileByName(const char* name);
    virtual int FindProfile(CNICProfile& profile);
    virtual int SelectProfile(CNICProfile& profile);
    virtual CNICProfile& GetCurrentProfile();
    virtual CNICProfile& GetDefaultProfile();
    virtual CNICProfile& GetSelectedProfile();
    virtual int DeleteProfile(CNICProfile& profile);
    virtual BOOL VerifyProfile(CNICProfile& profile, BOOL quiet);
    virtual int SaveProfile(CNICProfile& profile, int index);
    virtual int GetProfileCount();
    virtual CNICProfile& GetProfile(int index);
    virtual CNICProfile& NewProfile(int index);

    void SetProfilePath(const char* path);
    const std::string& GetProfilePath() const { return m_strProfilePath; }
    int GetProfilePolicy() const { return m_nProfilePolicy; }
    int FindNextCheckedProfile(int after);
    int GetSelectedIndex() const { return m_nSelectedIndex; }

  protected:
    // The NIC type new and loaded profiles are constructed with (the adapter's model type).
    virtual int ProfileNICType() { return 0; }
    std::string ProfilesKeyPath() const { return m_strProfilePath + "\\Profiles"; }

    int m_nSelectedIndex = -1;
    std::string m_strProfilePath;
    CNICProfile m_CurrentProfile;
    CNICProfile m_DefaultProfile;
    std::vector<CNICProfile> m_aProfiles;
    int m_nProfilePolicy = 0;

  private:
    // What the store holds below ProfilesKeyPath().
    struct StoredState {
        bool present = false;  // the Profiles key exists
        bool hasSelected = false;
        int selected = -1;
        bool hasPolicy = false;  // a valid policy is stored
        int policy = 0;
        std::vector<CNICProfile> profiles;
    };
    BOOL ReadStore(StoredState* out);
    BOOL WriteStore(BOOL settingsOnly);
    // Whether the store still holds what this object last read or wrote.
    bool StoreUnchanged(const StoredState& stored) const;
    void RememberStored(StoredState stored);
    // Inside the caller's write transaction: brings the list and settings up to date with the
    // store when another process changed it (the in-memory state is kept when it did not).
    void Refresh();
    // Load, change and save in one write transaction; change answers whether there is anything
    // to save. On a failed save the old state is put back. FALSE without a profile path.
    BOOL Update(BOOL settingsOnly, const std::function<bool()>& change);
    void MoveEntry(int from, int to);

    // The store as last read or written by this object.
    StoredState m_Stored;
    // What NewProfile hands out when the new entry could not be stored.
    CNICProfile m_UnsavedProfile;
};

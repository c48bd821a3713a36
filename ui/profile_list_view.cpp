/*
 * Copies each stored profile name in store order, then the selected and default profiles, and
 * finds the selected one's index by its name; a null adapter gives the empty view.
 */
#include "ui/profile_list_view.h"

#include "adapter/nic.h"

ProfileListView ReadProfileList(CNIC* adapter) {
    ProfileListView list;
    if (adapter == nullptr)
        return list;
    const int count = adapter->GetProfileCount();
    for (int i = 0; i < count; ++i)
        list.names.push_back(adapter->GetProfile(i).m_strProfileName);
    list.selected = adapter->GetSelectedProfile();
    list.defaultProfile = adapter->GetDefaultProfile();
    list.nSelected = adapter->FindProfileByName(list.selected.m_strProfileName.c_str());
    return list;
}

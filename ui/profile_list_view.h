// The stored profiles as the Configuration page lists them: the names in store order, a copy of the
// selected profile and of the store's default, taken from the current adapter's profile store.
#pragma once

#include <string>
#include <vector>

#include "config/nic_profile.h"

class CNIC;

struct ProfileListView {
    std::vector<std::string> names;
    int nSelected = -1;
    CNICProfile selected;
    CNICProfile defaultProfile;  // the store's default, for a page with no stored profile
};

// The profile list of adapter (empty for null).
ProfileListView ReadProfileList(CNIC* adapter);

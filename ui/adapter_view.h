// A value copy of what the pages show of an adapter, taken from the current adapter object in one
// place, so no page reads the adapter object's members.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "config/nic_profile.h"

#include "platform/win_types.h"

class CNIC;

struct AdapterView {
    bool bActive = false;
    // Dynamic status.
    bool bConnected = false;
    bool bInfrastructure = true;
    BYTE ucSignal = 0;       // percent
    BYTE ucLinkQuality = 0;  // percent
    BYTE ucChannel = 0;
    BYTE ucTxRate = 0;  // 500 kbit/s units
    std::string strSSID;
    std::array<BYTE, 6> aucBSSID{};
    DWORD dwTxPerSecond = 0;  // packets in the latest one-second sample
    DWORD dwRxPerSecond = 0;
    bool bWZCBusy = false;  // under wireless zero configuration control
    // Static properties.
    std::string strDriverVersion;
    std::string strDriverDate;
    std::string strFirmwareVersion;
    std::array<BYTE, 6> aucMAC{};
    std::vector<BYTE> aucSupportedRates;  // 500 kbit/s units, in the adapter's order
    WORD wRegulatoryDomain = 0;
};

// The stored profiles as the profile box lists them, and a copy of the selected one.
struct ProfileListView {
    std::vector<std::string> names;
    int nSelected = -1;
    CNICProfile selected;
    CNICProfile defaultProfile;  // the store's default, for a page with no stored profile
};

// The view of adapter (an inactive view for null).
AdapterView ReadAdapterView(CNIC* adapter);
ProfileListView ReadProfileList(CNIC* adapter);

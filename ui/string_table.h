// The program's string table: texts users see, by their fixed resource ids. One constexpr table so
// a text is defined once and every window, message box and test reads it from here.
#pragma once

#include <array>
#include <string_view>

#include <QString>

struct StringResource {
    int id;
    std::string_view text;
};

inline constexpr std::array<StringResource, 48> kStringTable{{
    {1, "ESSID\nBSSID\nChannel\nNetwork Type\nSecurity\nSignal\nRates"},
    {2, "WEP"},
    {3, "Infrastructure"},
    {4, "Infra"},
    {5, "Ad-Hoc"},
    {6, "Adhoc"},
    {7, "<%s> \"%s\""},
    {8, "No connection to network"},
    {9, "<%s> - %s - %s"},
    {10, "%s(%d%%)"},
    {11, "Not Applicable"},
    {12, "Auto"},
    {13, " Mbps"},
    {17, "Key invalid."},
    {19, "pci\\ven_104c&dev_9066&subsys_9066104c&rev_00"},
    {21, "WPA-PSK"},
    {22, "WPA"},
    {23, "Please input  user name!"},
    {24, "Please input  user password!"},
    {25, "Please input server name!"},
    {26, "Please input login name!"},
    {27, "Error in  Security Page"},
    {28, "Error in Certification Page"},
    {30, "Authentication failed!"},
    {33, "Authentication needs credentials!"},
    {34, "Start 802.1x authentication..."},
    {36, "Try to authenticate..."},
    {38, "Please input WPA-PSK key in HEX format when its length is 64!"},
    {41, "Start 802.1x authentication..."},
    {42, "Authenticating..."},
    {43, "WEP"},
    {44, "TKIP"},
    {45, "AES"},
    {46, "WPA"},
    {47, "YES"},
    {49, "Privacy Configuration"},
    {51, "Password is incorrect!"},
    {52, "Key invalid in 802.1x mode! It'll be reset to use dynamic key!"},
    {53, "B Only"},
    {54, "G Only"},
    {55, "Mixed"},
    {56, "WiFi"},
    {128, "Norvo N-510 PCI Adapter Utility"},
    {131, "Good"},
    {133, "Fair"},
    {134, "Poor"},
    {135, "Not connected"},
    {136, "Norvo N-510 PCI Adapter Utility"},
}};

// The text of a string id as stored (empty for an id the table lacks).
constexpr std::string_view LoadStringView(int id) {
    for (const StringResource& entry : kStringTable)
        if (entry.id == id)
            return entry.text;
    return {};
}

// The same as a QString (UTF-8).
QString LoadString(int id);

// Fixed string ids used by name.
inline constexpr int IDS_APP_TITLE = 128;
inline constexpr int IDS_ABOUT_TITLE = 136;
inline constexpr int IDS_UNMANAGED_HARDWARE_ID = 19;
inline constexpr int IDS_AUTO = 12;
inline constexpr int IDS_MBPS = 13;
inline constexpr int IDS_GOOD = 131;
inline constexpr int IDS_FAIR = 133;
inline constexpr int IDS_POOR = 134;
inline constexpr int IDS_NOT_CONNECTED = 135;

static_assert(LoadStringView(IDS_APP_TITLE) == LoadStringView(IDS_ABOUT_TITLE));
static_assert(LoadStringView(56) == "WiFi");

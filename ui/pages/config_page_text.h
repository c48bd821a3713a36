// The Configuration page's value <-> text conventions and its status texts: channel and rate texts
// of the combo boxes, the current rate, quality words with the percentage, the name of an unnamed
// profile, and the state line with the 802.1X authentication states.
#pragma once

#include <optional>

#include <QString>

#include "platform/win_types.h"

// "%d", or empty for channel 0.
QString ChannelText(BYTE channel);
// The channel a combo text names; 1 when nothing is selected (or the text names no channel).
BYTE ChannelFromText(const QString& text, bool selected);

// "Auto" for 0, else the whole Mbit/s, ".5" when odd, then " Mbps" ("5.5 Mbps", "54 Mbps").
QString RateText(BYTE rate);
// The rate a combo text names, in 500 kbit/s units: 0 ("Auto") without a selection, for an empty
// text, a text not ending in " Mbps" or a number that is no rate.
BYTE RateFromText(const QString& text, bool selected);
// The current transmit rate as a number of Mbit/s ("5.5"); empty for 0.
QString CurrentRateText(BYTE rate);

// "Good(80%)", "Fair(45%)", "Poor(10%)"; "Not Applicable" outside 1..100.
QString QualityText(int percent);

// The name of a profile saved without one: <Infra> "Office", <Adhoc> "lab".
QString UnnamedProfileName(int networkMode, const QString& ssid);

// The state line's text for an 802.1X authentication state (the supplicant's reported status):
// empty for the states that show the connection (0 and 7) and for unknown values.
QString AuthenticationStateText(int status);

// What the state line is made from: the live status and the applied profile.
struct StateLineInput {
    bool connected = false;
    bool infrastructure = true;
    QString ssid;
    QString bssid;                  // "%02X:%02X:..."
    bool dot1xEnabled = false;      // the applied profile uses 802.1X
    bool wzcControl = false;        // wireless zero configuration holds the adapter
    std::optional<int> authStatus;  // none without a supplicant
    int supplicantCommand = 0;      // 2: waiting to authenticate again
};

// The state line: "No connection to network", "<Infrastructure> - Office - 00:11:22:33:44:55", or
// the authentication state while an 802.1X profile authenticates.
QString StateLine(const StateLineInput& in);

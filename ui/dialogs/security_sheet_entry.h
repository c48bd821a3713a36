// The one way the pages open the security sheet: modally, on a copy of a profile. The caller's
// profile receives the result only when the sheet ends with OK. Tests replace the runner to answer
// for the user.
#pragma once

#include <functional>

#include <QString>

#include "config/nic_profile.h"

class QWidget;

struct SecuritySheetRequest {
    QString title;                  // the sheet's caption
    bool wpaCapable = false;        // the adapter supports WPA (its static properties say so)
    bool openedByCheckBox = false;  // opened by ticking Security Enabled (not by Config or Join)
};

// Runs the security sheet on a copy of profile; on OK copies the result into profile and returns
// true, on Cancel leaves profile as it was and returns false.
bool RunSecuritySheet(QWidget* parent, CNICProfile& profile, const SecuritySheetRequest& request);

using SecuritySheetRunner =
    std::function<bool(QWidget* parent, CNICProfile& profile, const SecuritySheetRequest& request)>;
// Replaces the sheet for this process (tests); an empty runner restores the real sheet.
void SetSecuritySheetRunner(SecuritySheetRunner runner);

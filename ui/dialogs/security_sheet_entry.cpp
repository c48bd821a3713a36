/*
 * Opens the privacy sheet modally on a copy of the profile and copies the result back only on OK;
 * while a non-empty runner is set through SetSecuritySheetRunner, that runner answers instead.
 */
#include "ui/dialogs/security_sheet_entry.h"

#include "ui/dialogs/privacy_sheet.h"

namespace {

SecuritySheetRunner& Runner() {
    static SecuritySheetRunner runner;
    return runner;
}

}  // namespace

bool RunSecuritySheet(QWidget* parent, CNICProfile& profile, const SecuritySheetRequest& request) {
    if (Runner())
        return Runner()(parent, profile, request);
    CPrivacySheet sheet(parent, request.title, profile, request.wpaCapable);
    if (!sheet.Run())
        return false;
    profile = sheet.Profile();
    return true;
}

void SetSecuritySheetRunner(SecuritySheetRunner runner) {
    Runner() = std::move(runner);
}

#include "ui/dialogs/security_sheet_entry.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

namespace {

SecuritySheetRunner& Runner() {
    static SecuritySheetRunner runner;
    return runner;
}

// Until the two-page sheet exists: a confirmation that keeps the profile's security as it is.
bool RunBasicSheet(QWidget* parent, CNICProfile& profile, const SecuritySheetRequest& request) {
    QDialog dialog(parent);
    dialog.setWindowTitle(request.title);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QObject::tr("The profile's security settings stay as they are.")));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    CNICProfile copy = profile;
    if (dialog.exec() != QDialog::Accepted)
        return false;
    profile = copy;
    return true;
}

}  // namespace

bool RunSecuritySheet(QWidget* parent, CNICProfile& profile, const SecuritySheetRequest& request) {
    if (Runner())
        return Runner()(parent, profile, request);
    return RunBasicSheet(parent, profile, request);
}

void SetSecuritySheetRunner(SecuritySheetRunner runner) {
    Runner() = std::move(runner);
}

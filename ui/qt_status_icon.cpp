/*
 * Puts the tray icon onto Qt's QSystemTrayIcon. Add and Modify both apply an icon record, changing
 * the icon and tip only when they differ and showing a balloon when one is asked for; Add also
 * shows the icon and Delete hides it. Qt's activation reasons reach the action sink as the
 * matching Windows mouse messages, which the sheet reads as tray notifications.
 */
#include "ui/qt_status_icon.h"

#include "ui/resource_ids.h"

QtStatusIcon::QtStatusIcon() : icon_(std::make_unique<QSystemTrayIcon>()) {
    connect(icon_.get(), &QSystemTrayIcon::activated, this, &QtStatusIcon::OnActivated);
}

QtStatusIcon::~QtStatusIcon() = default;

void QtStatusIcon::Apply(const TrayIconRecord& record) {
    // cacheKey compares the icons cheaply, so an unchanged icon is not set again.
    if (icon_->icon().cacheKey() != record.icon.cacheKey())
        icon_->setIcon(record.icon);
    if (icon_->toolTip() != record.tip)
        icon_->setToolTip(record.tip);
    // A balloon needs both its flag and a text; an empty text shows nothing.
    if (record.bBalloon && !record.balloonText.isEmpty())
        icon_->showMessage(record.balloonTitle, record.balloonText, record.icon,
                           static_cast<int>(record.balloonTimeout));
}

bool QtStatusIcon::Add(const TrayIconRecord& record) {
    Apply(record);
    icon_->show();
    return true;
}

bool QtStatusIcon::Modify(const TrayIconRecord& record) {
    Apply(record);
    return true;
}

bool QtStatusIcon::Delete() {
    icon_->hide();
    return true;
}

bool QtStatusIcon::SetVersion(UINT) {
    // Qt reports clicks the same way whatever the protocol version.
    return true;
}

void QtStatusIcon::SetSinks(ActionSink action, HostRestartSink hostRestart) {
    action_ = std::move(action);
    hostRestart_ = std::move(hostRestart);
}

void QtStatusIcon::OnActivated(QSystemTrayIcon::ActivationReason reason) {
    // Without an action sink, activations are dropped.
    if (!action_)
        return;
    switch (reason) {
        // Trigger becomes left button down, which the sheet answers by restoring a window that is
        // already showing.
        case QSystemTrayIcon::Trigger:
            action_(WM_LBUTTONDOWN);
            break;
        case QSystemTrayIcon::DoubleClick:
            action_(WM_LBUTTONDBLCLK);
            break;
        case QSystemTrayIcon::Context:
            action_(WM_CONTEXTMENU);
            break;
        case QSystemTrayIcon::MiddleClick:
            action_(WM_MBUTTONDOWN);
            break;
        case QSystemTrayIcon::Unknown:
            break;
    }
}

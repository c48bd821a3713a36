// The status icon backend on QSystemTrayIcon. Qt embeds the icon in the desktop's tray host
// (XEmbed or the StatusNotifier service) and embeds it again by itself when a new host appears
// while the icon is shown, so a tray host restart needs nothing from the tray icon object here.
#pragma once

#include <memory>

#include <QObject>
#include <QSystemTrayIcon>

#include "ui/status_icon_backend.h"

class QtStatusIcon final : public QObject, public StatusIconBackend {
    Q_OBJECT
  public:
    QtStatusIcon();
    ~QtStatusIcon() override;

    bool Add(const TrayIconRecord& record) override;
    bool Modify(const TrayIconRecord& record) override;
    bool Delete() override;
    bool SetVersion(UINT version) override;
    void SetSinks(ActionSink action, HostRestartSink hostRestart) override;

    QSystemTrayIcon& Icon() { return *icon_; }

  private:
    void OnActivated(QSystemTrayIcon::ActivationReason reason);
    void Apply(const TrayIconRecord& record);

    std::unique_ptr<QSystemTrayIcon> icon_;
    ActionSink action_;
    HostRestartSink hostRestart_;
};

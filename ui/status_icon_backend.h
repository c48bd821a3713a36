// The desktop's notification area as the tray icon sees it: add, modify and delete one icon, and
// the clicks on it. The program uses the Qt status icon (qt_status_icon.h); tests use a recording
// fake that can also stand for a tray host that goes away and comes back.
#pragma once

#include <functional>

#include <QIcon>
#include <QString>

#include "platform/win_types.h"

// What the icon shows; the balloon fields count only while bBalloon is set.
struct TrayIconRecord {
    QIcon icon;
    QString tip;
    bool bBalloon = false;
    QString balloonTitle;
    QString balloonText;
    UINT balloonTimeout = 0;
    DWORD balloonFlags = 0;
};

class StatusIconBackend {
  public:
    // Receives the mouse/keyboard message (WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_CONTEXTMENU, ...)
    // of a user action on the icon.
    using ActionSink = std::function<void(UINT message)>;
    // Called when the desktop's tray host has been (re)started, as the shell's "TaskbarCreated".
    using HostRestartSink = std::function<void()>;

    virtual ~StatusIconBackend() = default;
    virtual bool Add(const TrayIconRecord& record) = 0;
    virtual bool Modify(const TrayIconRecord& record) = 0;
    virtual bool Delete() = 0;
    // The notification protocol version: 3 (Windows 2000 behaviour) or 0; false when refused.
    virtual bool SetVersion(UINT version) = 0;
    virtual void SetSinks(ActionSink action, HostRestartSink hostRestart) = 0;
};

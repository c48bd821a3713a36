// CLumoTrayIcon: the program's notification-area icon. One icon with a tool-tip, an optional
// balloon and optional cycling through a list of icons; the user's clicks are sent to the owner
// window as the owner's message. It adds itself again when the desktop's tray host restarts (only
// while it is meant to be visible) and removes itself when it is destroyed.
#pragma once

#include <memory>
#include <vector>

#include <QIcon>
#include <QString>

#include "platform/message_loop.h"
#include "ui/status_icon_backend.h"

class QWidget;

class CLumoTrayIcon {
  public:
    // The tip field holds 128 characters with its terminator, the balloon fields 64 and 256.
    static constexpr int kTipChars = 128;
    static constexpr int kBalloonTitleChars = 64;
    static constexpr int kBalloonTextChars = 256;
    static constexpr int kBehaviourWin2K = 0;
    static constexpr int kBehaviourWin9x = 1;

    explicit CLumoTrayIcon(std::unique_ptr<StatusIconBackend> backend);
    ~CLumoTrayIcon();
    CLumoTrayIcon(const CLumoTrayIcon&) = delete;
    CLumoTrayIcon& operator=(const CLumoTrayIcon&) = delete;

    // Remembers the owner (the window that is shown on a double click when nothing is forwarded),
    // the window the clicks go to and the message they go as (0: none), and adds the icon. FALSE
    // when the owner window does not exist.
    BOOL Create(QWidget* owner, HWND ownerWnd, UINT forwardMessage);
    // Adds (true) or deletes (false) the icon when the state changes.
    void Show(bool visible);
    BOOL IsVisible() const { return m_bVisible; }

    // The icon of a resource id (icons 128..135), or an icon given as it is. Setting the icon
    // already shown does nothing; another icon stops the cycle.
    BOOL SetIcon(int resourceId);
    BOOL SetIcon(const QIcon& icon);
    // Cycles through icons every periodMs on the GUI thread's message loop; FALSE for an empty
    // list or without a loop.
    BOOL SetCycleIcons(const std::vector<QIcon>& icons, UINT periodMs);
    void StopCycle();
    BOOL IsCycling() const { return m_bCycling; }

    void SetToolTip(const QString& text);
    void EnableTips(bool enable);
    // 0: Windows 2000 behaviour (version 3), 1: Windows 9x behaviour (version 0). A refused request
    // falls back to 1.
    void SetVersion(int behaviour);
    int GetBehaviour() const { return m_nBehaviour; }

    void ShowBalloon(const QString& title, const QString& text, UINT timeoutMs, DWORD flags);
    void HideBalloon();

    // The icon id (the owner window's handle value) and what the icon shows now.
    WPARAM GetIconId() const { return m_nIconId; }
    const TrayIconRecord& GetRecord() const { return m_Record; }
    const QString& GetToolTipText() const { return m_strToolTip; }

    // The icon of a resource id, loaded once, so the same id always gives the same icon.
    static QIcon LoadIcon(int resourceId);

  private:
    BOOL Add();
    BOOL Modify();
    BOOL Delete();
    void OnAction(UINT message);
    void OnHostRestarted();
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
    void ApplyToolTip();

    std::unique_ptr<StatusIconBackend> m_pBackend;
    TrayIconRecord m_Record;
    MessageWindow m_Wnd;  // receives the cycle timer
    QWidget* m_pOwner = nullptr;
    HWND m_hOwnerWnd = 0;
    UINT m_nForwardMessage = 0;
    WPARAM m_nIconId = 0;
    bool m_bVisible = true;
    bool m_bAdded = false;
    bool m_bTipsEnabled = true;
    int m_nBehaviour = kBehaviourWin2K;
    QString m_strToolTip;
    std::vector<QIcon> m_aCycleIcons;
    int m_nCycleIndex = -1;
    bool m_bCycling = false;
};

// CPrivacySheet: the modal two-page security sheet (Security, Certification) over a copy of a
// profile. The caller takes the copy back only when the sheet ends with OK. A 500 ms window timer
// keeps the sheet in step with the main window: shown over it while it shows, hidden while it is
// hidden. The sheet knows whether OK is being pressed, so the pages' leaving checks speak (and run
// the other page's check) only then.
#pragma once

#include <functional>

#include <QDialog>
#include <QPointer>

#include "config/nic_profile.h"
#include "platform/message_window.h"

class CSecurityPage;
class CWPACertPage;
class QPushButton;
class QTabWidget;

class CPrivacySheet : public QDialog {
    Q_OBJECT
  public:
    static constexpr UINT_PTR kFollowTimerId = 25;
    static constexpr UINT kFollowPeriodMs = 500;
    static constexpr int kPageSecurity = 0;
    static constexpr int kPageCertification = 1;

    // parent: the window that opens the sheet; its top-level window is the main window the sheet
    // follows (none: the sheet shows on its own). title empty: "Privacy Configuration".
    CPrivacySheet(QWidget* parent, const QString& title, const CNICProfile& profile,
                  bool wpaCapable);
    ~CPrivacySheet() override;

    // Shows the sheet modally over the main window; true when it ended with OK.
    bool Run();

    // The main window the timer follows and how it is disabled and enabled again (default: the
    // parent's top-level window; the main sheet's tabs when it is the program's sheet).
    void SetMainWindow(QWidget* mainWindow, std::function<void(bool)> enableMain);

    CNICProfile& Profile() { return m_Profile; }
    const CNICProfile& Profile() const { return m_Profile; }
    bool IsWPACapable() const { return m_bWPACapable; }
    bool IsInfrastructure() const { return m_Profile.m_nNetworkMode == kNetworkModeInfrastructure; }
    bool IsOKPressed() const { return m_bOKPressed; }

    CSecurityPage& GetSecurityPage() { return *m_pSecurityPage; }
    CWPACertPage& GetCertPage() { return *m_pCertPage; }
    QTabWidget& GetTabs() { return *m_pTabs; }
    QPushButton& GetOKButton() { return *m_pOK; }
    bool IsFollowTimerArmed() const { return m_bTimerArmed; }

    // One tick of the 500 ms timer.
    void OnFollowTimer();

  public slots:
    void accept() override;
    void done(int result) override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void OnCurrentChanged(int index);
    void ShowOverMain();
    void EnableMain(bool enable);
    // The page at index as the leaving checks see it.
    bool LeavePage(int index);
    void ActivatePage(int index);

    CNICProfile m_Profile;
    bool m_bWPACapable;
    bool m_bOKPressed = false;
    bool m_bSwitching = false;
    int m_nCurrentPage = kPageSecurity;
    QTabWidget* m_pTabs = nullptr;
    CSecurityPage* m_pSecurityPage = nullptr;
    CWPACertPage* m_pCertPage = nullptr;
    QPushButton* m_pOK = nullptr;
    QPushButton* m_pCancel = nullptr;
    QPointer<QWidget> m_pMainWindow;
    std::function<void(bool)> m_fnEnableMain;
    bool m_bMainDisabled = false;
    MessageWindow m_Wnd;
    bool m_bTimerArmed = false;
};

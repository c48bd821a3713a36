// CPageConfig: the Configuration page. Its upper half edits a working copy of a profile and stores,
// deletes or applies it through the current adapter's profile store; its lower half shows the
// adapter's live status (state line, channel, rate, throughput, quality, signal, and a history of
// signal and traffic), refreshed by the events the sheet fans out. The Advanced dialog and the
// security sheet edit the same working profile.
#pragma once

#include <memory>
#include <string>

#include <QWidget>

#include "config/nic_profile.h"
#include "platform/message_window.h"
#include "ui/pages/network_type_switch.h"

class CDlgAdvanced;
class CStatusHistoryGraph;
class SheetHost;

namespace Ui {
class CPageConfig;
}

class CPageConfig : public QWidget {
    Q_OBJECT
  public:
    // Window timers of the page.
    static constexpr UINT_PTR kStartupApplyTimerId = 375;  // re-apply once WZC lets go (XP)
    static constexpr UINT kStartupApplyPeriod = 5500;
    static constexpr UINT_PTR kReconnectTimerId = 12;  // re-apply after a WPA link was lost
    static constexpr UINT kReconnectPeriod = 70000;

    // Builds the controls; it asks the host nothing until its first refresh.
    CPageConfig(SheetHost& host, QWidget* parent = nullptr);
    ~CPageConfig() override;

    // Entry points of the adapter events (the sheet calls them).
    void RefreshStaticProperties();
    void RefreshStatus();
    void RefreshThroughput();
    void UpdateBusyState();
    void ReloadProfileList();
    // The stored default profile with fragmentation, RTS and Nitro switched off: the start of a
    // profile for a network no stored profile knows.
    void FillDefaultProfile(CNICProfile& profile) const;

    // User actions (the buttons call them).
    void OnProfileSelected();
    void OnSave();
    void OnDelete();
    void OnApply();
    void OnRescan();
    void OnDefault();
    void OnAdvance();
    void OnConfig();
    void OnSecurityClicked();
    void OnNetworkTypeChanged();

    CDlgAdvanced* GetAdvancedDialog() const { return m_pDlgAdvanced.get(); }
    CStatusHistoryGraph* GetHistoryGraph() const;
    CNICProfile& GetWorkingProfile() { return m_Profile; }
    const NetworkTypeSwitch& GetNetworkTypeSwitch() const { return m_Switch; }
    bool IsTimerRunning(UINT_PTR id) const;
    // The page's timer window (tests deliver ticks to it through the message loop).
    HWND GetTimerWindow() const { return m_Wnd.GetSafeHwnd(); }

  private:
    // The controls into the working profile, before every action that stores or passes it on.
    // False (after a message, with the focus on the field) when a field is not valid.
    bool TakeControls();
    // The working profile into the controls.
    void ShowProfile();
    void UpdateConfigButton();
    // Stores the working profile over its stored entry (or as a new first one); false after a
    // message when the store refused it.
    bool StoreWorkingProfile();
    // Security off but the WEP part still holds keys (not for shared-key authentication): clear it.
    void ResetActivePrivacy();
    // Opens the security sheet on the working profile.
    void RunSecurity(bool openedByCheckBox);
    // Stores and applies the selected profile again (after the adapter came back, or WZC let go).
    void ReapplySelectedProfile();
    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    void OnTimer(UINT_PTR id);
    void StartTimer(UINT_PTR id, UINT period);
    void StopTimer(UINT_PTR id);

    std::unique_ptr<Ui::CPageConfig> m_pUi;
    SheetHost& m_Host;
    CNICProfile m_Profile;
    std::unique_ptr<CDlgAdvanced> m_pDlgAdvanced;
    MessageWindow m_Wnd;
    bool m_bProfileListLoaded = false;
    // The working profile was started from the store's default since the list was last loaded.
    bool m_bWorkingFromDefault = false;
    bool m_bWPACapable = false;
    // The first static refresh (the program's start) applies nothing; later ones (the adapter came
    // back) re-apply the selected profile. The page lives once per program, so these are its own.
    bool m_bFirstStaticRefresh = true;
    bool m_bBusyPeriodSeen = false;
    bool m_bConnectionWasUp = false;
    bool m_bStartupTimerRunning = false;
    bool m_bReconnectTimerRunning = false;
    NetworkTypeSwitch m_Switch;
    std::string m_strHistoryAdapter;  // the adapter the history graph follows
};

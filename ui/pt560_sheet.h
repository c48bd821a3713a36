// CPT560Sheet: the main window. Three pages in tabs (Configuration, Site Survey, About), the
// adapter list, the tray icon and its menu. It is the one receiver of the adapters' notifications
// and fans them out to the pages, keeps the tray icon in step with the current adapter's signal,
// and never closes from its caption: it hides, and the program lives on in the tray.
#pragma once

#include <memory>

#include <QMenu>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWidget>

#include "adapter/nic_list.h"
#include "core/core_startup.h"
#include "platform/message_loop.h"
#include "ui/pages/page_about.h"
#include "ui/pages/page_config.h"
#include "ui/pages/page_site_survey.h"
#include "ui/sheet_host.h"
#include "ui/status_icon_backend.h"

class CLumoTrayIcon;
class StatusIconBackend;

class CPT560Sheet : public QWidget, public SheetHost {
    Q_OBJECT
  public:
    static constexpr int kPageConfig = 0;
    static constexpr int kPageSiteSurvey = 1;
    static constexpr int kPageAbout = 2;

    // core: the opened core whose adapter list the sheet starts and reads; backend: the
    // notification area the tray icon lives in (the Qt status icon when null).
    explicit CPT560Sheet(CoreStartup& core, std::unique_ptr<StatusIconBackend> backend = nullptr);
    ~CPT560Sheet() override;

    // Creates the pages' windows, the tray icon and its menu, and starts the adapter list on the
    // calling thread's message loop; the sheet stays hidden. False on failure.
    bool Create();

    // SheetHost.
    CNIC* GetCurrentAdapter() override;
    AdapterSnapshot GetCurrentSnapshot() override;
    void EnableSheet(bool enable) override;
    bool IsSheetEnabled() const override;
    QWidget* GetDialogParent() override { return this; }
    void ActivatePage(int index) override;
    void FillDefaultProfile(CNICProfile& profile) override;
    void ReloadConfigurationProfiles() override;

    // The two messages that cross into the sheet; both return 0.
    LRESULT OnAdapterNotify(WPARAM wParam, LPARAM lParam);
    LRESULT OnTrayIconNotify(WPARAM wParam, LPARAM lParam);
    // The menu's Exit: hides the sheet and ends the event loop with status 0.
    void OnAppExit();

    HWND GetSafeHwnd() const { return m_Wnd.GetSafeHwnd(); }
    CNICList& GetNICList() { return m_Core.List(); }
    CLumoTrayIcon& GetTrayIcon() { return *m_pTrayIcon; }
    QMenu& GetTrayMenu() { return m_Menu; }
    QTabWidget& GetTabs() { return m_Tabs; }
    CPageConfig& GetPageConfig() { return m_PageConfig; }
    CPageSiteSurvey& GetPageSiteSurvey() { return m_PageSiteSurvey; }
    CPageAbout& GetPageAbout() { return m_PageAbout; }
    // The tray icon the sheet last chose (resource id).
    int GetTrayIconId() const { return m_nTrayIconId; }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
    void UpdateTrayIcon();
    void OnAdapterGone();
    void ShowContextMenu();
    void RestoreAndActivate();

    // Children of the sheet held as members: each leaves its parent when it is destroyed, before
    // the sheet's own clean-up of children, and the pages outlive the adapter list.
    QVBoxLayout m_Layout;
    QTabWidget m_Tabs;
    CPageConfig m_PageConfig;
    CPageSiteSurvey m_PageSiteSurvey;
    CPageAbout m_PageAbout;
    CoreStartup& m_Core;
    MessageWindow m_Wnd;
    QMenu m_Menu;
    std::unique_ptr<CLumoTrayIcon> m_pTrayIcon;
    int m_nTrayIconId = 0;
};

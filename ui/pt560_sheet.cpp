/*
 * Builds the main window around a tab widget of three pages and a hidden message window that
 * receives the adapter list's and tray icon's messages. Create runs after construction: it makes
 * the message window, tray icon and Exit menu, and starts the adapter list last, once the pages,
 * icon and menu are ready. WindowProc routes each message: adapter events fan out to page
 * refreshes and tray icon updates, and tray clicks restore the window or pop up the menu. Closing
 * from the caption only hides the window; Exit ends the event loop.
 */
#include "ui/pt560_sheet.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QScreen>

#include "adapter/nic.h"
#include "adapter/nic_events.h"
#include "platform/trace.h"
#include "ui/dialogs/dlg_advanced.h"
#include "ui/lumo_tray_icon.h"
#include "ui/qt_status_icon.h"
#include "ui/resource_ids.h"
#include "ui/string_table.h"
#include "ui/tray_icon_choice.h"

namespace {

// The File popup of menu 128 once "&New" and its separator are removed: only Exit is left.
constexpr char kExitText[] = "E&xit";
// Passed to the list's SetProfilePolicy before StartList runs.
constexpr int kProfilePolicyAtStart = 0;

// Turns a tray callback's message into a trace line; right button down and the context-menu
// message share one text, and any unlisted message reads as "Other mouse message".
const char* TrayMessageName(UINT message) {
    switch (message) {
        case WM_LBUTTONDOWN:
            return "Mouse left button down\n";
        case WM_LBUTTONUP:
            return "Mouse left button up\n";
        case WM_LBUTTONDBLCLK:
            return "Mouse double click\n";
        case WM_RBUTTONDOWN:
        case WM_CONTEXTMENU:
            return "Mouse right button down or Context Menu\n";
        case WM_RBUTTONUP:
            return "Mouse right button up\n";
        case WM_MOUSEMOVE:
            return "Mouse move\n";
        case NIN_SELECT:
            return "Selected\n";
        case NIN_KEYSELECT:
            return "Key Selected\n";
        default:
            return "Other mouse message\n";
    }
}

}  // namespace

// The pages are built with the sheet as their SheetHost, and m_Wnd's callback sends every message
// it gets to WindowProc.
CPT560Sheet::CPT560Sheet(CoreStartup& core, std::unique_ptr<StatusIconBackend> backend)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_Layout(this),
      m_Tabs(this),
      m_PageConfig(*this),
      m_PageSiteSurvey(*this),
      m_PageAbout(*this),
      m_Core(core),
      m_Wnd([this](UINT msg, WPARAM wParam, LPARAM lParam) {
          return WindowProc(msg, wParam, lParam);
      }) {
    // A null backend falls back to the Qt system tray; a caller may supply its own notification
    // area instead.
    if (!backend)
        backend = std::make_unique<QtStatusIcon>();
    m_pTrayIcon = std::make_unique<CLumoTrayIcon>(std::move(backend));

    // SetFixedSize makes the window take its layout's size hint and forbids resizing.
    m_Layout.setSizeConstraint(QLayout::SetFixedSize);
    m_Tabs.setObjectName(QStringLiteral("sheetTabs"));
    m_Tabs.setAccessibleName(QStringLiteral("Pages"));
    m_Layout.addWidget(&m_Tabs);
    // The tab order must match kPageConfig, kPageSiteSurvey and kPageAbout (0, 1, 2), because
    // ActivatePage and its callers pass those indexes.
    m_Tabs.addTab(&m_PageConfig, QStringLiteral("Configuration"));
    m_Tabs.addTab(&m_PageSiteSurvey, QStringLiteral("Site Survey"));
    m_Tabs.addTab(&m_PageAbout, QStringLiteral("About"));
}

CPT560Sheet::~CPT560Sheet() = default;

bool CPT560Sheet::Create() {
    // The message window is made once; a repeated Create reuses the existing one.
    if (!m_Wnd.Exists() && !m_Wnd.Create())
        return false;
    // Every page exists from the start; the Configuration page ends active.
    for (int page = m_Tabs.count() - 1; page >= 0; --page)
        m_Tabs.setCurrentIndex(page);
    setWindowTitle(LoadString(IDS_APP_TITLE));
    setWindowIcon(CLumoTrayIcon::LoadIcon(IDI_APP));

    // The icon stays hidden while it is created and given its image and tip, and is shown only
    // once both are set.
    m_pTrayIcon->Show(false);
    // Tray clicks arrive on the message window as WM_TRAY_NOTIFY, which WindowProc passes to
    // OnTrayIconNotify.
    if (!m_pTrayIcon->Create(this, m_Wnd.GetSafeHwnd(), WM_TRAY_NOTIFY))
        return false;
    m_pTrayIcon->SetIcon(IDI_APP);
    // Recorded so GetTrayIconId reports the icon shown; UpdateTrayIcon later replaces it with the
    // one for the adapter's state.
    m_nTrayIconId = IDI_APP;
    m_pTrayIcon->SetToolTip(LoadString(IDS_APP_TITLE));
    m_pTrayIcon->Show(true);

    // The menu is cleared first so that a second Create does not add a second Exit.
    m_Menu.clear();
    QAction* exitAction = m_Menu.addAction(QString::fromLatin1(kExitText));
    connect(exitAction, &QAction::triggered, this, &CPT560Sheet::OnAppExit);

    // The status block reads "not connected" until the first adapter reports.
    m_PageConfig.RefreshStatus();
    // The core registered the card the program leaves alone (string 19) when it opened.
    static_assert(LoadStringView(IDS_UNMANAGED_HARDWARE_ID) == kNICUnmanagedMatchingId);
    // StartList comes after the pages, tray icon and menu exist, because the list's notifications
    // reach them through m_Wnd.
    m_Core.List().SetProfilePolicy(kProfilePolicyAtStart);
    std::string error;
    // A start failure is traced and fails Create; the error text goes only to the trace.
    if (!m_Core.StartList(m_Wnd.GetSafeHwnd(), &error)) {
        Trace("error: %s\n", error.c_str());
        return false;
    }

    // The window is sized to its layout and centred on its screen's available area before hiding,
    // so the first restore from the tray shows it centred.
    adjustSize();
    if (const QScreen* area = screen())
        move(area->availableGeometry().center() - rect().center());
    hide();
    return true;
}

// Both accessors read the list's current adapter afresh on each call, so they follow the list when
// its current adapter changes.
CNIC* CPT560Sheet::GetCurrentAdapter() {
    return m_Core.List().GetCurrent();
}

// Taken without the radio state; the callers in this document use it for WPA capability, the
// wireless-control flag and the tray icon.
AdapterSnapshot CPT560Sheet::GetCurrentSnapshot() {
    return TakeAdapterSnapshot(*m_Core.List().GetCurrent(), SnapshotRadio::kSkip);
}

// The tabs' enabled state stands for the whole sheet; IsSheetEnabled reads the same flag, and
// OnAdapterGone treats a disabled sheet as one with the Advanced dialog up.
void CPT560Sheet::EnableSheet(bool enable) {
    m_Tabs.setEnabled(enable);
}

bool CPT560Sheet::IsSheetEnabled() const {
    return m_Tabs.isEnabled();
}

// index is one of the kPage constants; Site Survey's Join uses kPageConfig to show the profile it
// applied.
void CPT560Sheet::ActivatePage(int index) {
    m_Tabs.setCurrentIndex(index);
}

// Both forward to the Configuration page, which holds the default profile settings and the profile
// list, so other pages reach them through SheetHost.
void CPT560Sheet::FillDefaultProfile(CNICProfile& profile) {
    m_PageConfig.FillDefaultProfile(profile);
}

void CPT560Sheet::ReloadConfigurationProfiles() {
    m_PageConfig.ReloadProfileList();
}

// Messages other than the adapter and tray notifications are answered 0 and go no further.
LRESULT CPT560Sheet::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_NIC_NOTIFY:
            return OnAdapterNotify(wParam, lParam);
        case WM_TRAY_NOTIFY:
            return OnTrayIconNotify(wParam, lParam);
        default:
            return 0;
    }
}

// wParam must carry kNICNotifyParam and lParam names the event; an unknown parameter or event is
// traced and ignored. Each event refreshes only the pages that show what changed, e.g. a new scan
// list only refills Site Survey.
LRESULT CPT560Sheet::OnAdapterNotify(WPARAM wParam, LPARAM lParam) {
    if (wParam != kNICNotifyParam) {
        Trace("warning: unknown message. Is it from CNIC?\n");
        return 0;
    }
    switch (static_cast<DWORD>(lParam)) {
        case kNICEventStatic:
            Trace("NIC static properties Changed.\n");
            m_PageConfig.RefreshStaticProperties();
            m_PageAbout.Refresh();
            break;
        case kNICEventDynamic:
            // The tray icon is updated before the status is redrawn, and an adapter found inactive
            // also hides the sheet.
            UpdateTrayIcon();
            m_PageConfig.RefreshStatus();
            break;
        case kNICEventThroughput:
            m_PageConfig.RefreshThroughput();
            break;
        case kNICEventBSSList:
            m_PageSiteSurvey.RefillList();
            break;
        case kNICEventWZCControl:
            // A change of wireless control re-enables or disables the controls on both pages that
            // depend on it.
            m_PageConfig.UpdateBusyState();
            m_PageSiteSurvey.UpdateBusyState();
            break;
        case kNICEventProfileMarks:
            m_PageConfig.ReloadProfileList();
            break;
        // IP-setting and adapter-list events need no page refresh here.
        case kNICEventIPSetting:
        case kNICEventAdapterList:
            break;
        default:
            Trace("warning: unknown message. Is it from CNIC?\n");
            break;
    }
    return 0;
}

void CPT560Sheet::UpdateTrayIcon() {
    // The icon is chosen from a fresh snapshot each time, so it follows the current adapter's
    // signal.
    const AdapterSnapshot adapter = GetCurrentSnapshot();
    m_nTrayIconId = TrayIconFor(adapter);
    m_pTrayIcon->SetIcon(m_nTrayIconId);
    if (!adapter.active)
        OnAdapterGone();
}

// If a sub-dialog had disabled the sheet, the Advanced dialog is rejected when visible and the
// sheet is re-enabled, so it is usable when next restored; the sheet then hides in any case.
void CPT560Sheet::OnAdapterGone() {
    if (!IsSheetEnabled()) {
        Trace("Sheet is disabled, Hide Sub dialog.\n");
        CDlgAdvanced* advanced = m_PageConfig.GetAdvancedDialog();
        if (advanced != nullptr && advanced->isVisible())
            advanced->reject();
        else
            Trace("warning: why I'm not enable\n");
        EnableSheet(true);
    }
    hide();
}

// lParam carries the mouse or notify message; wParam is only traced. A single click brings the
// window forward only when it is already showing, a double click opens it only while the current
// adapter is active, and a right click or context key opens the menu.
LRESULT CPT560Sheet::OnTrayIconNotify(WPARAM wParam, LPARAM lParam) {
    Trace("OnTrayIconNotify:%x\n", static_cast<unsigned>(wParam));
    const UINT message = static_cast<UINT>(lParam);
    Trace("%s", TrayMessageName(message));
    switch (message) {
        case WM_LBUTTONDOWN:
            if (isVisible())
                RestoreAndActivate();
            break;
        case WM_LBUTTONDBLCLK:
            if (GetCurrentAdapter()->IsActive())
                RestoreAndActivate();
            break;
        case WM_RBUTTONDOWN:
        case WM_CONTEXTMENU:
            ShowContextMenu();
            break;
        default:
            break;
    }
    return 0;
}

// showNormal undoes minimising as well as hiding; raise and activateWindow then bring the window
// in front of the others.
void CPT560Sheet::RestoreAndActivate() {
    showNormal();
    raise();
    activateWindow();
}

// The menu pops up at the cursor; an empty menu, as before Create, shows nothing.
void CPT560Sheet::ShowContextMenu() {
    if (m_Menu.isEmpty())
        return;
    activateWindow();
    m_Menu.popup(QCursor::pos());
}

// exit(0) makes the running event loop return with status 0 once control gets back to it.
void CPT560Sheet::OnAppExit() {
    hide();
    QCoreApplication::exit(0);
}

void CPT560Sheet::closeEvent(QCloseEvent* event) {
    // The caption's close box sends the program to the tray; only Exit ends it.
    event->ignore();
    hide();
}

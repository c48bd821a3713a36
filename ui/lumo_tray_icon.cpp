/*
 * Keeps one notification-area icon in step with a TrayIconRecord that every setter edits and hands
 * to the backend. Add, Modify and Delete are the only calls that push the record to the backend.
 * While the icon is absent, m_bAdded turns Modify into a no-op, so edits made then go out with the
 * next Add. A message window's timer drives icon cycling through WindowProc. The backend's sinks
 * route clicks to OnAction and a restarted tray host to OnHostRestarted.
 */
#include "ui/lumo_tray_icon.h"

#include <map>

#include <QWidget>

#include "platform/trace.h"
#include "ui/resource_ids.h"

CLumoTrayIcon::CLumoTrayIcon(std::unique_ptr<StatusIconBackend> backend)
    : m_pBackend(std::move(backend)), m_Wnd([this](UINT msg, WPARAM wParam, LPARAM lParam) {
          return WindowProc(msg, wParam, lParam);
      }) {
    m_pBackend->SetSinks([this](UINT message) { OnAction(message); },
                         [this] { OnHostRestarted(); });
}

// The window is destroyed first so no cycle tick arrives during teardown. The sinks are cleared
// last so the backend cannot call back into this destroyed object.
CLumoTrayIcon::~CLumoTrayIcon() {
    m_Wnd.Destroy();
    Delete();
    m_pBackend->SetSinks(nullptr, nullptr);
}

QIcon CLumoTrayIcon::LoadIcon(int resourceId) {
    // The icons are compiled into the ui library; a static library's resources are registered
    // when first asked for.
    static const bool registered = [] {
        Q_INIT_RESOURCE(netpanel);
        return true;
    }();
    (void)registered;
    // Icons are cached by id and never evicted, so repeated calls return the same QIcon and
    // SetIcon's cache-key comparison treats them as unchanged.
    static std::map<int, QIcon> cache;
    auto it = cache.find(resourceId);
    if (it == cache.end())
        it = cache.emplace(resourceId, QIcon(QStringLiteral(":/icons/%1.svg").arg(resourceId)))
                 .first;
    return it->second;
}

BOOL CLumoTrayIcon::Create(QWidget* owner, HWND ownerWnd, UINT forwardMessage) {
    // The forward message is stored even when Create fails.
    m_nForwardMessage = forwardMessage;
    if (owner == nullptr || !IsWindow(ownerWnd))
        return FALSE;
    m_pOwner = owner;
    m_hOwnerWnd = ownerWnd;
    // The icon id is the owner window's handle value and goes out as wParam with every forwarded
    // click.
    m_nIconId = static_cast<WPARAM>(ownerWnd);
    if (!m_Wnd.Exists())
        m_Wnd.Create(nullptr, ownerWnd);
    // An icon hidden with Show(false) beforehand is not added until it is shown.
    return m_bVisible ? Add() : TRUE;
}

void CLumoTrayIcon::Show(bool visible) {
    if (visible == m_bVisible)
        return;
    m_bVisible = visible;
    if (visible)
        Add();
    else
        Delete();
}

BOOL CLumoTrayIcon::SetIcon(int resourceId) {
    return SetIcon(LoadIcon(resourceId));
}

BOOL CLumoTrayIcon::SetIcon(const QIcon& icon) {
    // Equal cache keys mean the same icon, so setting it again neither stops a running cycle nor
    // calls the backend.
    if (icon.cacheKey() == m_Record.icon.cacheKey())
        return TRUE;
    StopCycle();
    m_Record.icon = icon;
    return Modify();
}

BOOL CLumoTrayIcon::SetCycleIcons(const std::vector<QIcon>& icons, UINT periodMs) {
    if (icons.empty()) {
        Trace("SetCycleIcon Fail\n");
        return FALSE;
    }
    // A single icon is shown without cycling. Clearing the list makes a timer that is still
    // running stop itself at its next tick in WindowProc.
    if (icons.size() == 1) {
        m_aCycleIcons.clear();
        return SetIcon(icons.front());
    }
    if (!m_Wnd.Exists() && !m_Wnd.Create()) {
        Trace("SetCycleIcon Fail\n");
        return FALSE;
    }
    m_aCycleIcons = icons;
    // Starting at -1 makes the first tick show icon 0: with three icons, the ticks show 0, 1, 2, 0
    // and so on.
    m_nCycleIndex = -1;
    m_bCycling = m_Wnd.SetTimer(kTrayCycleTimerId, periodMs) != FALSE;
    return m_bCycling ? TRUE : FALSE;
}

void CLumoTrayIcon::StopCycle() {
    if (m_bCycling)
        m_Wnd.KillTimer(kTrayCycleTimerId);
    m_bCycling = false;
}

LRESULT CLumoTrayIcon::WindowProc(UINT msg, WPARAM wParam, LPARAM) {
    if (msg != WM_TIMER || wParam != kTrayCycleTimerId)
        return 0;
    if (m_aCycleIcons.empty()) {
        StopCycle();
        return 0;
    }
    m_nCycleIndex = (m_nCycleIndex + 1) % static_cast<int>(m_aCycleIcons.size());
    // The cycle only swaps the image: the tip and any balloon stay as they are.
    m_Record.icon = m_aCycleIcons[static_cast<size_t>(m_nCycleIndex)];
    // The balloon flag is cleared for this call only, so a tick never resends balloon fields.
    const bool balloon = m_Record.bBalloon;
    m_Record.bBalloon = false;
    Modify();
    m_Record.bBalloon = balloon;
    return 0;
}

void CLumoTrayIcon::SetToolTip(const QString& text) {
    m_strToolTip = text;
    ApplyToolTip();
}

void CLumoTrayIcon::EnableTips(bool enable) {
    m_bTipsEnabled = enable;
    ApplyToolTip();
}

void CLumoTrayIcon::ApplyToolTip() {
    QString tip = m_strToolTip;
    // Under the Win9x behaviour, line breaks become " / ". With tips disabled, an empty tip is
    // sent; otherwise the tip is cut to kTipChars - 1 (127) characters, leaving room for the
    // terminator.
    if (m_nBehaviour == kBehaviourWin9x)
        tip.replace(QLatin1Char('\n'), QStringLiteral(" / "));
    m_Record.tip = m_bTipsEnabled ? tip.left(kTipChars - 1) : QString();
    Modify();
}

void CLumoTrayIcon::SetVersion(int behaviour) {
    m_nBehaviour = behaviour;
    const UINT version = behaviour == kBehaviourWin2K ? 3 : 0;
    // The version reaches the backend only while the icon is added. Add calls this again, so a
    // behaviour chosen earlier is applied then, and a refused request falls back to Win9x
    // behaviour.
    if (m_bAdded && !m_pBackend->SetVersion(version)) {
        Trace("Set version fail(%s)!\n",
              behaviour == kBehaviourWin2K ? "BehaviorWin2K" : "BehaviorWin9x");
        m_nBehaviour = kBehaviourWin9x;
    }
}

void CLumoTrayIcon::ShowBalloon(const QString& title, const QString& text, UINT timeoutMs,
                                DWORD flags) {
    // Any balloon already showing is hidden first. bBalloon is true only for this Modify call, so
    // later updates of the record carry no balloon.
    HideBalloon();
    m_Record.bBalloon = true;
    m_Record.balloonTitle = title.left(kBalloonTitleChars - 1);
    m_Record.balloonText = text.left(kBalloonTextChars - 1);
    m_Record.balloonFlags = flags;
    m_Record.balloonTimeout = timeoutMs;
    Modify();
    m_Record.bBalloon = false;
}

void CLumoTrayIcon::HideBalloon() {
    m_Record.bBalloon = true;
    // A balloon update with empty text removes the balloon.
    m_Record.balloonText.clear();
    Modify();
    m_Record.bBalloon = false;
}

BOOL CLumoTrayIcon::Add() {
    if (!m_pBackend->Add(m_Record)) {
        Trace("Add TrayIcon fail!\n");
        return FALSE;
    }
    m_bAdded = true;
    SetVersion(m_nBehaviour);
    return TRUE;
}

BOOL CLumoTrayIcon::Modify() {
    // Changes to an icon that is not in the notification area wait for the next Add.
    if (!m_bAdded)
        return TRUE;
    if (!m_pBackend->Modify(m_Record)) {
        Trace("Modify TrayIcon fail!\n");
        return FALSE;
    }
    return TRUE;
}

BOOL CLumoTrayIcon::Delete() {
    if (!m_bAdded)
        return TRUE;
    // The icon counts as removed even if the backend call fails, so a later Add is not skipped.
    m_bAdded = false;
    if (!m_pBackend->Delete()) {
        Trace("Delete TrayIcon fail!\n");
        return FALSE;
    }
    return TRUE;
}

void CLumoTrayIcon::OnHostRestarted() {
    if (!m_bVisible)
        return;
    // Delete then Add resends the whole record, tip and version included, to the new host.
    Delete();
    Add();
}

void CLumoTrayIcon::OnAction(UINT message) {
    // With a forward message, the click goes to the owner window and nothing else happens;
    // otherwise only a double click does anything, and it shows the owner.
    if (m_nForwardMessage != 0) {
        SendMessage(m_hOwnerWnd, m_nForwardMessage, m_nIconId, static_cast<LPARAM>(message));
        return;
    }
    if (message == WM_LBUTTONDBLCLK && m_pOwner != nullptr)
        m_pOwner->show();
}

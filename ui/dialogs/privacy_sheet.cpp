/*
 * Runs a two-tab security and certificate sheet as a window-modal dialog over the main window,
 * with its own event loop in Run. While the sheet shows, the main window's controls are disabled
 * through m_fnEnableMain. A timer on a message window makes the sheet follow the main window,
 * hiding while it is hidden and showing again with it. Switching tabs or pressing OK first asks
 * the current page to leave, and a refusal keeps the tab or the dialog open; done is the single
 * exit, stopping the timer, re-enabling the main window and emitting the finished signal that ends
 * Run's loop.
 */
#include "ui/dialogs/privacy_sheet.h"

#include <memory>
#include <vector>

#include <QApplication>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/message_loop.h"
#include "ui/dialog_ids.h"
#include "ui/dialogs/security_page.h"
#include "ui/dialogs/wpa_cert_page.h"
#include "ui/string_table.h"

namespace {

constexpr int kSheetTitle = 49;

}  // namespace

CPrivacySheet::CPrivacySheet(QWidget* parent, const QString& title, const CNICProfile& profile,
                             bool wpaCapable)
    : QDialog(parent != nullptr ? parent->window() : nullptr),
      m_Profile(profile),
      m_bWPACapable(wpaCapable),
      m_Wnd([this](UINT msg, WPARAM wParam, LPARAM) -> LRESULT {
          if (msg == WM_TIMER && wParam == kFollowTimerId)
              OnFollowTimer();
          return 0;
      }) {
    setWindowTitle(title.isEmpty() ? LoadString(kSheetTitle) : title);
    // No Help button and no Apply: OK and Cancel end the sheet.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setWindowModality(Qt::WindowModal);

    auto* layout = new QVBoxLayout(this);
    m_pTabs = new QTabWidget(this);
    // Each page is constructed with the sheet itself.
    m_pSecurityPage = new CSecurityPage(*this);
    m_pCertPage = new CWPACertPage(*this);
    m_pTabs->addTab(m_pSecurityPage, m_pSecurityPage->windowTitle());
    m_pTabs->addTab(m_pCertPage, m_pCertPage->windowTitle());
    layout->addWidget(m_pTabs);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_pOK = new QPushButton(tr("OK"), this);
    // Named before BindDialogIds so that OK and Cancel are tagged 1 and 2.
    m_pOK->setObjectName(QStringLiteral("id1"));
    m_pOK->setDefault(true);
    m_pCancel = new QPushButton(tr("Cancel"), this);
    m_pCancel->setObjectName(QStringLiteral("id2"));
    buttons->addWidget(m_pOK);
    buttons->addWidget(m_pCancel);
    layout->addLayout(buttons);
    BindDialogIds(this);
    connect(m_pOK, &QPushButton::clicked, this, &CPrivacySheet::accept);
    connect(m_pCancel, &QPushButton::clicked, this, &CPrivacySheet::reject);

    // Both pages exist from the start: Certification first, then Security, which stays current.
    m_pCertPage->OnSetActive();
    m_pSecurityPage->OnSetActive();
    m_pTabs->setCurrentIndex(kPageSecurity);
    m_nCurrentPage = kPageSecurity;
    // Connected after setting the index, so the initial setCurrentIndex does not run the leave
    // check.
    connect(m_pTabs, &QTabWidget::currentChanged, this, &CPrivacySheet::OnCurrentChanged);

    // An empty function selects the default enabling behaviour.
    SetMainWindow(parent != nullptr ? parent->window() : nullptr, {});
    // Installed on the whole application, so presses on any child of the sheet reach eventFilter.
    qApp->installEventFilter(this);
    // The timer counts as armed only when both the message window and its timer were created.
    m_bTimerArmed =
        m_Wnd.Create() != FALSE && m_Wnd.SetTimer(kFollowTimerId, kFollowPeriodMs) != FALSE;
}

CPrivacySheet::~CPrivacySheet() {
    qApp->removeEventFilter(this);
    // Does nothing unless the main window is still disabled by this sheet.
    EnableMain(true);
}

void CPrivacySheet::SetMainWindow(QWidget* mainWindow, std::function<void(bool)> enableMain) {
    m_pMainWindow = mainWindow;
    if (enableMain) {
        m_fnEnableMain = std::move(enableMain);
        return;
    }
    // By default the main window's own controls are disabled, never the windows it owns (this
    // sheet among them), and only those that were enabled come back.
    auto disabled = std::make_shared<std::vector<QPointer<QWidget>>>();
    m_fnEnableMain = [this, disabled](bool enable) {
        if (m_pMainWindow == nullptr)
            return;
        if (enable) {
            for (const QPointer<QWidget>& child : *disabled)
                if (child != nullptr)
                    child->setEnabled(true);
            disabled->clear();
            return;
        }
        const auto children = m_pMainWindow->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        for (QWidget* child : children) {
            // Children that were already disabled are not recorded, so re-enabling leaves them
            // disabled; child windows, this sheet among them, keep working.
            if (child->isWindow() || !child->isEnabled())
                continue;
            child->setEnabled(false);
            disabled->push_back(child);
        }
    };
}

void CPrivacySheet::EnableMain(bool enable) {
    if (!m_fnEnableMain)
        return;
    // Disabling runs every time the sheet shows: the main window may have enabled itself while
    // both were hidden.
    if (enable && !m_bMainDisabled)
        return;
    m_fnEnableMain(enable);
    m_bMainDisabled = !enable;
}

void CPrivacySheet::ShowOverMain() {
    show();
    EnableMain(false);
    raise();
    activateWindow();
}

bool CPrivacySheet::Run() {
    // Any ending other than accept makes Run return false.
    setResult(Rejected);
    // Without the timer nothing would show it later, so it shows now.
    if (m_pMainWindow == nullptr || m_pMainWindow->isVisible() || !m_bTimerArmed)
        ShowOverMain();
    // The sheet's own loop, not QDialog::exec: the sheet hides while the main window is hidden,
    // and hiding must not end it.
    QEventLoop loop;
    connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    // Ends when done emits finished.
    loop.exec(QEventLoop::DialogExec);
    return result() == Accepted;
}

void CPrivacySheet::OnFollowTimer() {
    if (m_pMainWindow == nullptr)
        return;
    // Each tick brings the sheet back over the main window once that becomes visible, and hides
    // the sheet while the main window is hidden.
    if (m_pMainWindow->isVisible()) {
        if (!isVisible())
            ShowOverMain();
    } else if (isVisible()) {
        hide();
    }
}

void CPrivacySheet::accept() {
    // Whatever started it (a click, Enter or Space on the button, its shortcut), OK is being
    // pressed while the current page is left.
    m_bOKPressed = true;
    // If the page refuses to be left, the dialog stays open; the flag is reset either way.
    const bool left = LeavePage(m_nCurrentPage);
    m_bOKPressed = false;
    if (left)
        QDialog::accept();
}

void CPrivacySheet::done(int result) {
    // Stops the follow timer so that a finished sheet is not shown again.
    if (m_bTimerArmed) {
        m_Wnd.KillTimer(kFollowTimerId);
        m_bTimerArmed = false;
    }
    EnableMain(true);
    // Emits finished, which ends Run's loop.
    QDialog::done(result);
}

bool CPrivacySheet::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::KeyPress)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Only presses on the sheet or its descendants count.
    if (widget == nullptr || (widget != this && !isAncestorOf(widget)))
        return false;
    if (type == QEvent::MouseButtonPress) {
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            m_bOKPressed = widget == m_pOK || m_pOK->isAncestorOf(widget);
    } else {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Return, Enter and Space set the flag, and any other key clears it; the event is never
        // consumed.
        m_bOKPressed = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
    }
    return false;
}

bool CPrivacySheet::LeavePage(int index) {
    // Any index other than kPageSecurity means the certificate page.
    return index == kPageSecurity ? m_pSecurityPage->OnKillActive() : m_pCertPage->OnKillActive();
}

void CPrivacySheet::ActivatePage(int index) {
    if (index == kPageSecurity)
        m_pSecurityPage->OnSetActive();
    else
        m_pCertPage->OnSetActive();
}

void CPrivacySheet::OnCurrentChanged(int index) {
    // Ignores the currentChanged that the revert below emits, which would otherwise run the leave
    // check again.
    if (m_bSwitching)
        return;
    const int previous = m_nCurrentPage;
    // A page that refuses to be left is put back as current, and the field it names gets focus.
    if (!LeavePage(previous)) {
        m_bSwitching = true;
        m_pTabs->setCurrentIndex(previous);
        m_bSwitching = false;
        QWidget* field =
            previous == kPageSecurity ? m_pSecurityPage->FailedField() : m_pCertPage->FailedField();
        if (field != nullptr)
            field->setFocus();
        return;
    }
    m_nCurrentPage = index;
    ActivatePage(index);
}

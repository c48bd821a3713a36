/*
 * Drives a settings page that shows and checks the certificate and 802.1X credential fields of the
 * sheet's profile. OnSetActive copies the profile into the controls and enables only those the key
 * method uses. During that load, m_bFilling stops the certificate-selection handler from rewriting
 * the login field. OnKillActive writes the fields back into the profile before it checks them, so
 * a refused page still leaves its edits in the profile, and Refuse records the field at fault for
 * FailedField. CheckFromOtherPage checks the stored profile rather than the controls, and fills in
 * a missing PEAP login name or TLS certificate before it accepts.
 */
#include "ui/dialogs/wpa_cert_page.h"

#include <string>
#include <vector>

#include <QKeyEvent>
#include <QSignalBlocker>

#include "config/nic_profile.h"
#include "supplicant/certificate.h"
#include "ui/dialog_ids.h"
#include "ui/dialogs/privacy_sheet.h"
#include "ui/dialogs/security_page.h"
#include "ui/message_box_service.h"
#include "ui/string_table.h"
#include "ui_wpa_cert_page.h"

namespace {

constexpr int kUserNameMissing = 23;
constexpr int kPasswordMissing = 24;
constexpr int kServerNameMissing = 25;
constexpr int kLoginNameMissing = 26;
constexpr int kCheckTitle = 28;

// Only TLS and PEAP-MSCHAPv2 use the certificate lists, the verify box and the server and login
// fields; LEAP uses only the user name and password.
bool UsesCertificates(int keyMethod) {
    return keyMethod == kKeyMethodTLS || keyMethod == kKeyMethodPEAPMSCHAPv2;
}

}  // namespace

CWPACertPage::CWPACertPage(CPrivacySheet& sheet)
    : m_Sheet(sheet), m_pUi(std::make_unique<Ui::CWPACertPage>()) {
    m_pUi->setupUi(this);
    BindDialogIds(this);
    // Both lists are filled before the signals are connected, and FillCertificateList blocks
    // signals anyway, so loading them never runs OnUserCertificateSelected.
    FillCertificateList(1029, "MY");
    FillCertificateList(1032, "ROOT");
    // Toggled, not clicked: an accessibility client ticks the box with its toggle action, which
    // changes the state without a click, and the fields must still follow the box.
    connect(m_pUi->id1114, &QAbstractButton::toggled, this, [this] { OnVerifyClicked(); });
    // The item data holds the thumbprint, so the handler reads the chosen certificate's id from
    // the index it receives.
    connect(m_pUi->id1029, &QComboBox::currentIndexChanged, this,
            [this](int index) { OnUserCertificateSelected(index); });
    // Only children that exist now get the filter; a widget added to the page later is not covered
    // by the Enter handling.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
}

CWPACertPage::~CWPACertPage() = default;

bool CWPACertPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Returning true consumes the key, so it never reaches the focused widget or a default
        // button.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter moves on to the next control; it never closes the sheet.
            focusNextChild();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CWPACertPage::FillCertificateList(int listId, const char* storeName) {
    auto* list = FindDialogControlAs<QComboBox>(this, listId);
    // The blocker keeps clear() and addItem() from emitting currentIndexChanged, so refilling the
    // user list cannot start a certificate lookup.
    const QSignalBlocker blocker(list);
    list->clear();
    std::vector<std::string> names;
    std::vector<std::string> thumbprints;
    CCertificate::EnumCertificates(storeName, names, thumbprints);
    // Names and thumbprints are paired by position; if the two lists differ in length, the extra
    // entries of the longer one are dropped.
    for (size_t i = 0; i < names.size() && i < thumbprints.size(); ++i)
        list->addItem(QString::fromStdString(names[i]), QString::fromStdString(thumbprints[i]));
}

void CWPACertPage::SelectById(int listId, const QString& thumbprint) {
    auto* list = FindDialogControlAs<QComboBox>(this, listId);
    // An empty or unknown thumbprint falls back to the first item, and an empty list gets index -1
    // with nothing selected. For example, a thumbprint found at row 2 selects row 2, while one not
    // in the list selects row 0.
    const int at = thumbprint.isEmpty() ? -1 : list->findData(thumbprint);
    list->setCurrentIndex(at >= 0 ? at : (list->count() > 0 ? 0 : -1));
}

QString CWPACertPage::SelectedId(int listId) const {
    auto* list = FindDialogControlAs<QComboBox>(const_cast<CWPACertPage*>(this), listId);
    if (list->count() == 0)
        return {};
    // No current item is read as the first one, matching the fallback in SelectById, so a
    // non-empty list always yields an id.
    const int index = list->currentIndex() < 0 ? 0 : list->currentIndex();
    return list->itemData(index).toString();
}

void CWPACertPage::OnSetActive() {
    const CNICProfile& profile = m_Sheet.Profile();
    const int method = profile.GetKeyMethod();
    // A refusal from an earlier visit is forgotten each time the page is shown.
    m_pFailedField = nullptr;
    // While this is set, OnUserCertificateSelected ignores index changes, so selecting the stored
    // user certificate below does not replace the login name loaded from the profile.
    m_bFilling = true;
    QWidget* controls[] = {m_pUi->id1029, m_pUi->id1114, m_pUi->id1032, m_pUi->id1035,
                           m_pUi->id1038, m_pUi->id1041, m_pUi->id1044};
    // Every control starts enabled only for certificate methods. The switch then turns off the
    // ones the method does not use, and LEAP turns back on just the user name and password.
    const bool anyOn = UsesCertificates(method);
    for (QWidget* control : controls)
        control->setEnabled(anyOn);
    const QString userName = QString::fromStdString(profile.GetUserName());
    const QString password = QString::fromStdString(profile.GetPassword());
    switch (method) {
        case kKeyMethodTLS:
            m_pUi->id1035->setEnabled(false);
            m_pUi->id1038->setEnabled(false);
            // The TLS path remembers the stored thumbprint, so OnKillActive and the selection
            // handler work from the same id.
            m_strUserCertificate = QString::fromStdString(profile.GetCertificateName());
            SelectById(1029, m_strUserCertificate);
            break;
        case kKeyMethodPEAPMSCHAPv2:
            m_pUi->id1029->setEnabled(false);
            m_pUi->id1044->setEnabled(false);
            m_pUi->id1035->setText(userName);
            m_pUi->id1038->setText(password);
            break;
        case kKeyMethodLEAP:
            m_pUi->id1035->setEnabled(true);
            m_pUi->id1038->setEnabled(true);
            m_pUi->id1035->setText(userName);
            m_pUi->id1038->setText(password);
            break;
        default:
            break;
    }
    if (UsesCertificates(method)) {
        // Verification counts as on exactly when the profile names a certificate authority.
        const bool verify = !profile.GetCAName().empty();
        // The box is set before the server text is loaded, because setChecked may emit toggled and
        // OnVerifyClicked clears the server field when the box is off; this order lets that clear
        // hit only the old text.
        m_pUi->id1114->setChecked(verify);
        m_pUi->id1032->setEnabled(verify);
        m_pUi->id1041->setEnabled(verify);
        SelectById(1032, QString::fromStdString(profile.GetCAName()));
        m_pUi->id1041->setText(QString::fromStdString(profile.GetDomainName()));
        m_pUi->id1044->setText(QString::fromStdString(profile.GetLoginName()));
    }
    m_bFilling = false;
}

void CWPACertPage::OnVerifyClicked() {
    const bool verify = m_pUi->id1114->isChecked();
    m_pUi->id1032->setEnabled(verify);
    m_pUi->id1041->setEnabled(verify);
    // Unticking clears the server name, so no server is kept for a check that is off; OnKillActive
    // also clears the field whenever it is disabled.
    if (!verify)
        m_pUi->id1041->clear();
}

void CWPACertPage::OnUserCertificateSelected(int index) {
    // Index changes made while OnSetActive fills the page are ignored, and so is a cleared list
    // (index -1).
    if (m_bFilling || index < 0)
        return;
    m_strUserCertificate = m_pUi->id1029->itemData(index).toString();
    CCertificate certificate;
    // If the thumbprint cannot be selected, the remembered id is still updated but the login field
    // is left as it is.
    if (!certificate.Select(m_strUserCertificate.toStdString(), FALSE))
        return;
    // The certificate's e-mail name is the identity it authenticates as.
    std::string email;
    std::string domain;
    // The login field is overwritten only when both the e-mail name and the domain can be read;
    // the domain value itself is not used here.
    if (certificate.GetEmailName(email) && certificate.GetDomain(domain))
        m_pUi->id1044->setText(QString::fromStdString(email));
}

// Shows the message first, then records the field for FailedField and gives it focus. It returns
// false so a check can end with return Refuse(...).
bool CWPACertPage::Refuse(QWidget* field, int stringId) {
    GetMessageBoxService().Show(this, LoadString(stringId), MessageBoxIcon::kExclamation);
    m_pFailedField = field;
    field->setFocus();
    return false;
}

// Unlike Refuse, this names no field and moves no focus, because it runs on behalf of another
// page.
bool CWPACertPage::RefuseCheck(int stringId) {
    GetMessageBoxService().ShowTitled(this, LoadString(kCheckTitle), LoadString(stringId),
                                      MessageBoxIcon::kExclamation);
    return false;
}

bool CWPACertPage::OnKillActive() {
    CNICProfile& profile = m_Sheet.Profile();
    m_pFailedField = nullptr;
    // With privacy off, nothing on this page is stored or checked.
    if (!profile.m_bUsePrivacy)
        return true;
    const int method = profile.GetKeyMethod();
    if (UsesCertificates(method)) {
        m_strUserCertificate = SelectedId(1029);
        const QString authority =
            m_pUi->id1032->isEnabled() && m_pUi->id1032->count() > 0 ? SelectedId(1032) : QString();
        if (!m_pUi->id1041->isEnabled())
            m_pUi->id1041->clear();
        const QString server = m_pUi->id1041->text().trimmed();
        const QString login = m_pUi->id1044->text().trimmed();
        // The trimmed text is written back so the user sees exactly what was stored.
        m_pUi->id1041->setText(server);
        m_pUi->id1044->setText(login);
        // Everything is stored before any check, so the profile keeps the edits even when the page
        // refuses to be left.
        profile.SetDomainName(server.toStdString());
        profile.SetLoginName(login.toStdString());
        profile.SetCAName(authority.toStdString());
        profile.SetVerifyCertAuth(m_pUi->id1114->isChecked() ? TRUE : FALSE);
        // The server name is required only while the verify box keeps its field enabled.
        if (server.isEmpty() && m_pUi->id1041->isEnabled())
            return Refuse(m_pUi->id1041, kServerNameMissing);
        if (method == kKeyMethodTLS) {
            if (login.isEmpty())
                return Refuse(m_pUi->id1044, kLoginNameMissing);
            profile.SetCertificateName(m_strUserCertificate.toStdString());
        } else {
            const QString userName = m_pUi->id1035->text();
            profile.SetUserName(userName.toStdString());
            // For PEAP, the login name just stored is replaced by the user name.
            profile.SetLoginName(userName.toStdString());
            if (userName.isEmpty())
                return Refuse(m_pUi->id1035, kUserNameMissing);
            profile.SetPassword(m_pUi->id1038->text().toStdString());
            if (m_pUi->id1038->text().isEmpty())
                return Refuse(m_pUi->id1038, kPasswordMissing);
        }
    } else if (method == kKeyMethodLEAP) {
        profile.SetUserName(m_pUi->id1035->text().toStdString());
        profile.SetPassword(m_pUi->id1038->text().toStdString());
        if (m_pUi->id1035->text().isEmpty())
            return Refuse(m_pUi->id1035, kUserNameMissing);
        if (m_pUi->id1038->text().isEmpty())
            return Refuse(m_pUi->id1038, kPasswordMissing);
    }
    // After the page's own checks, pressing OK also runs the Security page's check; if that fails,
    // the page keeps focus and stays active.
    if (m_Sheet.IsOKPressed() && !m_Sheet.GetSecurityPage().CheckFromOtherPage()) {
        setFocus();
        return false;
    }
    return true;
}

bool CWPACertPage::CheckFromOtherPage() {
    CNICProfile& profile = m_Sheet.Profile();
    if (!profile.m_bUsePrivacy)
        return true;
    const int method = profile.GetKeyMethod();
    if (method == kKeyMethodPEAPMSCHAPv2 || method == kKeyMethodLEAP) {
        if (profile.GetUserName().empty())
            return RefuseCheck(kUserNameMissing);
        if (profile.GetPassword().empty())
            return RefuseCheck(kPasswordMissing);
    }
    // The login name is filled from the user name before the next check, so a PEAP profile that
    // passed the user name check never fails for its login.
    if (method == kKeyMethodPEAPMSCHAPv2 && profile.GetLoginName().empty())
        profile.SetLoginName(profile.GetUserName());  // PEAP logs in as its user name
    if (UsesCertificates(method) && profile.GetLoginName().empty())
        return RefuseCheck(kLoginNameMissing);
    // A TLS profile without a stored certificate takes the first entry of the user list. If the
    // list is empty, the name stays blank and the check still passes.
    if (method == kKeyMethodTLS && profile.GetCertificateName().empty() &&
        m_pUi->id1029->count() > 0)
        profile.SetCertificateName(m_pUi->id1029->itemData(0).toString().toStdString());
    return true;
}

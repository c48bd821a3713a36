/*
 * Fills the page's controls from the sheet's profile in OnSetActive, keeps them consistent through
 * the rule methods as the user changes lists and boxes, and writes them back into the profile in
 * OnKillActive. The rules chain: ApplyAuthenticationRules calls OnAutoKeysClicked and
 * Apply8021XRule, both end in UpdateKeyControls, and that may fill unset key lists and so trigger
 * ApplyFormatLengthRule through signals. Leaving checks show messages only when the sheet reports
 * OK pressed, and on a plain page switch most failures still let the page go. CheckFromOtherPage
 * judges the profile as last stored, not the controls.
 */
#include "ui/dialogs/security_page.h"

#include <iterator>

#include <QKeyEvent>
#include <QSignalBlocker>

#include "config/nic_profile.h"
#include "ui/controls/mask_edit_ctrl.h"
#include "ui/dialog_ids.h"
#include "ui/dialogs/privacy_sheet.h"
#include "ui/dialogs/wpa_cert_page.h"
#include "ui/message_box_service.h"
#include "ui/string_table.h"
#include "ui_security_page.h"

namespace {

// Encryption values as stored in the profile and carried as item data of id1002; their numeric
// order matches the list order, which EnsureEncryption relies on.
constexpr int kEncryptionWEP = 0;
constexpr int kEncryptionTKIP = 4;
constexpr int kEncryptionAES = 6;

struct EncryptionEntry {
    int value;
    int stringId;
};
// The encryptions in list order.
constexpr EncryptionEntry kEncryptions[] = {
    {kEncryptionWEP, 43}, {kEncryptionTKIP, 44}, {kEncryptionAES, 45}};

// The list entry an encryption status shows as (the index is the stored status).
constexpr int kShownEncryption[] = {kEncryptionWEP, kEncryptionWEP,  kEncryptionWEP,
                                    kEncryptionWEP, kEncryptionTKIP, kEncryptionTKIP,
                                    kEncryptionAES, kEncryptionAES};

// Maps a stored status to its list entry; statuses outside the table fall back to WEP, e.g. 9
// gives WEP and 5 gives TKIP.
constexpr int ShownEncryption(int status) {
    if (status < 0 || status >= static_cast<int>(std::size(kShownEncryption)))
        return kEncryptionWEP;
    return kShownEncryption[status];
}
static_assert(ShownEncryption(2) == kEncryptionWEP && ShownEncryption(5) == kEncryptionTKIP &&
              ShownEncryption(7) == kEncryptionAES && ShownEncryption(9) == kEncryptionWEP);

struct EapEntry {
    const char* text;
    int keyMethod;
};
// The EAP types in list order.
constexpr EapEntry kEapTypes[] = {
    {"TLS", kKeyMethodTLS}, {"PEAP", kKeyMethodPEAPMSCHAPv2}, {"LEAP", kKeyMethodLEAP}};
// Position of LEAP in kEapTypes, used as the insert index when LEAP is put back into the EAP list.
constexpr int kEapLEAP = 2;

constexpr const char* kFormats[] = {"ASCII characters", "Hexadecimal digits"};
constexpr const char* kLengths[] = {"64 bits", "128 bits"};
constexpr int kKeyIndexes = 4;

// Characters of a WEP key, by [hex][128 bits].
constexpr int kWEPKeyLimits[2][2] = {{5, 13}, {10, 26}};

// Indexed by AuthIndex; only the kAuthWPAPSK and kAuthWPA entries are read, since Open and Shared
// are added as literal text.
constexpr int kAuthTextIds[] = {0, 0, 21, 22};  // WPA-PSK and WPA come from the string table

// Authentication modes the page stores (NDIS numbering).
constexpr int kAuthModeOpen = 0;
constexpr int kAuthModeShared = 1;
constexpr int kAuthModeWPA = 3;
constexpr int kAuthModeWPAPSK = 4;
constexpr int kAuthModeWPANone = 5;

// Maximum length of both pre-shared key fields; a refused passphrase of exactly this length in
// infrastructure mode picks a different message.
constexpr int kPSKBinaryLength = 64;
constexpr int kUnlimited = 32767;  // QLineEdit's own default

bool IsAsciiText(const QString& text) {
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    return true;
}

bool IsHexDigit(QChar c) {
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// The text up to its first character that is not a hex digit.
QString HexPrefix(const QString& text) {
    // Counts leading hex digits, e.g. "12G4" gives "12".
    qsizetype valid = 0;
    while (valid < text.size() && IsHexDigit(text[valid]))
        ++valid;
    return text.left(valid);
}

}  // namespace

// Any format other than ASCII, including unset (-1), counts as hex, and any length other than 128
// bits counts as 64: ASCII at 128 bits gives 13, hex at 64 bits gives 10, and both unset gives 10.
int CSecurityPage::WEPKeyLimit(int format, int length) {
    const int hex = format == kFormatAscii ? 0 : 1;
    const int wide = length == kLength128 ? 1 : 0;
    return kWEPKeyLimits[hex][wide];
}

CSecurityPage::CSecurityPage(CPrivacySheet& sheet)
    : m_Sheet(sheet), m_pUi(std::make_unique<Ui::CSecurityPage>()) {
    m_pUi->setupUi(this);
    BindDialogIds(this);

    m_pUi->id1000->addItem(QStringLiteral("Open"));
    m_pUi->id1000->addItem(QStringLiteral("Shared"));
    // WPA entries exist only for a WPA-capable adapter in infrastructure mode; list indexes then
    // line up with AuthIndex, which SelectedAuth relies on.
    if (m_Sheet.IsWPACapable() && m_Sheet.IsInfrastructure()) {
        m_pUi->id1000->addItem(LoadString(kAuthTextIds[kAuthWPAPSK]));
        m_pUi->id1000->addItem(LoadString(kAuthTextIds[kAuthWPA]));
    }
    // The adapter's encryptions: WEP always; TKIP and AES with WPA.
    m_bAdapterListsAES = m_Sheet.IsWPACapable();
    for (const EncryptionEntry& entry : kEncryptions) {
        if (entry.value != kEncryptionWEP && !m_Sheet.IsWPACapable())
            continue;
        m_pUi->id1002->addItem(LoadString(entry.stringId), entry.value);
    }
    m_pUi->id1002->setCurrentIndex(0);
    for (const EapEntry& entry : kEapTypes)
        m_pUi->id1006->addItem(QString::fromLatin1(entry.text), entry.keyMethod);
    for (const char* text : kFormats)
        m_pUi->id1016->addItem(QString::fromLatin1(text));
    for (int index = 1; index <= kKeyIndexes; ++index)
        m_pUi->id1026->addItem(QString::number(index));
    for (const char* text : kLengths)
        m_pUi->id1024->addItem(QString::fromLatin1(text));
    // Key format, index and length start unset so OnSetActive or ApplyAutoKeysCleared picks them;
    // WEPKeyLimit treats unset as hex at 64 bits.
    m_pUi->id1016->setCurrentIndex(-1);
    m_pUi->id1026->setCurrentIndex(-1);
    m_pUi->id1024->setCurrentIndex(-1);
    for (CMaskEditCtrl* edit : {m_pUi->id1010, m_pUi->id1014}) {
        edit->SetMode(CMaskEditCtrl::kModeAscii);
        edit->setMaxLength(kPSKBinaryLength);
    }

    // These connections also fire on programmatic index changes; OnSetActive and
    // ApplyAuthenticationRules block id1000 while setting it so the rules do not start from
    // inside.
    connect(m_pUi->id1000, &QComboBox::currentIndexChanged, this,
            [this] { ApplyAuthenticationRules(); });
    connect(m_pUi->id1004, &QAbstractButton::clicked, this, [this] { Apply8021XRule(); });
    connect(m_pUi->id1008, &QAbstractButton::clicked, this, [this] { OnAutoKeysClicked(); });
    connect(m_pUi->id1016, &QComboBox::currentIndexChanged, this,
            [this] { ApplyFormatLengthRule(); });
    connect(m_pUi->id1024, &QComboBox::currentIndexChanged, this,
            [this] { ApplyFormatLengthRule(); });

    // Filters only the children present now; widgets added later do not get the Enter handling.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
}

CSecurityPage::~CSecurityPage() = default;

bool CSecurityPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter moves on to the next control; it never closes the sheet.
            focusNextChild();
            // Returning true swallows the key, so neither the child nor the sheet's default button
            // sees it.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

int CSecurityPage::SelectedAuth() const {
    // The list index is the AuthIndex because of the fixed list order; -1 when nothing is
    // selected.
    return m_pUi->id1000->currentIndex();
}

bool CSecurityPage::IsAdHoc() const {
    return !m_Sheet.IsInfrastructure();
}

void CSecurityPage::OnSetActive() {
    CNICProfile& profile = m_Sheet.Profile();
    m_pFailedField = nullptr;

    // An encryption missing from the list, such as TKIP on an adapter without WPA, selects the
    // first entry instead.
    const int shown = m_pUi->id1002->findData(ShownEncryption(profile.GetEncryptionStatus()));
    m_pUi->id1002->setCurrentIndex(shown < 0 ? 0 : shown);
    m_pUi->id1004->setChecked(profile.Is8021XEnabled() != FALSE);

    // Maps the stored WPA authentication mode to a list entry; findText gives -1 when the WPA
    // entry is absent, and ApplyAuthenticationRules then falls back to Open. WPA-None shows as
    // WPA-PSK only when WPA is on and that entry exists.
    int auth = kAuthOpen;
    switch (profile.GetWPAAuthenticationMode()) {
        case kAuthModeWPA:
            auth = m_pUi->id1000->findText(LoadString(kAuthTextIds[kAuthWPA]));
            break;
        case kAuthModeWPAPSK:
            auth = m_pUi->id1000->findText(LoadString(kAuthTextIds[kAuthWPAPSK]));
            break;
        case kAuthModeWPANone:
            if (profile.IsWPAEnabled() && m_Sheet.IsWPACapable() &&
                m_pUi->id1000->count() > kAuthWPAPSK)
                auth = kAuthWPAPSK;
            break;
        case kAuthModeShared:
            auth = kAuthShared;
            break;
        default:
            break;
    }
    {
        // Signals are blocked so the rules run once, explicitly, after the selection is set.
        const QSignalBlocker blocker(m_pUi->id1000);
        m_pUi->id1000->setCurrentIndex(auth);
    }
    ApplyAuthenticationRules();

    // Key methods other than PEAP and LEAP, and a LEAP entry that is missing, show as the first
    // EAP type.
    int eap = 0;
    if (profile.GetKeyMethod() == kKeyMethodPEAPMSCHAPv2)
        eap = m_pUi->id1006->findData(kKeyMethodPEAPMSCHAPv2);
    else if (profile.GetKeyMethod() == kKeyMethodLEAP)
        eap = m_pUi->id1006->findData(kKeyMethodLEAP);
    m_pUi->id1006->setCurrentIndex(eap < 0 ? 0 : eap);

    if (!profile.IsWPAEnabled()) {
        bool keepLongKey = false;
        if (profile.HasKey()) {
            m_pUi->id1008->setChecked(false);
            int index = profile.GetDefaultKeyIndex();
            if (index < 0 || index >= kKeyIndexes)
                index = 0;
            BOOL ascii = FALSE;
            std::string text;
            profile.GetKeyString(index, &ascii, text);
            const QString key = QString::fromStdString(text);
            // 128 bits only for exactly 13 ASCII or 26 hex characters; e.g. 10 hex digits shows as
            // 64 bits.
            const bool wide = (ascii && key.size() == 13) || (!ascii && key.size() == 26);
            m_pUi->id1026->setCurrentIndex(index);
            m_pUi->id1016->setCurrentIndex(ascii ? kFormatAscii : kFormatHex);
            m_pUi->id1024->setCurrentIndex(wide ? kLength128 : kLength64);
            // Limits are lifted before setText so the stored key is not truncated on the way in.
            m_pUi->id1012->setMaxLength(kUnlimited);
            m_pUi->id1022->setMaxLength(kUnlimited);
            m_pUi->id1012->SetMode(ascii ? CMaskEditCtrl::kModeAscii : CMaskEditCtrl::kModeHex);
            m_pUi->id1022->SetMode(m_pUi->id1012->GetMode());
            m_pUi->id1012->setText(key);
            m_pUi->id1022->setText(key);
            // A stored key longer than the page offers (128 or 232 bits) is shown whole, not cut:
            // it stays as it is unless the user types another.
            keepLongKey = key.size() >
                          WEPKeyLimit(m_pUi->id1016->currentIndex(), m_pUi->id1024->currentIndex());
            // E.g. a 32-digit hex key is not 26, so 64 bits is chosen with a limit of 10;
            // keepLongKey is then true and the fields take 32 characters.
            if (keepLongKey) {
                m_pUi->id1012->setMaxLength(static_cast<int>(key.size()));
                m_pUi->id1022->setMaxLength(static_cast<int>(key.size()));
            }
        } else {
            // No stored key: first key index, 64 bits, hex; automatic keys are ticked when 802.1X
            // is on.
            m_pUi->id1026->setCurrentIndex(0);
            m_pUi->id1024->setCurrentIndex(kLength64);
            m_pUi->id1016->setCurrentIndex(kFormatHex);
            if (profile.Is8021XEnabled())
                m_pUi->id1008->setChecked(true);
        }
        // Skipped for a long key, because ApplyFormatLengthRule would cut it to the limit.
        if (!keepLongKey)
            ApplyFormatLengthRule();
    }
    // The passphrase fills both the key and confirmation fields so they match on leaving.
    if (profile.IsWPAEnabled() && profile.GetKeyMethod() == kKeyMethodPSK) {
        std::string psk;
        profile.GetPSKPassphrase(psk);
        m_pUi->id1010->setText(QString::fromStdString(psk));
        m_pUi->id1014->setText(QString::fromStdString(psk));
    }
    // setChecked above does not emit clicked, so the key controls are enabled here from the final
    // automatic-keys state.
    UpdateKeyControls();
}

void CSecurityPage::EnsureEncryption(int value, const QString& text) {
    // Inserts before the first item with a larger value, e.g. adding TKIP (4) to WEP (0), AES (6)
    // puts it at index 1.
    if (m_pUi->id1002->findData(value) >= 0)
        return;
    // Keep the list order WEP, TKIP, AES.
    int at = m_pUi->id1002->count();
    for (int i = 0; i < m_pUi->id1002->count(); ++i) {
        if (m_pUi->id1002->itemData(i).toInt() > value) {
            at = i;
            break;
        }
    }
    m_pUi->id1002->insertItem(at, text, value);
}

void CSecurityPage::ApplyAuthenticationRules() {
    // Returns at once when called while already running, so a nested call from a change it makes
    // does nothing.
    if (m_bInAuthRules)
        return;
    m_bInAuthRules = true;
    // No selection, as after a failed findText, becomes Open without re-emitting the signal.
    if (m_pUi->id1000->currentIndex() < 0) {
        const QSignalBlocker blocker(m_pUi->id1000);
        m_pUi->id1000->setCurrentIndex(kAuthOpen);
    }
    const int auth = SelectedAuth();
    // Automatic keys are enabled first, and the branches below disable them where the mode allows
    // no choice.
    m_pUi->id1008->setEnabled(true);
    OnAutoKeysClicked();
    // LEAP goes back into the EAP list, at its original place, for every mode except WPA.
    if (auth != kAuthWPA && m_pUi->id1006->findData(kKeyMethodLEAP) < 0)
        m_pUi->id1006->insertItem(kEapLEAP, QString::fromLatin1(kEapTypes[kEapLEAP].text),
                                  kKeyMethodLEAP);

    QComboBox* encryption = m_pUi->id1002;
    // WPA modes: TKIP always, AES only if the adapter listed it; WEP or no selection becomes TKIP,
    // and id1028 gives way to id1046.
    if (auth == kAuthWPAPSK || auth == kAuthWPA) {
        EnsureEncryption(kEncryptionTKIP, LoadString(44));
        if (m_bAdapterListsAES)
            EnsureEncryption(kEncryptionAES, LoadString(45));
        if (encryption->currentIndex() < 0 || encryption->currentData().toInt() == kEncryptionWEP)
            encryption->setCurrentIndex(encryption->findData(kEncryptionTKIP));
        m_pUi->id1028->hide();
        m_pUi->id1046->show();
        // WPA-PSK takes a typed key, so EAP and automatic keys are off; WPA ticks automatic keys.
        // Both disable the box.
        if (auth == kAuthWPAPSK) {
            m_pUi->id1006->setEnabled(false);
            m_pUi->id1008->setChecked(false);
            m_pUi->id1008->setEnabled(false);
        } else {
            m_pUi->id1006->setEnabled(true);
            m_pUi->id1008->setChecked(true);
            m_pUi->id1008->setEnabled(false);
        }
        // 802.1X follows the network mode: ticked in infrastructure, cleared in ad hoc, disabled
        // either way.
        m_pUi->id1004->setChecked(!IsAdHoc());
        m_pUi->id1004->setEnabled(false);
    } else {
        // Non-WPA modes keep only WEP; if nothing is selected after the removal, WEP is selected.
        for (int value : {kEncryptionTKIP, kEncryptionAES}) {
            const int at = encryption->findData(value);
            if (at >= 0)
                encryption->removeItem(at);
        }
        if (encryption->currentIndex() < 0)
            encryption->setCurrentIndex(encryption->findData(kEncryptionWEP));
        m_pUi->id1046->hide();
        m_pUi->id1028->show();
        m_pUi->id1004->setEnabled(true);
        // Ticked automatic keys need 802.1X, so 802.1X is ticked with them.
        if (m_pUi->id1008->isChecked())
            m_pUi->id1004->setChecked(true);
        if (auth == kAuthShared) {
            m_pUi->id1008->setChecked(false);
            m_pUi->id1008->setEnabled(false);
        }
        // Ad hoc offers neither 802.1X nor automatic keys nor an EAP type.
        if (IsAdHoc()) {
            for (QAbstractButton* box : {static_cast<QAbstractButton*>(m_pUi->id1004),
                                         static_cast<QAbstractButton*>(m_pUi->id1008)}) {
                box->setChecked(false);
                box->setEnabled(false);
            }
            m_pUi->id1006->setEnabled(false);
        }
    }
    // Runs last so its checks see the boxes as set above; when 802.1X is disabled it only
    // refreshes the key controls.
    Apply8021XRule();
    m_bInAuthRules = false;
}

void CSecurityPage::Apply8021XRule() {
    // Acts only while the 802.1X box is enabled, so WPA modes and ad hoc keep what
    // ApplyAuthenticationRules set.
    if (m_pUi->id1004->isEnabled()) {
        const int auth = SelectedAuth();
        if (m_pUi->id1004->isChecked()) {
            m_pUi->id1006->setEnabled(true);
            if (m_pUi->id1006->currentIndex() < 0)
                m_pUi->id1006->setCurrentIndex(0);
            // Open with 802.1X forces automatic keys and disables the box.
            if (auth == kAuthOpen) {
                m_pUi->id1008->setChecked(true);
                m_pUi->id1008->setEnabled(false);
            }
        } else {
            // Without 802.1X, Open and Shared cannot keep automatic keys, and both the
            // automatic-keys box and the EAP list are disabled.
            if (m_pUi->id1008->isChecked() && (auth == kAuthOpen || auth == kAuthShared))
                m_pUi->id1008->setChecked(false);
            m_pUi->id1008->setEnabled(false);
            m_pUi->id1006->setEnabled(false);
        }
    }
    UpdateKeyControls();
}

void CSecurityPage::OnAutoKeysClicked() {
    if (m_pUi->id1008->isChecked()) {
        const int auth = SelectedAuth();
        const bool wpaMode = auth == kAuthWPAPSK || auth == kAuthWPA;
        // Keys are generated only by 802.1X or WPA; without them the box cannot stay ticked.
        if (!m_pUi->id1004->isChecked() && !wpaMode)
            m_pUi->id1008->setChecked(false);
    }
    UpdateKeyControls();
}

void CSecurityPage::ApplyAutoKeysCleared() {
    // Unset key lists take the first key, 64 bits and hex digits.
    if (m_pUi->id1026->currentIndex() < 0)
        m_pUi->id1026->setCurrentIndex(0);
    // Setting length or format emits currentIndexChanged, which runs ApplyFormatLengthRule.
    if (m_pUi->id1024->currentIndex() < 0)
        m_pUi->id1024->setCurrentIndex(kLength64);
    if (m_pUi->id1016->currentIndex() < 0)
        m_pUi->id1016->setCurrentIndex(kFormatHex);
}

void CSecurityPage::UpdateKeyControls() {
    // Automatic keys leave nothing to type; without them every key control is open.
    const bool keysOn = !m_pUi->id1008->isChecked();
    // Covers both the pre-shared and the WEP key controls, whichever group is shown.
    QWidget* keyControls[] = {m_pUi->id1010, m_pUi->id1014, m_pUi->id1048, m_pUi->id1050,
                              m_pUi->id1016, m_pUi->id1026, m_pUi->id1024, m_pUi->id1012,
                              m_pUi->id1022, m_pUi->id1031, m_pUi->id1034, m_pUi->id1037,
                              m_pUi->id1040, m_pUi->id1043};
    for (QWidget* control : keyControls)
        control->setEnabled(keysOn);
    const int auth = SelectedAuth();
    // Defaults are filled only for Open and Shared.
    if (keysOn && (auth == kAuthOpen || auth == kAuthShared))
        ApplyAutoKeysCleared();
}

void CSecurityPage::ApplyFormatLengthRule() {
    // Applied to both key and confirmation fields, e.g. hex at 64 bits turns "12G45678" into "12",
    // while ASCII at 64 bits cuts "abcdefg" to "abcde".
    const int format = m_pUi->id1016->currentIndex();
    const int limit = WEPKeyLimit(format, m_pUi->id1024->currentIndex());
    const bool hex = format != kFormatAscii;
    for (CMaskEditCtrl* edit : {m_pUi->id1012, m_pUi->id1022}) {
        edit->SetMode(hex ? CMaskEditCtrl::kModeHex : CMaskEditCtrl::kModeAscii);
        // Hex keys keep only the digits before the first other character, as typing does.
        QString text = hex ? HexPrefix(edit->text()) : edit->text();
        text = text.left(limit);
        if (text != edit->text())
            edit->setText(text);
        edit->setMaxLength(limit);
    }
}

void CSecurityPage::Refuse(QWidget* field, int stringId) {
    GetMessageBoxService().Show(this, LoadString(stringId), MessageBoxIcon::kExclamation);
    m_pFailedField = field;
    field->setFocus();
}

bool CSecurityPage::CheckWEPKey(bool okPressed) {
    CNICProfile& profile = m_Sheet.Profile();
    const QString key = m_pUi->id1012->text();
    // A mismatching confirmation fails before the key is parsed; the message appears only on OK.
    if (key != m_pUi->id1022->text()) {
        if (okPressed)
            Refuse(m_pUi->id1022, 51);
        return false;
    }
    const int format = m_pUi->id1016->currentIndex();
    const bool ascii = format == kFormatAscii;
    const int expected = WEPKeyLimit(format, m_pUi->id1024->currentIndex());
    int index = m_pUi->id1026->currentIndex();
    // An unset key index stores into the first key.
    if (index < 0)
        index = 0;
    // Only printable ASCII for an ASCII key and only hex digits for a hex one: anything else would
    // store bytes other than the ones typed.
    const bool wellFormed = ascii ? IsAsciiText(key) : HexPrefix(key) == key;
    // Needs the exact length for the format and length, e.g. 10 hex digits for 64 bits; SetKey is
    // not reached on a wrong length, and the default index moves only after the key is stored.
    if (key.size() == expected && wellFormed &&
        profile.SetKey(index, ascii ? TRUE : FALSE, key.toStdString()) &&
        profile.SetDefaultKeyIndex(index))
        return true;
    if (okPressed)
        Refuse(m_pUi->id1012, 17);
    return false;
}

bool CSecurityPage::OnKillActive() {
    CNICProfile& profile = m_Sheet.Profile();
    const bool okPressed = m_Sheet.IsOKPressed();
    m_pFailedField = nullptr;
    const int auth = SelectedAuth();
    // Every leaving starts from cleared keys and Open authentication, so the profile's security
    // state is rebuilt from the controls each time.
    profile.ClearKeys();
    profile.SetAuthenticationMode(kAuthModeOpen);
    if (auth < 0)
        return false;
    // Privacy and WPA start on; the WEP branch below turns WPA off.
    profile.m_bUsePrivacy = TRUE;
    const int encryption = m_pUi->id1002->currentData().toInt();
    profile.SetEncryptionStatus(m_pUi->id1002->currentIndex() < 0 ? kEncryptionWEP : encryption);
    profile.SetWPAEnabled(TRUE);

    if (auth == kAuthWPAPSK) {
        // Ad hoc WPA-PSK is stored as WPA-None without 802.1X.
        if (IsAdHoc()) {
            profile.SetWPAAuthenticationMode(kAuthModeWPANone);
            profile.Set8021XEnabled(FALSE);
        } else {
            profile.SetWPAAuthenticationMode(kAuthModeWPAPSK);
            profile.Set8021XEnabled(TRUE);
        }
        // The key typed now replaces any earlier one; a key that is not taken leaves none, so the
        // check on OK cannot pass on a key the user no longer sees.
        profile.SetKeyMethod(kKeyMethodNone);
        profile.SetKeyMethod(kKeyMethodPSK);
        const QString key = m_pUi->id1010->text();
        // Mismatched or refused passphrases block leaving only on OK; on a page switch the page is
        // still left.
        if (key == m_pUi->id1014->text()) {
            if (!profile.SetPSKPassphrase(key.toStdString()) && okPressed) {
                Refuse(m_pUi->id1010, key.size() == kPSKBinaryLength && !IsAdHoc() ? 38 : 17);
                return false;
            }
        } else if (okPressed) {
            Refuse(m_pUi->id1014, 51);
            return false;
        }
    } else if (auth == kAuthWPA) {
        profile.SetWPAAuthenticationMode(kAuthModeWPA);
        profile.Set8021XEnabled(TRUE);
        profile.SetKeyMethod(m_pUi->id1006->currentData().toInt());
    } else {
        const bool shared = auth == kAuthShared;
        const bool with8021X = m_pUi->id1004->isChecked();
        profile.Set8021XEnabled(with8021X ? TRUE : FALSE);
        profile.SetWPAAuthenticationMode(shared ? kAuthModeShared : kAuthModeOpen);
        profile.SetKeyMethod(kKeyMethodNone);
        profile.SetWPAEnabled(FALSE);
        if (with8021X) {
            profile.SetKeyMethod(m_pUi->id1006->currentData().toInt());
            // With 802.1X and manual keys, a bad key always blocks leaving. On a switch while the
            // sheet is visible, Open shows a message and ticks automatic keys, while Shared
            // refuses on the key field.
            if (!m_pUi->id1008->isChecked() && !CheckWEPKey(okPressed)) {
                if (!okPressed && m_Sheet.isVisible()) {
                    if (!shared) {
                        GetMessageBoxService().Show(this, LoadString(52),
                                                    MessageBoxIcon::kExclamation);
                        m_pUi->id1008->setChecked(true);
                        OnAutoKeysClicked();
                    } else {
                        Refuse(m_pUi->id1012, 17);
                    }
                }
                return false;
            }
        } else if (!CheckWEPKey(okPressed) && okPressed) {
            return false;
        }
        // Reached only once the key step has passed or been let through.
        profile.SetAuthenticationMode(shared ? kAuthModeShared : kAuthModeOpen);
    }
    // On OK this page also runs the Certification page's check, so OK pressed here covers both
    // pages.
    if (okPressed)
        return m_Sheet.GetCertPage().CheckFromOtherPage();
    return true;
}

bool CSecurityPage::CheckFromOtherPage() {
    CNICProfile& profile = m_Sheet.Profile();
    // Judges the profile as last stored by OnKillActive; no privacy passes.
    if (!profile.m_bUsePrivacy)
        return true;
    bool good = true;
    if (profile.IsWPAEnabled() && profile.GetKeyMethod() == kKeyMethodPSK) {
        std::string psk;
        good = profile.GetPSKPassphrase(psk) != FALSE;
    } else if (!profile.IsWPAEnabled() && !profile.Is8021XEnabled()) {
        const int index = profile.GetDefaultKeyIndex();
        good = index >= 0 && profile.IsKeyDefined(index);
    }
    if (!good)
        GetMessageBoxService().ShowTitled(this, LoadString(27), LoadString(17),
                                          MessageBoxIcon::kExclamation);
    return good;
}

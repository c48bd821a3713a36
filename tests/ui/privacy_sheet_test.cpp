// The security sheet driven as a user drives it: controls found by their dialog ids, clicks and
// keys through QTest, message boxes recorded with their titles, certificates made at run time, and
// the 500 ms timer on the virtual clock.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <vector>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "config/nic_profile.h"
#include "platform/certificate_store.h"
#include "platform/clock.h"
#include "platform/message_loop.h"
#include "supplicant/certificate.h"
#include "tests/support/test_certificates.h"
#include "ui/controls/mask_edit_ctrl.h"
#include "ui/dialog_ids.h"
#include "ui/dialogs/privacy_sheet.h"
#include "ui/dialogs/security_sheet_entry.h"
#include "ui/message_box_service.h"
#include "ui/string_table.h"

namespace {

namespace fs = std::filesystem;

// Message boxes as a record of title, text and icon.
class TitledMessages final : public MessageBoxService {
  public:
    // One recorded message box. Untitled boxes get the application title, so a test can tell them
    // apart from boxes that pass a page title of their own.
    struct Shown {
        QString title;
        QString text;
        MessageBoxIcon icon;
    };
    // Installs itself as the message box service for the fixture's lifetime and keeps the service
    // it replaced; the destructor puts that one back.
    TitledMessages() { previous_ = SetMessageBoxService(this); }
    ~TitledMessages() override { SetMessageBoxService(previous_); }
    // Boxes shown without a title are stored under IDS_APP_TITLE, which is what the WEP and
    // pre-shared key checks compare against.
    void Show(QWidget*, const QString& text, MessageBoxIcon icon) override {
        shown.push_back({LoadString(IDS_APP_TITLE), text, icon});
    }
    void ShowTitled(QWidget*, const QString& title, const QString& text,
                    MessageBoxIcon icon) override {
        shown.push_back({title, text, icon});
    }
    // Only the texts, in the order shown, so one comparison against a one-item list fails on a
    // missing box and on any extra box.
    QStringList Texts() const {
        QStringList texts;
        for (const Shown& entry : shown)
            texts << entry.text;
        return texts;
    }
    // Public so tests can clear it between cases and read titles and icons directly.
    std::vector<Shown> shown;

  private:
    MessageBoxService* previous_;
};

// Gives the profile back as a reference of type CNICProfilePrivacy, so == on two results uses that
// type's comparison instead of CNICProfile's.
const CNICProfilePrivacy& WEPPart(const CNICProfile& profile) {
    return profile;
}

// Expectations load message texts from the string table by id instead of using literals, so they
// follow whatever the table holds.
QString Text(int id) {
    return LoadString(id);
}

// A profile of the demo's kinds of network.
CNICProfile WEPProfile(bool ascii, const std::string& key, int index, bool shared) {
    // Stores the key at the zero-based index and makes it the default. Shared sets both
    // authentication modes to 1 and open sets them to 0. For example, (true, "Secret-Key-13", 2,
    // true) opens later as Shared, ASCII, 128 bits, key "3".
    CNICProfile profile(5);
    profile.m_bUsePrivacy = TRUE;
    profile.SetKey(index, ascii ? TRUE : FALSE, key);
    profile.SetDefaultKeyIndex(index);
    profile.SetAuthenticationMode(shared ? 1 : 0);
    profile.SetWPAAuthenticationMode(shared ? 1 : 0);
    profile.SetEncryptionStatus(0);
    return profile;
}

// The stored-settings test expects a profile built this way to open as WPA-PSK with TKIP chosen
// and the passphrase in both fields.
CNICProfile PSKProfile(const std::string& key) {
    CNICProfile profile(5);
    profile.m_bUsePrivacy = TRUE;
    profile.SetWPAEnabled(TRUE);
    profile.Set8021XEnabled(TRUE);
    profile.SetWPAAuthenticationMode(4);
    profile.SetEncryptionStatus(4);
    profile.SetKeyMethod(kKeyMethodPSK);
    profile.SetPSKPassphrase(key);
    return profile;
}

// Differs from PSKProfile in WPA authentication mode 3 and a caller-chosen key method with no
// passphrase. The tests expect it to open as WPA with that method's EAP entry, such as TLS or
// PEAP.
CNICProfile EAPProfile(int keyMethod) {
    CNICProfile profile(5);
    profile.m_bUsePrivacy = TRUE;
    profile.SetWPAEnabled(TRUE);
    profile.Set8021XEnabled(TRUE);
    profile.SetWPAAuthenticationMode(3);
    profile.SetEncryptionStatus(4);
    profile.SetKeyMethod(keyMethod);
    return profile;
}

// Each test gets a virtual clock, its own message loop, an empty certificate folder under a fresh
// temporary directory, and a shown main window that becomes the sheet's parent.
class PrivacySheetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The virtual clock is installed before the loop and any sheet are made. The timer test
        // relies on it: time moves only when RunFor advances it, so 499 ms and 1 ms steps are
        // exact.
        clock_ = std::make_shared<VirtualClock>();
        SetCurrentClock(clock_);
        loop_ = std::make_unique<MessageLoop>();
        // mkdtemp replaces the trailing XXXXXX in place, which needs the writable buffer that
        // std::string::data gives. On failure it returns null and the ASSERT ends SetUp.
        std::string pattern = (fs::temp_directory_path() / "npsheetXXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        home_ = pattern;
        // Never the user's own stores: every test starts with empty ones.
        CertificateStore::SetRootFolder(home_ / "certificates");
        // The main window must be visible: the sheet follows its visibility, and the timer test
        // hides and shows it.
        main_.resize(420, 320);
        main_.show();
    }
    void TearDown() override {
        // The sheet goes first, while the loop, the clock and the recording message service still
        // exist. Members are destroyed only after TearDown, so messages_ restores the old service
        // after the sheet is gone.
        sheet_.reset();
        loop_.reset();
        SetCurrentClock(std::make_shared<RealClock>());
        // An empty path resets the store root, and remove_all takes an error_code so a cleanup
        // failure cannot throw out of TearDown.
        CertificateStore::SetRootFolder({});
        std::error_code ignored;
        fs::remove_all(home_, ignored);
    }

    // Replacing sheet_ destroys any sheet a previous call opened, so one test can open several
    // profiles in turn. Waiting until the window is active lets later key clicks and focus checks
    // reach it.
    CPrivacySheet& Open(const CNICProfile& profile, bool wpaCapable = true) {
        sheet_ = std::make_unique<CPrivacySheet>(&main_, QString(), profile, wpaCapable);
        sheet_->show();
        sheet_->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(sheet_.get()));
        return *sheet_;
    }
    // Finds a child by its dialog id and type; a failed lookup reports the id that was asked for.
    template <class T>
    T* control(int id) {
        T* widget = FindDialogControlAs<T>(sheet_.get(), id);
        EXPECT_NE(widget, nullptr) << "control " << id;
        return widget;
    }
    QComboBox* combo(int id) { return control<QComboBox>(id); }
    QCheckBox* box(int id) { return control<QCheckBox>(id); }
    QLineEdit* edit(int id) { return control<QLineEdit>(id); }
    // Reads all item texts of a combo in display order.
    QStringList Items(int id) {
        QStringList items;
        for (int i = 0; i < combo(id)->count(); ++i)
            items << combo(id)->itemText(i);
        return items;
    }
    // findText matches the whole text, case-sensitively. The ASSERT returns only from this helper,
    // and setCurrentIndex raises the same index-changed signal a user's pick does.
    void Select(int id, const QString& text) {
        const int at = combo(id)->findText(text);
        ASSERT_GE(at, 0) << text.toStdString();
        combo(id)->setCurrentIndex(at);
    }
    // Clears, then types key by key, so the text passes through the edit's own key handling. The
    // length limits test depends on this: 40 typed characters end up at the limit.
    void Type(int id, const QString& text) {
        edit(id)->clear();
        QTest::keyClicks(edit(id), text);
    }
    // A click where a user clicks a check box: on its indicator.
    void ClickBox(int id) {
        QCheckBox* check = box(id);
        // Six pixels from the left edge, centred vertically, with no modifiers.
        QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(6, check->height() / 2));
    }
    // The OK button carries dialog id 1.
    void ClickOk() { QTest::mouseClick(control<QPushButton>(1), Qt::LeftButton); }
    // A click on the tab's centre takes the tab bar's own change path, which the sheet can refuse.
    // A direct setCurrentIndex would not show the page-change checks the tests expect.
    void ClickTab(int index) {
        QTabBar* bar = sheet_->GetTabs().tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    }
    // A refused OK leaves the sheet open, so both the result and hidden state are required.
    bool Accepted() const { return sheet_->result() == QDialog::Accepted && !sheet_->isVisible(); }

    // Imports a client certificate with an e-mail name into MY; returns its thumbprint.
    std::string ImportClient(const std::string& commonName, const std::string& email) {
        // Issues a certificate signed by authority_ with an e-mail alternative name and a fresh
        // serial; the prefix increment makes the first one 2. The same client.p12 file is
        // overwritten on each call. The record and error are filled by Import.
        testcerts::Request request;
        request.subject = {{"CN", commonName}};
        request.emailAltName = email;
        request.keyUsage = "digitalSignature,keyEncipherment";
        request.serial = ++serial_;
        const testcerts::Issued issued = testcerts::Make(request, &authority_);
        const fs::path file = home_ / "client.p12";
        EXPECT_TRUE(testcerts::WritePkcs12(file, issued, commonName.c_str()));
        CertificateRecord record;
        std::string error;
        EXPECT_TRUE(
            CertificateStore::Open(CertificateStore::Kind::kMy)->Import(file, &record, &error))
            << error;
        // The thumbprint is found by name in the MY store rather than taken from the import
        // record.
        return Thumbprint("MY", commonName);
    }
    std::string ImportAuthority() {
        // Writes authority_ to ca.pem and imports it into ROOT without asking for a record.
        const fs::path file = home_ / "ca.pem";
        EXPECT_TRUE(testcerts::WriteCertificate(file, authority_, true));
        std::string error;
        EXPECT_TRUE(
            CertificateStore::Open(CertificateStore::Kind::kRoot)->Import(file, nullptr, &error))
            << error;
        return Thumbprint("ROOT", "Test Root CA");
    }
    // Lists the store and returns the thumbprint of the first name that starts with the given
    // text; rfind from position 0 is a starts-with test. Returns empty when nothing matches, which
    // callers guard with ASSERT_FALSE(empty()).
    static std::string Thumbprint(const char* store, const std::string& name) {
        std::vector<std::string> names;
        std::vector<std::string> thumbprints;
        CCertificate::EnumCertificates(store, names, thumbprints);
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i].rfind(name, 0) == 0)
                return thumbprints[i];
        return {};
    }

    std::shared_ptr<VirtualClock> clock_;
    std::unique_ptr<MessageLoop> loop_;
    fs::path home_;
    QWidget main_;
    std::unique_ptr<CPrivacySheet> sheet_;
    TitledMessages messages_;
    // Made once per fixture, so each test signs its client certificates with a new authority.
    testcerts::Issued authority_ = testcerts::MakeAuthority("Test Root CA");
    long serial_ = 1;
};

// Each case opens a fresh sheet from a blank profile and checks the authentication list and the
// defaults of a new profile.
TEST_F(PrivacySheetTest, AuthenticationListFollowsWPASupportAndNetworkMode) {
    struct Case {
        bool wpaCapable;
        int networkMode;
        QStringList authentications;
    };
    // WPA-PSK and WPA appear only when the adapter is WPA-capable and the network is in
    // infrastructure mode. Either condition alone removes them.
    const Case cases[] = {
        {true, kNetworkModeInfrastructure, {"Open", "Shared", "WPA-PSK", "WPA"}},
        {true, kNetworkModeAdHoc, {"Open", "Shared"}},
        {false, kNetworkModeInfrastructure, {"Open", "Shared"}},
    };
    for (const Case& c : cases) {
        CNICProfile profile(5);
        profile.m_nNetworkMode = c.networkMode;
        Open(profile, c.wpaCapable);
        EXPECT_EQ(Items(1000), c.authentications) << c.wpaCapable << " " << c.networkMode;
        EXPECT_EQ(combo(1000)->currentText(), QStringLiteral("Open"));
        // Open and Shared use WEP only.
        EXPECT_EQ(Items(1002), QStringList{"WEP"});
        EXPECT_EQ(Items(1006), (QStringList{"TLS", "PEAP", "LEAP"}));
        // Group 1028 shows for Open and Shared; group 1046 is the one the WPA test expects to see
        // instead.
        EXPECT_TRUE(control<QGroupBox>(1028)->isVisible());
        EXPECT_FALSE(control<QGroupBox>(1046)->isVisible());
        // A new profile starts with the first key, 64 bits, hex digits.
        EXPECT_EQ(combo(1026)->currentText(), QStringLiteral("1"));
        EXPECT_EQ(combo(1024)->currentText(), QStringLiteral("64 bits"));
        EXPECT_EQ(combo(1016)->currentText(), QStringLiteral("Hexadecimal digits"));
    }
    // In ad hoc mode 802.1X, its EAP list and automatic keys are off and locked.
    CNICProfile adhoc(5);
    adhoc.m_nNetworkMode = kNetworkModeAdHoc;
    Open(adhoc);
    // 1004 is the 802.1X box and 1008 the automatic keys box.
    for (int id : {1004, 1008}) {
        EXPECT_FALSE(box(id)->isChecked()) << id;
        EXPECT_FALSE(box(id)->isEnabled()) << id;
    }
    EXPECT_FALSE(combo(1006)->isEnabled());
}

// Selecting WPA adds the WPA ciphers and picks TKIP. It forces 802.1X and automatic keys on and
// locks them, enables the EAP list, and leaves the pre-shared key field 1010 disabled.
TEST_F(PrivacySheetTest, WPAModesSetEncryption8021XAndAutomaticKeys) {
    Open(CNICProfile(5));
    Select(1000, "WPA");
    EXPECT_EQ(Items(1002), (QStringList{"WEP", "TKIP", "AES"}));
    EXPECT_EQ(combo(1002)->currentText(), QStringLiteral("TKIP"));
    EXPECT_TRUE(box(1004)->isChecked());
    EXPECT_FALSE(box(1004)->isEnabled());
    EXPECT_TRUE(box(1008)->isChecked());
    EXPECT_FALSE(box(1008)->isEnabled());
    EXPECT_TRUE(combo(1006)->isEnabled());
    EXPECT_FALSE(edit(1010)->isEnabled());
    EXPECT_TRUE(control<QGroupBox>(1046)->isVisible());
    EXPECT_FALSE(control<QGroupBox>(1028)->isVisible());

    Select(1002, "AES");
    // Moving from WPA to WPA-PSK keeps AES and 802.1X ticked. It drops automatic keys, disables
    // the EAP list, and opens key field 1010 and its confirmation 1014.
    Select(1000, "WPA-PSK");
    EXPECT_EQ(combo(1002)->currentText(), QStringLiteral("AES"));  // a WPA cipher stays chosen
    EXPECT_FALSE(combo(1006)->isEnabled());
    EXPECT_FALSE(box(1008)->isChecked());
    EXPECT_FALSE(box(1008)->isEnabled());
    EXPECT_TRUE(box(1004)->isChecked());
    EXPECT_TRUE(edit(1010)->isEnabled());
    EXPECT_TRUE(edit(1014)->isEnabled());

    // Back to Open: the WPA ciphers go, WEP is chosen again only when nothing is.
    Select(1000, "Open");
    EXPECT_EQ(Items(1002), QStringList{"WEP"});
    EXPECT_EQ(combo(1002)->currentText(), QStringLiteral("WEP"));
    EXPECT_TRUE(control<QGroupBox>(1028)->isVisible());
}

// With Open, ticking 802.1X switches to generated keys and closes the static key field 1012;
// unticking undoes both.
TEST_F(PrivacySheetTest, The8021XBoxDrivesAutomaticKeysByAuthentication) {
    Open(CNICProfile(5));
    EXPECT_TRUE(box(1004)->isEnabled());
    EXPECT_FALSE(combo(1006)->isEnabled());
    // Open with 802.1X: keys are generated; the WEP fields are closed.
    ClickBox(1004);
    EXPECT_TRUE(box(1004)->isChecked());
    EXPECT_TRUE(combo(1006)->isEnabled());
    EXPECT_TRUE(box(1008)->isChecked());
    EXPECT_FALSE(box(1008)->isEnabled());
    EXPECT_FALSE(edit(1012)->isEnabled());
    ClickBox(1004);
    EXPECT_FALSE(box(1008)->isChecked());
    EXPECT_FALSE(box(1008)->isEnabled());
    EXPECT_FALSE(combo(1006)->isEnabled());
    EXPECT_TRUE(edit(1012)->isEnabled());
    // Shared with 802.1X keeps a static key: automatic keys stay off.
    Select(1000, "Shared");
    ClickBox(1004);
    EXPECT_TRUE(combo(1006)->isEnabled());
    EXPECT_FALSE(box(1008)->isChecked());
    EXPECT_FALSE(box(1008)->isEnabled());
    EXPECT_TRUE(edit(1012)->isEnabled());
}

// Lengths used: ASCII keys take 5 characters at 64 bits and 13 at 128 bits; hex keys take 10 and
// 26 digits.
TEST_F(PrivacySheetTest, FormatAndLengthSetTheKeyFieldsAndCutTheirTexts) {
    struct Case {
        const char* format;
        const char* length;
        const char* typed;
        const char* newFormat;
        const char* newLength;
        const char* kept;
    };
    const Case cases[] = {
        // 13 ASCII characters for 128 bits, cut to 5 when the length becomes 64 bits.
        {"ASCII characters", "128 bits", "abcdefghijklm", "ASCII characters", "64 bits", "abcde"},
        {"Hexadecimal digits", "128 bits", "0123456789abcdef0123456789", "Hexadecimal digits",
         "64 bits", "0123456789"},
        // ASCII text turned hex keeps only the hex digits it begins with.
        {"ASCII characters", "128 bits", "abcdefghijklm", "Hexadecimal digits", "128 bits",
         "abcdef"},
    };
    for (const Case& c : cases) {
        Open(CNICProfile(5));
        Select(1016, c.format);
        Select(1024, c.length);
        // The same text goes into the key and its confirmation, so the loop below checks that both
        // fields are cut alike.
        Type(1012, c.typed);
        Type(1022, c.typed);
        // Before the change, the typed text fits its format and length and is kept whole.
        EXPECT_EQ(edit(1012)->text(), QString::fromLatin1(c.typed));
        Select(1016, c.newFormat);
        Select(1024, c.newLength);
        for (int id : {1012, 1022})
            EXPECT_EQ(edit(id)->text(), QString::fromLatin1(c.kept)) << c.typed << " " << id;
    }
    // The limits: typing past them keeps the limit; hex fields refuse other characters.
    const struct {
        const char* format;
        const char* length;
        int limit;
    } limits[] = {{"ASCII characters", "64 bits", 5},
                  {"ASCII characters", "128 bits", 13},
                  {"Hexadecimal digits", "64 bits", 10},
                  {"Hexadecimal digits", "128 bits", 26}};
    // No new sheet is opened here: this loop reuses the sheet from the last case above. 'a' is
    // both ASCII and a hex digit, so only the length limit is exercised by typing, and the mode is
    // checked through GetMode.
    for (const auto& l : limits) {
        Select(1016, l.format);
        Select(1024, l.length);
        Type(1012, QString(40, QLatin1Char('a')));
        EXPECT_EQ(edit(1012)->text().size(), l.limit) << l.format << " " << l.length;
        // The key field is expected to be a CMaskEditCtrl, whose mode follows the chosen format.
        EXPECT_EQ(static_cast<CMaskEditCtrl*>(edit(1012))->GetMode(),
                  QString::fromLatin1(l.format).startsWith("Hex") ? CMaskEditCtrl::kModeHex
                                                                  : CMaskEditCtrl::kModeAscii);
        EXPECT_EQ(edit(1012)->echoMode(), QLineEdit::Password);
    }
}

// message 0 means the sheet must accept; any other value is the single message expected and the
// field that must then hold the focus.
TEST_F(PrivacySheetTest, WEPKeyIsCheckedAndStoredOnOk) {
    struct Case {
        const char* auth;
        const char* format;
        const char* length;
        const char* index;
        const char* key;
        const char* confirmation;
        int message;     // 0: accepted
        int focusField;  // where a refusal puts the focus
    };
    const Case cases[] = {
        {"Shared", "ASCII characters", "128 bits", "3", "Secret-Key-13", "Secret-Key-13", 0, 0},
        {"Open", "Hexadecimal digits", "64 bits", "1", "0a1b2c3d4e", "0a1b2c3d4e", 0, 0},
        {"Open", "Hexadecimal digits", "64 bits", "1", "0a1b2c3d4e", "0a1b2c3d4f", 51, 1022},
        {"Open", "Hexadecimal digits", "128 bits", "2", "0a1b2c3d4e", "0a1b2c3d4e", 17, 1012},
        {"Shared", "ASCII characters", "64 bits", "1", "", "", 17, 1012},
    };
    for (const Case& c : cases) {
        messages_.shown.clear();
        Open(CNICProfile(5));
        Select(1000, c.auth);
        Select(1016, c.format);
        Select(1024, c.length);
        Select(1026, c.index);
        Type(1012, c.key);
        Type(1022, c.confirmation);
        ClickOk();
        if (c.message != 0) {
            EXPECT_FALSE(Accepted()) << c.key;
            EXPECT_EQ(messages_.Texts(), QStringList{Text(c.message)}) << c.key;
            // Both refusals come up untitled and with the exclamation icon.
            EXPECT_EQ(messages_.shown.front().title, Text(IDS_APP_TITLE));
            EXPECT_EQ(messages_.shown.front().icon, MessageBoxIcon::kExclamation);
            EXPECT_EQ(QApplication::focusWidget(), edit(c.focusField)) << c.key;
            continue;
        }
        ASSERT_TRUE(Accepted()) << c.key << " " << messages_.Texts().join("|").toStdString();
        const CNICProfile& stored = sheet_->Profile();
        // The index combo counts from 1 and the profile from 0: "3" becomes index 2.
        const int index = QString::fromLatin1(c.index).toInt() - 1;
        const bool ascii = QString::fromLatin1(c.format).startsWith("ASCII");
        // Starting from the opposite value proves GetKeyString itself writes the flag.
        BOOL storedAscii = !ascii;
        std::string text;
        EXPECT_TRUE(stored.GetKeyString(index, &storedAscii, text));
        // Hex keys come back upper-cased, so "0a1b2c3d4e" is stored as "0A1B2C3D4E"; ASCII keys
        // keep their case.
        EXPECT_EQ(QString::fromStdString(text),
                  ascii ? QString::fromLatin1(c.key) : QString::fromLatin1(c.key).toUpper());
        EXPECT_EQ(storedAscii != FALSE, ascii);
        EXPECT_EQ(stored.GetDefaultKeyIndex(), index);
        const bool shared = QString::fromLatin1(c.auth) == "Shared";
        EXPECT_EQ(stored.GetAuthenticationMode(), shared ? 1 : 0);
        EXPECT_EQ(stored.GetWPAAuthenticationMode(), shared ? 1 : 0);
        EXPECT_FALSE(stored.IsWPAEnabled());
        EXPECT_FALSE(stored.Is8021XEnabled());
        EXPECT_EQ(stored.GetKeyMethod(), kKeyMethodNone);
        EXPECT_TRUE(stored.m_bUsePrivacy);
    }
}

// Examples traced by the cases below: 64 characters with one 'z' are refused, 7 characters are
// refused, 11 matching characters are accepted, and 64 hex digits are accepted.
TEST_F(PrivacySheetTest, PreSharedKeyIsCheckedAndStoredOnOk) {
    const QString hex64(64, QLatin1Char('a'));
    const QString notHex64 = QString(63, QLatin1Char('a')) + QLatin1Char('z');
    struct Case {
        QString key;
        QString confirmation;
        int message;
        int focusField;
    };
    const Case cases[] = {
        {notHex64, notHex64, 38, 1010},
        {"short12", "short12", 17, 1010},
        {"long enough", "long enough!", 51, 1014},
        {"long enough", "long enough", 0, 0},
        {hex64, hex64, 0, 0},
    };
    for (const Case& c : cases) {
        messages_.shown.clear();
        Open(CNICProfile(5));
        Select(1000, "WPA-PSK");
        Type(1010, c.key);
        Type(1014, c.confirmation);
        ClickOk();
        if (c.message != 0) {
            EXPECT_FALSE(Accepted());
            EXPECT_EQ(messages_.Texts(), QStringList{Text(c.message)}) << c.key.toStdString();
            EXPECT_EQ(QApplication::focusWidget(), edit(c.focusField)) << c.key.toStdString();
            continue;
        }
        ASSERT_TRUE(Accepted()) << messages_.Texts().join("|").toStdString();
        const CNICProfile& stored = sheet_->Profile();
        std::string psk;
        EXPECT_TRUE(stored.GetPSKPassphrase(psk));
        EXPECT_EQ(QString::fromStdString(psk), c.key);
        // Of the accepted keys, only the 64-hex-digit one is stored as binary.
        EXPECT_EQ(stored.IsPSKBinary() != FALSE, c.key.size() == 64);
        EXPECT_EQ(stored.GetWPAAuthenticationMode(), 4);
        EXPECT_TRUE(stored.IsWPAEnabled());
        EXPECT_TRUE(stored.Is8021XEnabled());
        EXPECT_EQ(stored.GetEncryptionStatus(), 4);
        EXPECT_TRUE(stored.IsValid());
    }
}

// Each stored profile must open with its settings already selected.
TEST_F(PrivacySheetTest, StoredSettingsShowWhenTheSheetOpens) {
    Open(WEPProfile(true, "Secret-Key-13", 2, true));
    EXPECT_EQ(combo(1000)->currentText(), QStringLiteral("Shared"));
    EXPECT_EQ(combo(1016)->currentText(), QStringLiteral("ASCII characters"));
    EXPECT_EQ(combo(1024)->currentText(), QStringLiteral("128 bits"));
    EXPECT_EQ(combo(1026)->currentText(), QStringLiteral("3"));
    EXPECT_EQ(edit(1012)->text(), QStringLiteral("Secret-Key-13"));
    EXPECT_EQ(edit(1022)->text(), QStringLiteral("Secret-Key-13"));
    // Unchanged, OK stores the same key back.
    ClickOk();
    ASSERT_TRUE(Accepted());
    // Opening and accepting without changes must give back a profile equal in its privacy part.
    EXPECT_EQ(WEPPart(sheet_->Profile()), WEPPart(WEPProfile(true, "Secret-Key-13", 2, true)));

    Open(PSKProfile("pre-shared secret"));
    EXPECT_EQ(combo(1000)->currentText(), QStringLiteral("WPA-PSK"));
    EXPECT_EQ(combo(1002)->currentText(), QStringLiteral("TKIP"));
    EXPECT_EQ(edit(1010)->text(), QStringLiteral("pre-shared secret"));
    EXPECT_EQ(edit(1014)->text(), QStringLiteral("pre-shared secret"));

    // With encryption status 7 the PEAP profile opens with AES chosen, not the TKIP that status 4
    // gives.
    CNICProfile peap = EAPProfile(kKeyMethodPEAPMSCHAPv2);
    peap.SetEncryptionStatus(7);
    Open(peap);
    EXPECT_EQ(combo(1000)->currentText(), QStringLiteral("WPA"));
    EXPECT_EQ(combo(1006)->currentText(), QStringLiteral("PEAP"));
    EXPECT_EQ(combo(1002)->currentText(), QStringLiteral("AES"));

    // A 128-bit (16-character) key the page has no length for is shown whole, not cut.
    Open(WEPProfile(true, "sixteen-chars-ok", 0, false));
    EXPECT_EQ(edit(1012)->text(), QStringLiteral("sixteen-chars-ok"));
}

// Return in the key field moves to its confirmation instead of pressing OK. Enter on a combo must
// neither close the sheet nor run the OK checks that would show a box.
TEST_F(PrivacySheetTest, EnterMovesFocusAndNeverCloses) {
    Open(CNICProfile(5));
    edit(1012)->setFocus();
    ASSERT_TRUE(edit(1012)->hasFocus());
    QTest::keyClick(edit(1012), Qt::Key_Return);
    EXPECT_TRUE(edit(1022)->hasFocus());
    QTest::keyClick(combo(1000), Qt::Key_Enter);
    EXPECT_TRUE(sheet_->isVisible());
    EXPECT_NE(sheet_->result(), QDialog::Accepted);
    EXPECT_TRUE(messages_.shown.empty());

    // On the certification page Return in the user name 1035 moves to the password 1038.
    Open(EAPProfile(kKeyMethodLEAP));
    ClickTab(CPrivacySheet::kPageCertification);
    ASSERT_EQ(sheet_->GetTabs().currentIndex(), CPrivacySheet::kPageCertification);
    edit(1035)->setFocus();
    QTest::keyClick(edit(1035), Qt::Key_Return);
    EXPECT_TRUE(edit(1038)->hasFocus());
    EXPECT_TRUE(sheet_->isVisible());
}

// A mouse press on OK sets the flag and a key press clears it, while a space key press sets it
// again.
TEST_F(PrivacySheetTest, OkPressedFlagFollowsTheMouseAndKeys) {
    Open(CNICProfile(5));
    QPushButton* ok = control<QPushButton>(1);
    QTest::mousePress(ok, Qt::LeftButton);
    EXPECT_TRUE(sheet_->IsOKPressed());
    QTest::keyPress(edit(1012), Qt::Key_A);
    EXPECT_FALSE(sheet_->IsOKPressed());
    QTest::keyPress(edit(1012), Qt::Key_Space);
    EXPECT_TRUE(sheet_->IsOKPressed());
    // A click anywhere else is not OK: a tab clicked after Enter is a page change.
    QTest::mousePress(sheet_->GetTabs().tabBar(), Qt::LeftButton);
    EXPECT_FALSE(sheet_->IsOKPressed());
    // Releasing the button here means the press above does not stay held past the test.
    QTest::mouseRelease(ok, Qt::LeftButton);
}

// A failed Security page check on a page change shows nothing, but OK from the other page shows it
// under title 27 rather than the application title.
TEST_F(PrivacySheetTest, PageChangeChecksQuietlyAndOkRunsTheOtherPagesCheck) {
    // A WEP key too short for its length: a page change leaves without a word, OK on the other
    // page runs the Security page's check under its own title.
    Open(CNICProfile(5));
    Type(1012, "0a1b");
    Type(1022, "0a1b");
    ClickTab(CPrivacySheet::kPageCertification);
    EXPECT_EQ(sheet_->GetTabs().currentIndex(), CPrivacySheet::kPageCertification);
    EXPECT_TRUE(messages_.shown.empty());
    ClickOk();
    EXPECT_FALSE(Accepted());
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0].title, Text(27));
    EXPECT_EQ(messages_.shown[0].text, Text(17));

    // A pre-shared key that was stored and then retyped wrongly does not survive a page change.
    messages_.shown.clear();
    // The stored passphrase is replaced by a mistyped one, and OK then reports the same message as
    // the short WEP key above.
    Open(PSKProfile("old secret key"));
    Type(1010, "new secret key");
    Type(1014, "new secret kez");
    ClickTab(CPrivacySheet::kPageCertification);
    EXPECT_TRUE(messages_.shown.empty());
    ClickOk();
    EXPECT_FALSE(Accepted());
    EXPECT_EQ(messages_.Texts(), QStringList{Text(17)});

    // Open with 802.1X and a bad static key: the page change is refused and switches to
    // generated keys.
    messages_.shown.clear();
    // A hex key at index 0 with 802.1X on and PEAP chosen opens with automatic keys unticked.
    CNICProfile dynamic = WEPProfile(false, "0a1b2c3d4e", 0, false);
    dynamic.Set8021XEnabled(TRUE);
    dynamic.SetKeyMethod(kKeyMethodPEAPMSCHAPv2);
    Open(dynamic);
    EXPECT_FALSE(box(1008)->isChecked());
    // "0a1b" is 4 of the 10 digits a 64-bit hex key needs. The page change is refused with message
    // 52 and automatic keys are ticked, and with them the second click gets through.
    Type(1012, "0a1b");
    ClickTab(CPrivacySheet::kPageCertification);
    EXPECT_EQ(sheet_->GetTabs().currentIndex(), CPrivacySheet::kPageSecurity);
    EXPECT_EQ(messages_.Texts(), QStringList{Text(52)});
    EXPECT_TRUE(box(1008)->isChecked());
    ClickTab(CPrivacySheet::kPageCertification);
    EXPECT_EQ(sheet_->GetTabs().currentIndex(), CPrivacySheet::kPageCertification);
}

TEST_F(PrivacySheetTest, CertificationPageChecksCredentialsByKeyMethod) {
    // PEAP from the Security page: the Certification page's check speaks under its title.
    Open(EAPProfile(kKeyMethodPEAPMSCHAPv2));
    ClickOk();
    EXPECT_FALSE(Accepted());
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0].title, Text(28));
    EXPECT_EQ(messages_.shown[0].text, Text(23));

    // On the Certification page: controls by method, then the credentials in their order.
    messages_.shown.clear();
    ClickTab(CPrivacySheet::kPageCertification);
    // PEAP uses neither the client certificate list 1029 nor the e-mail field 1044. The server
    // name 1041 stays closed until Verify 1114 is ticked.
    EXPECT_FALSE(combo(1029)->isEnabled());
    EXPECT_FALSE(edit(1044)->isEnabled());
    EXPECT_TRUE(edit(1035)->isEnabled());
    EXPECT_FALSE(box(1114)->isChecked());
    EXPECT_FALSE(edit(1041)->isEnabled());
    ClickBox(1114);
    EXPECT_TRUE(edit(1041)->isEnabled());
    struct Step {
        int field;
        const char* text;
        int message;
    };
    // Each step keeps the earlier fields' text and adds one more, so the messages show the order
    // of checks. A blank server name gives 25; a server name with no user name gives 23; a user
    // name without a password gives 24.
    const Step steps[] = {{1041, "  ", 25}, {1041, " radius.corp ", 23}, {1035, "jo", 24}};
    for (const Step& step : steps) {
        messages_.shown.clear();
        Type(step.field, step.text);
        ClickOk();
        EXPECT_FALSE(Accepted());
        EXPECT_EQ(messages_.Texts(), QStringList{Text(step.message)}) << step.text;
    }
    Type(1038, "pa55word");
    ClickOk();
    ASSERT_TRUE(Accepted()) << messages_.Texts().join("|").toStdString();
    const CNICProfile& stored = sheet_->Profile();
    // The login name is the typed user name, and the surrounding spaces of the server name are
    // gone from the stored domain name.
    EXPECT_EQ(stored.GetUserName(), "jo");
    EXPECT_EQ(stored.GetPassword(), "pa55word");
    EXPECT_EQ(stored.GetLoginName(), "jo");
    EXPECT_EQ(stored.GetDomainName(), "radius.corp");
    EXPECT_EQ(stored.GetKeyMethod(), kKeyMethodPEAPMSCHAPv2);
    EXPECT_TRUE(stored.IsValid());

    // LEAP: only user name and password.
    messages_.shown.clear();
    Open(EAPProfile(kKeyMethodLEAP));
    ClickTab(CPrivacySheet::kPageCertification);
    // LEAP disables the certificate lists, Verify, the server name and the e-mail field, leaving
    // user name and password.
    for (int id : {1029, 1114, 1032, 1041, 1044})
        EXPECT_FALSE(FindDialogControl(sheet_.get(), id)->isEnabled()) << id;
    Type(1035, "leap-user");
    ClickOk();
    EXPECT_EQ(messages_.Texts(), QStringList{Text(24)});
    // The missing password's message puts the focus on the password field.
    EXPECT_EQ(QApplication::focusWidget(), edit(1038));
}

// Two client certificates and one authority are imported first, so the lists have something to
// choose from.
TEST_F(PrivacySheetTest, TLSUserCertificateGivesThumbprintAndLoginName) {
    const std::string first = ImportClient("Alice", "alice@corp.example.com");
    const std::string second = ImportClient("Bob", "bob@mail.corp.example.com");
    const std::string authority = ImportAuthority();
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    ASSERT_FALSE(authority.empty());

    Open(EAPProfile(kKeyMethodTLS));
    EXPECT_EQ(combo(1000)->currentText(), QStringLiteral("WPA"));
    EXPECT_EQ(combo(1006)->currentText(), QStringLiteral("TLS"));
    ClickTab(CPrivacySheet::kPageCertification);
    ASSERT_EQ(Items(1029).size(), 2);
    const int alice = combo(1029)->findData(QString::fromStdString(first));
    const int bob = combo(1029)->findData(QString::fromStdString(second));
    ASSERT_GE(alice, 0);
    ASSERT_GE(bob, 0);
    // A list entry starts with the certificate's name, three spaces and the issue label.
    EXPECT_TRUE(Items(1029)[alice].startsWith("Alice   [Issued: "));
    EXPECT_EQ(Items(1032), QStringList{"Test Root CA"});
    // TLS takes no user name or password.
    EXPECT_FALSE(edit(1035)->isEnabled());
    EXPECT_FALSE(edit(1038)->isEnabled());
    // The user picks the certificate that is not selected yet.
    const bool pickBob = combo(1029)->currentIndex() != bob;
    const std::string chosen = pickBob ? second : first;
    const std::string email = pickBob ? "bob@mail.corp.example.com" : "alice@corp.example.com";
    combo(1029)->setFocus();
    QTest::keyClick(combo(1029), pickBob ? (bob > alice ? Qt::Key_Down : Qt::Key_Up)
                                         : (alice > bob ? Qt::Key_Down : Qt::Key_Up));
    ASSERT_EQ(combo(1029)->currentData().toString().toStdString(), chosen);
    // Picking a certificate fills the e-mail field from that certificate's e-mail name, and OK
    // stores it as the login name.
    EXPECT_EQ(edit(1044)->text().toStdString(), email);
    ClickBox(1114);
    Type(1041, "radius.corp.example.com");
    ClickOk();
    ASSERT_TRUE(Accepted()) << messages_.Texts().join("|").toStdString();
    const CNICProfile& stored = sheet_->Profile();
    EXPECT_EQ(stored.GetCertificateName(), chosen);
    EXPECT_EQ(stored.GetLoginName(), email);
    EXPECT_EQ(stored.GetCAName(), authority);
    EXPECT_EQ(stored.GetDomainName(), "radius.corp.example.com");
    EXPECT_EQ(stored.GetKeyMethod(), kKeyMethodTLS);
    EXPECT_TRUE(stored.IsValid());

    // Opened again, the stored certificate and authority are the ones selected.
    CNICProfile again = stored;
    Open(again);
    ClickTab(CPrivacySheet::kPageCertification);
    EXPECT_EQ(combo(1029)->currentData().toString().toStdString(), chosen);
    EXPECT_TRUE(box(1114)->isChecked());
    EXPECT_EQ(combo(1032)->currentData().toString().toStdString(), authority);
    // Verify unticked: the server name is cleared and no authority is stored.
    ClickBox(1114);
    EXPECT_TRUE(edit(1041)->text().isEmpty());
    ClickOk();
    ASSERT_TRUE(Accepted());
    EXPECT_TRUE(sheet_->Profile().GetCAName().empty());
    EXPECT_TRUE(sheet_->Profile().GetDomainName().empty());
}

// Through its accessibility toggle action (what a screen reader or an automation client uses, no
// click involved) the Verify box still enables the authority list and the server name, and
// unticked this way it disables them and clears the server name.
TEST_F(PrivacySheetTest, VerifyBoxToggledByAnAccessibilityClientDrivesItsFields) {
    Open(EAPProfile(kKeyMethodPEAPMSCHAPv2));
    ClickTab(CPrivacySheet::kPageCertification);
    // The interface object belongs to Qt's accessibility cache and is not deleted here.
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(box(1114));
    ASSERT_NE(access, nullptr);
    ASSERT_NE(access->actionInterface(), nullptr);
    // Each call toggles the box once through the action interface, with no mouse or key event
    // involved.
    const auto toggle = [&] {
        access->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    };
    toggle();
    ASSERT_TRUE(box(1114)->isChecked());
    EXPECT_TRUE(combo(1032)->isEnabled());
    EXPECT_TRUE(edit(1041)->isEnabled());
    Type(1041, "CORP");
    toggle();
    ASSERT_FALSE(box(1114)->isChecked());
    EXPECT_FALSE(combo(1032)->isEnabled());
    EXPECT_FALSE(edit(1041)->isEnabled());
    EXPECT_TRUE(edit(1041)->text().isEmpty());
}

// The button is a child of the main window, so it shows whether the sheet has disabled the
// window's contents.
TEST_F(PrivacySheetTest, TimerFollowsTheMainWindowOnTheVirtualClock) {
    QPushButton content(QStringLiteral("content"), &main_);
    Open(CNICProfile(5));
    ASSERT_TRUE(sheet_->IsFollowTimerArmed());
    main_.hide();
    // 499 ms is one short of the 500 ms period, so the sheet is still shown; the next millisecond
    // hides it with its hidden parent.
    loop_->RunFor(499);
    EXPECT_TRUE(sheet_->isVisible());
    loop_->RunFor(1);
    EXPECT_FALSE(sheet_->isVisible());
    main_.show();
    loop_->RunFor(500);
    EXPECT_TRUE(sheet_->isVisible());
    EXPECT_FALSE(content.isEnabled());
    // The main window enables itself while both are hidden; shown again, the sheet disables it
    // again.
    main_.hide();
    loop_->RunFor(500);
    EXPECT_FALSE(sheet_->isVisible());
    content.setEnabled(true);
    main_.show();
    loop_->RunFor(500);
    EXPECT_TRUE(sheet_->isVisible());
    EXPECT_FALSE(content.isEnabled());
    // Cancel (id 2) closes the sheet, re-enables the main window's contents and stops the timer.
    control<QPushButton>(2)->click();
    EXPECT_FALSE(sheet_->isVisible());
    EXPECT_TRUE(content.isEnabled());
    EXPECT_FALSE(sheet_->IsFollowTimerArmed());
}

// Each case runs the sheet modally, with OK or with Cancel, and checks the profile afterwards.
TEST_F(PrivacySheetTest, RunSecuritySheetCopiesBackOnlyOnOk) {
    const CNICProfile original = WEPProfile(false, "0a1b2c3d4e", 0, false);
    SecuritySheetRequest request;
    request.title = Text(49);
    request.wpaCapable = true;
    struct Case {
        bool ok;
        bool result;
    };
    // Case is copied by value; the lambda below captures it by reference, but it runs before
    // RunSecuritySheet returns, while c is still alive.
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        CNICProfile profile = original;
        QString title;
        // The zero-delay timer fires inside the modal loop, once the sheet is the active modal
        // widget. The ASSERT in it returns only from the lambda.
        QTimer::singleShot(0, [&] {
            auto* sheet = qobject_cast<CPrivacySheet*>(QApplication::activeModalWidget());
            ASSERT_NE(sheet, nullptr);
            title = sheet->windowTitle();
            auto* key = FindDialogControlAs<QLineEdit>(sheet, 1012);
            auto* confirmation = FindDialogControlAs<QLineEdit>(sheet, 1022);
            // setText fills both fields directly rather than typing into them.
            key->setText(QStringLiteral("ffeeddccbb"));
            confirmation->setText(QStringLiteral("ffeeddccbb"));
            QTest::mouseClick(FindDialogControlAs<QPushButton>(sheet, c.ok ? 1 : 2),
                              Qt::LeftButton);
        });
        // The dialog title comes from the request's string id 49; the result follows the button
        // clicked.
        EXPECT_EQ(RunSecuritySheet(&main_, profile, request), c.result);
        EXPECT_EQ(title, QStringLiteral("Privacy Configuration"));
        std::string key;
        BOOL ascii = FALSE;
        profile.GetKeyString(0, &ascii, key);
        // OK copies the new key back upper-cased; Cancel leaves the original key in place.
        EXPECT_EQ(key, c.ok ? "FFEEDDCCBB" : "0A1B2C3D4E");
        if (!c.ok) {
            // After Cancel the profile equals the original both as a whole and in its privacy
            // part.
            EXPECT_TRUE(profile == original && WEPPart(profile) == WEPPart(original));
        }
    }
}

// A WEP profile and a pre-shared key profile each show a different set of controls, and both sets
// are checked.
TEST_F(PrivacySheetTest, EveryControlHasAnAccessibleName) {
    for (const CNICProfile& profile :
         {WEPProfile(false, "0a1b2c3d4e", 0, false), PSKProfile("pre-shared secret")}) {
        Open(profile);
        for (QWidget* widget : sheet_->findChildren<QWidget*>()) {
            // Only widgets that carry a dialog id count, and labels and group boxes are skipped.
            if (!widget->property(kDialogIdProperty).isValid() ||
                qobject_cast<QLabel*>(widget) != nullptr ||
                qobject_cast<QGroupBox*>(widget) != nullptr)
                continue;
            const int id = widget->property(kDialogIdProperty).toInt();
            EXPECT_FALSE(widget->accessibleName().isEmpty())
                << "control " << id << " (" << widget->metaObject()->className() << ")";
            // A '&' would mark a mnemonic left in the name.
            EXPECT_FALSE(widget->accessibleName().contains(QLatin1Char('&'))) << id;
        }
    }
}

// Pictures of both pages for each kind of security, for review (build/screenshots/).
TEST_F(PrivacySheetTest, ScreenshotsOfBothPagesForEachKindOfSecurity) {
    ImportClient("Alice", "alice@corp.example.com");
    ImportAuthority();
    CNICProfile peap = EAPProfile(kKeyMethodPEAPMSCHAPv2);
    peap.SetUserName("jo");
    peap.SetPassword("pa55word");
    peap.SetLoginName("jo");
    CNICProfile tls = EAPProfile(kKeyMethodTLS);
    tls.SetLoginName("alice@corp.example.com");
    // The authority is looked up again by name in ROOT after its import.
    tls.SetCAName(Thumbprint("ROOT", "Test Root CA"));
    tls.SetDomainName("radius.corp.example.com");
    const struct {
        const char* name;
        CNICProfile profile;
    } kinds[] = {{"wep", WEPProfile(true, "Secret-Key-13", 0, false)},
                 {"wpa-psk", PSKProfile("pre-shared secret")},
                 {"wpa-peap", peap},
                 {"wpa-tls", tls}};
    // NETPANEL_SCREENSHOT_DIR picks the folder. Without it, the relative "screenshots" folder is
    // created under the working directory.
    const char* dir = std::getenv("NETPANEL_SCREENSHOT_DIR");
    const QString folder =
        dir != nullptr ? QString::fromLocal8Bit(dir) : QStringLiteral("screenshots");
    QDir().mkpath(folder);
    for (const auto& kind : kinds) {
        Open(kind.profile);
        const char* pages[] = {"security", "certification"};
        for (int page = 0; page < 2; ++page) {
            // Page 0 is named security and page 1 certification, matching the pages array, and the
            // ASSERT checks the tab really changed.
            ClickTab(page);
            ASSERT_EQ(sheet_->GetTabs().currentIndex(), page) << kind.name;
            // Pending events are handled before grabbing, so the image shows the page just
            // switched to.
            QApplication::processEvents();
            const QImage image = sheet_->grab().toImage();
            EXPECT_GE(image.width(), 300);
            const QString path =
                QStringLiteral("%1/security-sheet-%2-%3.png")
                    .arg(folder, QString::fromLatin1(kind.name), QString::fromLatin1(pages[page]));
            EXPECT_TRUE(image.save(path)) << path.toStdString();
        }
        // Opening a valid profile and switching pages must not show any message box.
        EXPECT_TRUE(messages_.shown.empty()) << kind.name;
    }
}

}  // namespace

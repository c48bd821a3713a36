// CSecurityPage: the Security page of the security sheet. Authentication mode, encryption, 802.1X
// with its EAP type, automatic keys, and the pre-shared (WPA) or pre-configured (WEP) key fields,
// with the rules that keep them consistent and the checks that guard what is stored.
#pragma once

#include <memory>

#include <QString>
#include <QWidget>

class CPrivacySheet;
class CMaskEditCtrl;

namespace Ui {
class CSecurityPage;
}

class CSecurityPage : public QWidget {
    Q_OBJECT
  public:
    // Entries of the authentication list, by index.
    enum AuthIndex { kAuthOpen = 0, kAuthShared = 1, kAuthWPAPSK = 2, kAuthWPA = 3 };
    // Entries of the key format and length lists, by index.
    enum FormatIndex { kFormatAscii = 0, kFormatHex = 1 };
    enum LengthIndex { kLength64 = 0, kLength128 = 1 };

    explicit CSecurityPage(CPrivacySheet& sheet);
    ~CSecurityPage() override;

    // Fills the controls from the sheet's profile and runs the rules.
    void OnSetActive();
    // Stores the controls into the sheet's profile; false (with the focus on the field at fault)
    // when the page may not be left.
    bool OnKillActive();
    // The check the Certification page runs when OK is pressed there.
    bool CheckFromOtherPage();
    // The field a refused leaving pointed at (null when none).
    QWidget* FailedField() const { return m_pFailedField; }

    // Characters a WEP key of a format and length has (unset counts as hex and 64 bits).
    static int WEPKeyLimit(int format, int length);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void ApplyAuthenticationRules();
    void Apply8021XRule();
    void OnAutoKeysClicked();
    void ApplyAutoKeysCleared();
    void ApplyFormatLengthRule();
    void UpdateKeyControls();
    void EnsureEncryption(int value, const QString& text);
    bool CheckWEPKey(bool okPressed);
    void Refuse(QWidget* field, int stringId);
    int SelectedAuth() const;
    bool IsAdHoc() const;

    CPrivacySheet& m_Sheet;
    std::unique_ptr<Ui::CSecurityPage> m_pUi;
    bool m_bInAuthRules = false;
    bool m_bAdapterListsAES = false;
    QWidget* m_pFailedField = nullptr;
};

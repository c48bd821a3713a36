// CWPACertPage: the Certification page of the security sheet. The user certificate and the
// certificate authority (from the "MY" and "ROOT" stores, by thumbprint) and the credentials of
// the 802.1X key methods: user name, password, server name and login name.
#pragma once

#include <memory>

#include <QWidget>

class CPrivacySheet;

namespace Ui {
class CWPACertPage;
}

class CWPACertPage : public QWidget {
    Q_OBJECT
  public:
    explicit CWPACertPage(CPrivacySheet& sheet);
    ~CWPACertPage() override;

    // Enables and fills the controls by the key method of the sheet's profile.
    void OnSetActive();
    // Stores the credentials into the sheet's profile; false (with the focus on the field at
    // fault) when the page may not be left.
    bool OnKillActive();
    // The check the Security page runs when OK is pressed there.
    bool CheckFromOtherPage();
    QWidget* FailedField() const { return m_pFailedField; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void FillCertificateList(int listId, const char* storeName);
    void OnVerifyClicked();
    void OnUserCertificateSelected(int index);
    void SelectById(int listId, const QString& thumbprint);
    QString SelectedId(int listId) const;
    bool Refuse(QWidget* field, int stringId);
    bool RefuseCheck(int stringId);

    CPrivacySheet& m_Sheet;
    std::unique_ptr<Ui::CWPACertPage> m_pUi;
    QString m_strUserCertificate;  // the remembered user certificate id
    QWidget* m_pFailedField = nullptr;
    bool m_bFilling = false;
};

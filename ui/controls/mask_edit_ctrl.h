// CMaskEditCtrl: a key field that hides its text and, in hexadecimal mode, keeps only the hex
// digits before the first other character typed (with a beep while it has the focus).
#pragma once

#include <memory>

#include <QLineEdit>

class QStyle;

class CMaskEditCtrl : public QLineEdit {
    Q_OBJECT
  public:
    static constexpr int kModeHex = 0;
    static constexpr int kModeAscii = 1;

    explicit CMaskEditCtrl(QWidget* parent = nullptr);
    ~CMaskEditCtrl() override;

    // kModeHex or kModeAscii; switching to hex forgets the last accepted text.
    void SetMode(int mode);
    int GetMode() const { return m_nMode; }
    const QString& GetLastAccepted() const { return m_strLastAccepted; }

  private:
    void OnTextChanged(const QString& text);

    int m_nMode = kModeHex;
    QString m_strLastAccepted;
    bool m_bRestoring = false;
    std::unique_ptr<QStyle> m_pMaskStyle;  // set on this field only
};

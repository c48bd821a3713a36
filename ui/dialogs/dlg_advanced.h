// CDlgAdvanced: the radio tuning values of the Configuration page's working profile (power save,
// RTS and fragmentation thresholds, Nitro time). Modeless, created once and hidden; while it shows,
// the main sheet is disabled, and closing it (OK, Cancel, Escape, the close box) enables it again.
#pragma once

#include <functional>
#include <memory>

#include <QDialog>

#include "platform/win_types.h"

class CNICProfile;
class CSpinButtons;
class QAbstractButton;
class QLineEdit;

namespace Ui {
class CDlgAdvanced;
}

class CDlgAdvanced : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kRTSMax = 2346;
    static constexpr int kRTSDisabled = 2347;
    static constexpr int kFragMin = 256;
    static constexpr int kFragMax = 2345;
    static constexpr int kFragDisabled = 2346;
    static constexpr int kNitroMax = 5000;
    static constexpr int kNitroDisabled = -1;
    static constexpr int kNitroShownWhenDisabled = 1400;

    // The record the dialog edits while it shows.
    struct Record {
        int nPowerMode = 1;  // 1 off, 2 on
        WORD wRTS = 0;
        WORD wFrag = 0;
        int nNitroTime = kNitroDisabled;
        int nStartAdhocMode = 0;
    };

    // enableSheet(false) disables the main sheet while the dialog shows; (true) enables it again.
    CDlgAdvanced(QWidget* parent, std::function<void(bool)> enableSheet);
    ~CDlgAdvanced() override;

    // Loads the record from profile, fills the controls, disables the sheet and shows the dialog
    // centred over its parent. profile must outlive the dialog's showing.
    void ShowForProfile(CNICProfile* profile);
    const Record& GetRecord() const { return m_Record; }

  public slots:
    void accept() override;
    void reject() override;

  private:
    void ApplyEnableRules();
    void FinishShowing();

    std::unique_ptr<Ui::CDlgAdvanced> m_pUi;
    std::function<void(bool)> m_fnEnableSheet;
    CNICProfile* m_pProfile = nullptr;
    Record m_Record;
};

/*
 * Edits a profile's power save mode, RTS and fragmentation thresholds and Nitro time through spin
 * fields paired with Enable/Disable radios. ShowForProfile copies the profile into m_Record, fills
 * the controls and disables the main sheet through the callback. accept reads the controls back
 * into m_Record and the profile, while reject leaves both unchanged; both end in FinishShowing,
 * which forgets the profile and re-enables the sheet. ApplyEnableRules runs after every radio
 * click to keep each field's state and shown number in line with its radio.
 */
#include "ui/dialogs/dlg_advanced.h"

#include <algorithm>

#include <QScreen>

#include "config/nic_profile.h"
#include "ui/controls/spin_buttons.h"
#include "ui/dialog_ids.h"
#include "ui/string_table.h"
#include "ui_dlg_advanced.h"

namespace {

struct StartModeEntry {
    int stringId;
    int value;
};
// The ad hoc start modes in list order.
constexpr StartModeEntry kStartModes[] = {{56, 0}, {55, 6}, {53, 2}, {54, 4}};

constexpr int kPowerSaveOn = 2;
constexpr int kFieldDigits = 4;

// Shows exactly value in the spin's field (the spin itself keeps a position within its range).
void ShowValue(CSpinButtons* spin, int value) {
    // Setting the text after the position lets a field show an out-of-range number, such as 2347
    // for RTS off, which accept later reads back through GetTypedNumber.
    spin->SetPos(value);
    spin->GetBuddy()->setText(QString::number(value));
}

// One enable rule: the field and its spin follow the Enable radio; disabled, the field shows
// shownWhenDisabled; enabled, a number above enabledAbove becomes enabledValue.
void ApplyRule(QAbstractButton* enable, CSpinButtons* spin, int shownWhenDisabled, int enabledAbove,
               int enabledValue) {
    const bool enabled = enable->isChecked();
    spin->setEnabled(enabled);
    spin->GetBuddy()->setEnabled(enabled);
    // On enabling, a number above enabledAbove (such as the off marker) or a negative one is
    // replaced by the spin's position, limited to 0..enabledValue, so RTS showing 2347 becomes at
    // most 2346.
    if (!enabled)
        ShowValue(spin, shownWhenDisabled);
    else if (spin->GetTypedNumber() > enabledAbove || spin->GetTypedNumber() < 0)
        ShowValue(spin, std::min(std::max(spin->GetPos(), 0), enabledValue));
}

}  // namespace

CDlgAdvanced::CDlgAdvanced(QWidget* parent, std::function<void(bool)> enableSheet)
    : QDialog(parent),
      m_pUi(std::make_unique<Ui::CDlgAdvanced>()),
      m_fnEnableSheet(std::move(enableSheet)) {
    m_pUi->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setModal(false);

    struct SpinSetup {
        CSpinButtons* spin;
        QLineEdit* edit;
        int lower;
        int upper;
    };
    // Spin ranges: RTS 0..2346, fragmentation 256..2345, Nitro 0..5000; each field accepts at most
    // four digits.
    const SpinSetup spins[] = {{m_pUi->id1107, m_pUi->id1090, 0, kRTSMax},
                               {m_pUi->id1108, m_pUi->id1092, kFragMin, kFragMax},
                               {m_pUi->id254, m_pUi->id255, 0, kNitroMax}};
    for (const SpinSetup& setup : spins) {
        setup.edit->setMaxLength(kFieldDigits);
        setup.spin->SetRange(setup.lower, setup.upper);
        setup.spin->SetBuddy(setup.edit);
    }
    for (const StartModeEntry& entry : kStartModes)
        m_pUi->id1113->addItem(LoadString(entry.stringId), entry.value);
    m_pUi->id1113->setCurrentIndex(0);
    // The start mode only travels with the profile; the user never sees it.
    m_pUi->id1113->hide();
    m_pUi->labelAdhoc->hide();

    const QRadioButton* radios[] = {m_pUi->id1095, m_pUi->id1096, m_pUi->id1097,
                                    m_pUi->id1098, m_pUi->id251,  m_pUi->id252};
    // Any radio click re-runs the rules for all three fields.
    for (const QRadioButton* radio : radios)
        connect(radio, &QAbstractButton::clicked, this, [this] { ApplyEnableRules(); });
    connect(m_pUi->id1, &QPushButton::clicked, this, &CDlgAdvanced::accept);
    connect(m_pUi->id2, &QPushButton::clicked, this, &CDlgAdvanced::reject);
    // Runs after setupUi so the "id" names exist. The loop below then copies each field's
    // accessible name, set here from its buddy label, onto its spin.
    BindDialogIds(this);
    for (const SpinSetup& setup : spins)
        setup.spin->setAccessibleName(setup.edit->accessibleName());
}

CDlgAdvanced::~CDlgAdvanced() = default;

void CDlgAdvanced::ShowForProfile(CNICProfile* profile) {
    m_pProfile = profile;
    // The profile stores power save as nonzero or zero; the record stores it as 2 or 1.
    m_Record.nPowerMode = profile->m_nPowerMode != 0 ? kPowerSaveOn : 1;
    // Clamped so the WORD cast cannot wrap; 2347 and 2346 are the values for the thresholds
    // switched off.
    m_Record.wRTS = static_cast<WORD>(std::clamp(profile->m_nRTSThreshold, 0, kRTSDisabled));
    m_Record.wFrag = static_cast<WORD>(std::clamp(profile->m_nFragmentThreshold, 0, kFragDisabled));
    // Keeps the -1 marker and caps any other value at 5000.
    m_Record.nNitroTime = profile->m_nNitroTime == kNitroDisabled
                              ? kNitroDisabled
                              : std::min(profile->m_nNitroTime, kNitroMax);
    m_Record.nStartAdhocMode = profile->m_nStartAdhocNetworkType;

    m_pUi->id1094->setChecked(m_Record.nPowerMode == kPowerSaveOn);
    ShowValue(m_pUi->id1107, m_Record.wRTS);
    m_pUi->id1095->setChecked(m_Record.wRTS == kRTSDisabled);
    m_pUi->id1096->setChecked(m_Record.wRTS != kRTSDisabled);
    ShowValue(m_pUi->id1108, m_Record.wFrag);
    // Fragmentation is off when the stored value is above 2345, which after the clamp means 2346.
    m_pUi->id1097->setChecked(m_Record.wFrag > kFragMax);
    m_pUi->id1098->setChecked(m_Record.wFrag <= kFragMax);
    const bool nitroOn = m_Record.nNitroTime != kNitroDisabled && m_Record.nNitroTime <= kNitroMax;
    m_pUi->id251->setChecked(!nitroOn);
    m_pUi->id252->setChecked(nitroOn);
    // With Nitro off, the field shows 1400 as a placeholder.
    ShowValue(m_pUi->id254, nitroOn ? m_Record.nNitroTime : kNitroShownWhenDisabled);
    const int mode = m_pUi->id1113->findData(m_Record.nStartAdhocMode);
    // A start mode not in the list leaves the combo at its current entry.
    if (mode >= 0)
        m_pUi->id1113->setCurrentIndex(mode);
    m_pUi->id1113->setEnabled(profile->m_nNetworkMode != kNetworkModeInfrastructure);

    // Runs after the radios are set, so the fields' enabled state and numbers match them.
    ApplyEnableRules();
    if (m_fnEnableSheet)
        m_fnEnableSheet(false);
    adjustSize();
    const QWidget* over = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    // Centres over the parent's top-level window when it is visible, otherwise over the screen's
    // available area.
    const QRect area = over != nullptr && over->isVisible() ? over->frameGeometry()
                                                            : screen()->availableGeometry();
    move(area.center() - rect().center());
    show();
    raise();
    activateWindow();
}

void CDlgAdvanced::ApplyEnableRules() {
    ApplyRule(m_pUi->id1096, m_pUi->id1107, kRTSDisabled, kRTSMax, kRTSMax);
    ApplyRule(m_pUi->id1098, m_pUi->id1108, kFragDisabled, kFragMax, kFragMax);
    if (!m_pUi->id252->isChecked()) {
        m_pUi->id254->setEnabled(false);
        m_pUi->id255->setEnabled(false);
        ShowValue(m_pUi->id254, kNitroShownWhenDisabled);
    } else {
        ApplyRule(m_pUi->id252, m_pUi->id254, kNitroShownWhenDisabled, kNitroMax - 1, kNitroMax);
    }
}

void CDlgAdvanced::accept() {
    m_Record.nPowerMode = m_pUi->id1094->isChecked() ? kPowerSaveOn : 1;
    const int rtsTyped = m_pUi->id1107->GetTypedNumber();
    const int fragTyped = m_pUi->id1108->GetTypedNumber();
    int rts = m_pUi->id1107->GetPos();
    int frag = m_pUi->id1108->GetPos();
    // A number typed beyond a field's range stands for that value switched off.
    if (rtsTyped > rts)
        rts = kRTSDisabled;
    if (fragTyped > frag)
        frag = kFragDisabled;
    m_Record.wRTS = static_cast<WORD>(rts);
    m_Record.wFrag = static_cast<WORD>(frag);
    // With id251 checked, Nitro is stored as off; otherwise a number over 5000 is stored as 5000.
    if (m_pUi->id251->isChecked()) {
        m_Record.nNitroTime = kNitroDisabled;
    } else {
        const int typed = m_pUi->id254->GetTypedNumber();
        m_Record.nNitroTime = typed > kNitroMax ? kNitroMax : m_pUi->id254->GetPos();
    }
    m_Record.nStartAdhocMode = m_pUi->id1113->currentData().toInt();

    // Without a profile from ShowForProfile, only m_Record changes.
    if (m_pProfile != nullptr) {
        // Power save goes back to the profile as 2 or 0.
        m_pProfile->m_nPowerMode = m_Record.nPowerMode == kPowerSaveOn ? kPowerSaveOn : 0;
        m_pProfile->m_nRTSThreshold = m_Record.wRTS;
        m_pProfile->m_nFragmentThreshold = m_Record.wFrag;
        m_pProfile->m_nNitroTime = m_Record.nNitroTime;
        m_pProfile->m_nStartAdhocNetworkType = m_Record.nStartAdhocMode;
    }
    // The sheet is re-enabled before QDialog::accept hides the dialog.
    FinishShowing();
    QDialog::accept();
}

void CDlgAdvanced::reject() {
    // Escape and the close box also reach reject, so every way of closing re-enables the sheet.
    FinishShowing();
    QDialog::reject();
}

void CDlgAdvanced::FinishShowing() {
    // Clearing the pointer keeps a later accept without a new ShowForProfile from writing to a
    // profile that may no longer exist.
    m_pProfile = nullptr;
    if (m_fnEnableSheet)
        m_fnEnableSheet(true);
}

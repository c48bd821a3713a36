/*
 * Tests CDlgAdvanced, which edits a profile's power save, RTS and fragmentation thresholds, nitro
 * time and ad hoc start mode. ShowForProfile loads the fields from the given CNICProfile and,
 * through the callback passed at construction, disables the owning sheet. OK writes the fields
 * back into that same profile, while Cancel or Escape leaves it as it was; both re-enable the
 * sheet. For RTS and fragmentation, an out-of-range value is stored on OK as the threshold's
 * disabled value: 2347 for RTS and 2346 for fragmentation.
 */
#include <gtest/gtest.h>

#include <memory>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "config/nic_profile.h"
#include "platform/clock.h"
#include "ui/controls/spin_buttons.h"
#include "ui/dialog_ids.h"
#include "ui/dialogs/dlg_advanced.h"

namespace {

class AdvancedDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The callback records whether the dialog wants the sheet enabled; sheetEnabled_ starts
        // true.
        dialog_ = std::make_unique<CDlgAdvanced>(&sheet_,
                                                 [this](bool enable) { sheetEnabled_ = enable; });
        // RTS 500 and fragmentation 1000 lie within range, so by default their enabled radios are
        // shown.
        profile_.m_nPowerMode = 0;
        profile_.m_nRTSThreshold = 500;
        profile_.m_nFragmentThreshold = 1000;
        profile_.m_nNitroTime = 1400;
    }
    template <class T>
    T* control(int id) {
        // The control is found by its numeric dialog id; a missing one is reported with that id.
        T* widget = FindDialogControlAs<T>(dialog_.get(), id);
        EXPECT_NE(widget, nullptr) << "control " << id;
        return widget;
    }
    QString field(int id) { return control<QLineEdit>(id)->text(); }
    void typeInto(int id, const QString& text) {
        QLineEdit* edit = control<QLineEdit>(id);
        // Selects all first, so the typed text replaces the field's content instead of being
        // inserted into it.
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    // A click on the radio's indicator, where a user clicks.
    void clickRadio(int id) {
        QRadioButton* radio = control<QRadioButton>(id);
        QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(6, radio->height() / 2));
    }
    // In these tests id 1 is OK and id 2 is Cancel.
    void clickOk() { QTest::mouseClick(control<QPushButton>(1), Qt::LeftButton); }

    QWidget sheet_;
    bool sheetEnabled_ = true;
    CNICProfile profile_;
    std::unique_ptr<CDlgAdvanced> dialog_;
};

TEST_F(AdvancedDialogTest, RTSAboveTheRangeShowsDisabledAndStoresTheDisabledValue) {
    // 3000 is above the RTS range. The dialog checks radio 1095, shows 2347 in a disabled field
    // with disabled spin buttons, and OK stores 2347.
    profile_.m_nRTSThreshold = 3000;
    dialog_->ShowForProfile(&profile_);
    EXPECT_TRUE(control<QRadioButton>(1095)->isChecked());
    EXPECT_FALSE(control<QRadioButton>(1096)->isChecked());
    EXPECT_EQ(field(1090), QStringLiteral("2347"));
    EXPECT_FALSE(control<QLineEdit>(1090)->isEnabled());
    EXPECT_FALSE(control<CSpinButtons>(1107)->isEnabled());
    clickOk();
    EXPECT_EQ(profile_.m_nRTSThreshold, 2347);
    // Fragmentation was within range and untouched, so it keeps 1000.
    EXPECT_EQ(profile_.m_nFragmentThreshold, 1000);
}

TEST_F(AdvancedDialogTest, FragmentationTypedBeyondTheRangeStoresTheDisabledValue) {
    dialog_->ShowForProfile(&profile_);
    EXPECT_TRUE(control<QRadioButton>(1098)->isChecked());
    // The field accepts 9999 as typed; only OK turns it into the disabled value 2346.
    typeInto(1092, QStringLiteral("9999"));
    EXPECT_EQ(field(1092), QStringLiteral("9999"));
    clickOk();
    EXPECT_EQ(profile_.m_nFragmentThreshold, 2346);
    // An RTS value typed within the range is stored as typed.
    dialog_->ShowForProfile(&profile_);
    typeInto(1090, QStringLiteral("1234"));
    clickOk();
    EXPECT_EQ(profile_.m_nRTSThreshold, 1234);
}

TEST_F(AdvancedDialogTest, NitroTimeShowsEnabledAtTheTopAndDisabledWith1400) {
    // 5000 is the nitro top and is shown enabled (radio 252) and stored unchanged.
    profile_.m_nNitroTime = 5000;
    dialog_->ShowForProfile(&profile_);
    EXPECT_TRUE(control<QRadioButton>(252)->isChecked());
    EXPECT_EQ(field(255), QStringLiteral("5000"));
    clickOk();
    EXPECT_EQ(profile_.m_nNitroTime, 5000);

    // -1 shows as disabled (radio 251), with 1400 in a disabled field.
    profile_.m_nNitroTime = -1;
    dialog_->ShowForProfile(&profile_);
    EXPECT_TRUE(control<QRadioButton>(251)->isChecked());
    EXPECT_EQ(field(255), QStringLiteral("1400"));
    EXPECT_FALSE(control<QLineEdit>(255)->isEnabled());
    // Enabling it takes the shown value; typing past the top stores the top.
    clickRadio(252);
    EXPECT_TRUE(control<QLineEdit>(255)->isEnabled());
    // 7000 is past the top, so OK stores 5000.
    typeInto(255, QStringLiteral("7000"));
    clickOk();
    EXPECT_EQ(profile_.m_nNitroTime, 5000);
}

TEST_F(AdvancedDialogTest, RadioClicksApplyTheEnableRules) {
    dialog_->ShowForProfile(&profile_);
    // Radio 1097 disables fragmentation and shows 2346. Radio 1098 enables it with 2345, one below
    // the disabled value, rather than the profile's 1000.
    clickRadio(1097);
    EXPECT_EQ(field(1092), QStringLiteral("2346"));
    EXPECT_FALSE(control<QLineEdit>(1092)->isEnabled());
    clickRadio(1098);
    EXPECT_EQ(field(1092), QStringLiteral("2345"));
    EXPECT_TRUE(control<QLineEdit>(1092)->isEnabled());
}

TEST_F(AdvancedDialogTest, SheetIsDisabledWhileShownAndCancelKeepsTheProfile) {
    // Power mode 2 shows box 1094 ticked. Unticking it and typing a new RTS value then count for
    // nothing once Cancel (id 2) is clicked.
    profile_.m_nPowerMode = 2;
    dialog_->ShowForProfile(&profile_);
    EXPECT_FALSE(sheetEnabled_);
    EXPECT_TRUE(dialog_->isVisible());
    EXPECT_TRUE(control<QCheckBox>(1094)->isChecked());
    control<QCheckBox>(1094)->setChecked(false);
    typeInto(1090, QStringLiteral("100"));
    QTest::mouseClick(control<QPushButton>(2), Qt::LeftButton);
    EXPECT_TRUE(sheetEnabled_);
    EXPECT_FALSE(dialog_->isVisible());
    EXPECT_EQ(profile_.m_nPowerMode, 2);
    EXPECT_EQ(profile_.m_nRTSThreshold, 500);

    // Escape closes it the same way; OK stores power save off as 0.
    dialog_->ShowForProfile(&profile_);
    QTest::keyClick(dialog_.get(), Qt::Key_Escape);
    EXPECT_TRUE(sheetEnabled_);
    dialog_->ShowForProfile(&profile_);
    control<QCheckBox>(1094)->setChecked(false);
    // With the box unticked, OK stores power mode 0.
    clickOk();
    EXPECT_EQ(profile_.m_nPowerMode, 0);
    EXPECT_TRUE(sheetEnabled_);
}

TEST_F(AdvancedDialogTest, StartModeListIsHiddenAndFollowsTheNetworkType) {
    // Start type 4 shows "G Only", and picking index 1 stores 6. The list stays hidden, but it is
    // enabled for ad hoc profiles and disabled for infrastructure ones.
    profile_.m_nStartAdhocNetworkType = 4;
    profile_.m_nNetworkMode = kNetworkModeAdHoc;
    dialog_->ShowForProfile(&profile_);
    QComboBox* modes = control<QComboBox>(1113);
    EXPECT_FALSE(modes->isVisible());
    EXPECT_EQ(modes->currentText(), QStringLiteral("G Only"));
    EXPECT_TRUE(modes->isEnabled());
    modes->setCurrentIndex(1);
    clickOk();
    EXPECT_EQ(profile_.m_nStartAdhocNetworkType, 6);
    profile_.m_nNetworkMode = kNetworkModeInfrastructure;
    dialog_->ShowForProfile(&profile_);
    EXPECT_FALSE(modes->isEnabled());
}

TEST(SpinButtons, HeldArrowsAccelerateOnTheClock) {
    // Step takes the time the arrow was first pressed, so the step size grows with how long the
    // arrow has been held on the virtual clock.
    auto clock = std::make_shared<VirtualClock>(10000);
    SetCurrentClock(clock);
    QLineEdit edit;
    CSpinButtons spin;
    spin.SetRange(0, 5000);
    spin.SetBuddy(&edit);
    spin.SetPos(100);
    const std::uint64_t pressed = clock->NowMs();
    // At the moment of pressing, the step is 1: 100 becomes 101.
    spin.Step(+1, pressed);
    EXPECT_EQ(edit.text(), QStringLiteral("101"));
    clock->Advance(1000);
    // After 1000 more on the clock the step is 16: 101 becomes 117.
    spin.Step(+1, pressed);
    EXPECT_EQ(edit.text(), QStringLiteral("117"));
    clock->Advance(1000);
    // After 2000 the step is 256. Going down gives 117 - 256, which is below the range, so the
    // value stops at the bottom, 0.
    spin.Step(-1, pressed);
    EXPECT_EQ(edit.text(), QStringLiteral("0"));  // 117 - 256, held at the bottom
    // Puts the real clock back, so later tests do not run on this virtual time.
    SetCurrentClock(std::make_shared<RealClock>());
}

}  // namespace

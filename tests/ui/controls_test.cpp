/*
 * Drives three custom controls through simulated keys and mouse clicks. CLumoComboBox completes
 * typed text against its items, CLumoListCtrl builds its columns from one newline-separated text
 * and fits their widths, and CMaskEditCtrl filters characters in hex or ASCII mode. RecordingBeeps
 * captures each beep as a pair of numbers instead of sounding it, so the tests can count beeps and
 * check their values. The mask edit tests show the window, focus it and wait for it to become
 * active before typing, because beeping depends on focus.
 */
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "tests/ui/ui_fakes.h"
#include "ui/controls/lumo_combo_box.h"
#include "ui/controls/lumo_list_ctrl.h"
#include "ui/controls/mask_edit_ctrl.h"

namespace {

// A shown, focused combo box holding profile names.
class ProfileComboTest : public ::testing::Test {
  protected:
    // The items are Office, Home Network and Home at indexes 0, 1 and 2. This makes "Home" both a
    // prefix of item 1 and an exact match for item 2.
    void SetUp() override {
        combo_.addItems(
            {QStringLiteral("Office"), QStringLiteral("Home Network"), QStringLiteral("Home")});
        // No current item and an empty edit, so each test types into a blank field.
        combo_.setCurrentIndex(-1);
        combo_.lineEdit()->clear();
        combo_.show();
        combo_.activateWindow();
        combo_.lineEdit()->setFocus();
    }
    QLineEdit* edit() { return combo_.lineEdit(); }

    RecordingBeeps beeps_;
    CLumoComboBox combo_;
};

TEST_F(ProfileComboTest, TypedLettersCompleteWithTheRestSelected) {
    // "Of" completes to Office with the rest, "fice", selected, so the next typed key overwrites
    // the suggestion.
    QTest::keyClicks(edit(), QStringLiteral("Of"));
    EXPECT_EQ(edit()->text(), QStringLiteral("Office"));
    EXPECT_EQ(edit()->selectedText(), QStringLiteral("fice"));
    // The next key replaces the selected rest and completes again.
    QTest::keyClicks(edit(), QStringLiteral("f"));
    EXPECT_EQ(edit()->text(), QStringLiteral("Office"));
    EXPECT_EQ(edit()->selectedText(), QStringLiteral("ice"));
}

TEST_F(ProfileComboTest, AnExactItemWinsOverALongerOneThatBeginsWithTheText) {
    // "Home" begins both items 1 and 2, but the exact match at index 2 is chosen.
    QTest::keyClicks(edit(), QStringLiteral("Home"));
    EXPECT_EQ(edit()->text(), QStringLiteral("Home"));
    EXPECT_EQ(combo_.currentIndex(), 2);
    // SelectString searches for a prefix match after the given start index: from -1 the first
    // match for "Ho" is 1, and from 1 it is 2. A differently cased text finds nothing.
    EXPECT_EQ(combo_.SelectString(-1, QStringLiteral("Ho")), 1);
    EXPECT_EQ(combo_.SelectString(1, QStringLiteral("Ho")), 2);
    EXPECT_EQ(combo_.SelectString(-1, QStringLiteral("home")), -1);  // case-sensitive
}

TEST_F(ProfileComboTest, BackspaceRemovesTheCompletionInsteadOfCompletingAgain) {
    QTest::keyClicks(edit(), QStringLiteral("Of"));
    // Backspace removes only the selected completion "fice" and turns completion off. The Delete
    // key that follows then finds nothing after the caret to remove.
    QTest::keyClick(edit(), Qt::Key_Backspace);
    EXPECT_EQ(edit()->text(), QStringLiteral("Of"));
    EXPECT_FALSE(combo_.IsAutoComplete());
    QTest::keyClick(edit(), Qt::Key_Delete);
    EXPECT_EQ(edit()->text(), QStringLiteral("Of"));
}

TEST_F(ProfileComboTest, EnterPicksTheNamedItemOrBeepsAndKeepsTheText) {
    QSignalSpy picked(&combo_, &CLumoComboBox::ItemPicked);
    // "Xy" begins no item, so nothing is completed.
    QTest::keyClicks(edit(), QStringLiteral("Xy"));
    EXPECT_EQ(edit()->text(), QStringLiteral("Xy"));
    // Return on an unmatched text gives exactly one beep, recorded as (500, 100), keeps the text
    // and emits no ItemPicked.
    QTest::keyClick(edit(), Qt::Key_Return);
    ASSERT_EQ(beeps_.beeps.size(), 1u);
    EXPECT_EQ(beeps_.beeps[0], std::make_pair(500, 100));
    EXPECT_EQ(edit()->text(), QStringLiteral("Xy"));
    EXPECT_EQ(picked.count(), 0);

    // Text set directly gets no completion. Enter then finds Office by prefix, emits its index 0,
    // fills in the full name and puts the caret after its 6 characters.
    edit()->setText(QStringLiteral("Offi"));
    QTest::keyClick(edit(), Qt::Key_Enter);
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.at(0).at(0).toInt(), 0);
    EXPECT_EQ(edit()->text(), QStringLiteral("Office"));
    EXPECT_EQ(edit()->cursorPosition(), 6);
    EXPECT_EQ(beeps_.beeps.size(), 1u);
}

TEST(LumoListCtrl, ColumnsComeFromOneTextAndFitHeadersAndContents) {
    CLumoListCtrl list;
    // Column titles are separated by '\n', one column per part.
    list.SetColumns(QStringLiteral("A\nB"));
    ASSERT_EQ(list.columnCount(), 2);
    EXPECT_EQ(list.headerItem()->text(0), QStringLiteral("A"));
    EXPECT_EQ(list.headerItem()->text(1), QStringLiteral("B"));

    // A second SetColumns replaces the previous columns rather than adding to them.
    list.SetColumns(QStringLiteral("ESSID\nBSSID\nChannel"));
    ASSERT_EQ(list.columnCount(), 3);
    QTreeWidgetItem row(&list);
    row.setText(0, QStringLiteral("a very long network name indeed"));
    row.setText(1, QStringLiteral("1"));
    // Each column is at least as wide as both its header hint and its widest cell, so the long
    // name makes column 0 the widest.
    list.AutoSizeColumns();
    EXPECT_GE(list.columnWidth(0), list.fontMetrics().horizontalAdvance(row.text(0)));
    EXPECT_GE(list.columnWidth(1), list.header()->sectionSizeHint(1));
    EXPECT_GT(list.columnWidth(0), list.columnWidth(1));
}

TEST(MaskEditCtrl, HexModeCutsAtTheFirstOtherCharacterAndBeepsOnlyWithFocus) {
    RecordingBeeps beeps;
    CMaskEditCtrl edit;
    // A new edit starts in hex mode with password echo.
    EXPECT_EQ(edit.echoMode(), QLineEdit::Password);
    edit.show();
    edit.activateWindow();
    edit.setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&edit));
    // "G" is not a hex digit, so the text is cut at it and one beep (550, 100) is recorded.
    QTest::keyClicks(&edit, QStringLiteral("1G"));
    EXPECT_EQ(edit.text(), QStringLiteral("1"));
    ASSERT_EQ(beeps.beeps.size(), 1u);
    EXPECT_EQ(beeps.beeps[0], std::make_pair(550, 100));
    // Lowercase and uppercase hex digits are both kept, with no further beep.
    QTest::keyClicks(&edit, QStringLiteral("aF9"));
    EXPECT_EQ(edit.text(), QStringLiteral("1aF9"));
    EXPECT_EQ(beeps.beeps.size(), 1u);

    // Without the focus the text is left alone and only the accepted part is remembered.
    edit.clearFocus();
    // Without focus, setText keeps all of "12z4" and makes no beep. GetLastAccepted holds only the
    // part before the first non-hex character.
    edit.setText(QStringLiteral("12z4"));
    EXPECT_EQ(edit.GetLastAccepted(), QStringLiteral("12"));
    EXPECT_EQ(beeps.beeps.size(), 1u);
}

TEST(MaskEditCtrl, AsciiModeKeepsEveryCharacter) {
    RecordingBeeps beeps;
    CMaskEditCtrl edit;
    // In ASCII mode the same keys are all kept and nothing beeps.
    edit.SetMode(CMaskEditCtrl::kModeAscii);
    edit.show();
    edit.activateWindow();
    edit.setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&edit));
    QTest::keyClicks(&edit, QStringLiteral("1G"));
    EXPECT_EQ(edit.text(), QStringLiteral("1G"));
    EXPECT_TRUE(beeps.beeps.empty());
}

}  // namespace

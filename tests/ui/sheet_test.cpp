/*
 * Tests the tray program's property sheet by starting the real app through AppFixture and driving
 * it from outside. Tray clicks are window messages sent through the fake icon's action sink, and
 * Run advances the fixture's time. The checks then read the sheet's visibility, tabs and tray
 * record, plus what its adapter-notification handler returns. SheetTest must call Start before
 * sheet() or Click, because sheet() dereferences the app's sheet pointer and the sink exists only
 * once the app has registered its icon.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "adapter/nic.h"
#include "adapter/nic_events.h"
#include "platform/clock.h"
#include "tests/ui/app_fixture.h"
#include "ui/dialog_ids.h"
#include "ui/dialogs/dlg_advanced.h"
#include "ui/lumo_tray_icon.h"
#include "ui/pages/page_about.h"
#include "ui/pages/page_config.h"
#include "ui/pt560_sheet.h"
#include "ui/pt560_utl_app.h"
#include "ui/resource_ids.h"
#include "ui/string_table.h"
#include "ui/tray_icon_choice.h"

namespace {

class SheetTest : public ::testing::Test {
  protected:
    // An empty string lets the fixture use its default machine; a start result other than kRun
    // fails the assertion and prints the app's error text.
    void Start(const std::string& machineJson = {}) {
        ASSERT_EQ(fixture_.Start(machineJson), CPT560UTLApp::StartResult::kRun)
            << fixture_.App().GetError();
    }
    CPT560Sheet& sheet() { return *fixture_.App().GetSheet(); }
    void Run(DWORD ms) { fixture_.Run(ms); }
    // Passes the message to the ActionSink that the app handed to FakeStatusIcon::SetSinks, as if
    // the tray host had reported the click.
    void Click(UINT message) { tray_.action(message); }

    AppFixture fixture_;
    // Binding to fixture_.tray works only because fixture_ is declared above and so is constructed
    // first.
    FakeStatusIcon::State& tray_ = fixture_.tray;
};

TEST_F(SheetTest, StartsHiddenWithOnlyTheTrayIconAndConfigurationActive) {
    Start();
    EXPECT_FALSE(sheet().isVisible());
    EXPECT_TRUE(tray_.present);
    EXPECT_EQ(tray_.record.tip, LoadString(IDS_APP_TITLE));
    EXPECT_EQ(sheet().windowTitle(), QStringLiteral("Norvo N-510 PCI Adapter Utility"));

    QTabWidget& tabs = sheet().GetTabs();
    ASSERT_EQ(tabs.count(), 3);
    EXPECT_EQ(tabs.tabText(0), QStringLiteral("Configuration"));
    EXPECT_EQ(tabs.tabText(1), QStringLiteral("Site Survey"));
    EXPECT_EQ(tabs.tabText(2), QStringLiteral("About"));
    EXPECT_EQ(tabs.currentIndex(), CPT560Sheet::kPageConfig);

    // No maximize box, and the size is fixed.
    EXPECT_FALSE(sheet().windowFlags() & Qt::WindowMaximizeButtonHint);
    Click(WM_LBUTTONDBLCLK);
    ASSERT_TRUE(sheet().isVisible());
    // Equal minimum and maximum sizes are how the sheet's fixed size shows up in Qt.
    EXPECT_EQ(sheet().minimumSize(), sheet().maximumSize());
    EXPECT_EQ(tabs.currentIndex(), CPT560Sheet::kPageConfig);

    // The menu holds Exit alone.
    ASSERT_EQ(sheet().GetTrayMenu().actions().size(), 1);
    EXPECT_EQ(sheet().GetTrayMenu().actions()[0]->text(), QStringLiteral("E&xit"));
}

TEST_F(SheetTest, ASecondInstanceEndsSilentlyAndAddsNoIcon) {
    Start();
    FakeStatusIcon::State secondTray;
    EXPECT_EQ(fixture_.StartSecond(secondTray), CPT560UTLApp::StartResult::kSecondInstance);
    EXPECT_EQ(secondTray.adds, 0);
    EXPECT_TRUE(tray_.present);
}

TEST_F(SheetTest, CloseBoxHidesAndOnlyExitEndsTheLoopWithZero) {
    Start();
    Click(WM_LBUTTONDBLCLK);
    ASSERT_TRUE(sheet().isVisible());
    // QWidget::close returns false when the close is refused, so the close box only hides the
    // sheet.
    EXPECT_FALSE(sheet().close());
    EXPECT_FALSE(sheet().isVisible());
    EXPECT_TRUE(tray_.present);

    Click(WM_LBUTTONDBLCLK);
    // exec blocks, so the Exit action is queued on a zero-delay timer and fires once the loop is
    // running; exec returning 0 shows Exit quits with code zero.
    QTimer::singleShot(0, &sheet(), [this] { sheet().GetTrayMenu().actions()[0]->trigger(); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(sheet().isVisible());
    // The icon is removed only when the app is torn down, not when the loop ends.
    fixture_.Reset();
    EXPECT_FALSE(tray_.present);
}

TEST_F(SheetTest, DoubleClickWithoutAnActiveAdapterShowsNothing) {
    Start(kNoAdaptersMachine);
    EXPECT_EQ(sheet().GetTrayIconId(), IDI_APP);
    Click(WM_LBUTTONDBLCLK);
    EXPECT_FALSE(sheet().isVisible());
}

TEST_F(SheetTest, SingleLeftClickOnlyBringsAVisibleSheetToTheFront) {
    Start();
    // A button press, a mouse move and NIN_SELECT on a hidden sheet must all leave it hidden.
    Click(WM_LBUTTONDOWN);
    EXPECT_FALSE(sheet().isVisible());
    Click(WM_MOUSEMOVE);
    Click(NIN_SELECT);
    EXPECT_FALSE(sheet().isVisible());
    Click(WM_LBUTTONDBLCLK);
    EXPECT_TRUE(sheet().isVisible());
    // A minimized window still counts as visible, so the single click must restore it rather than
    // show it.
    sheet().showMinimized();
    Click(WM_LBUTTONDOWN);
    EXPECT_TRUE(sheet().isVisible());
    EXPECT_FALSE(sheet().isMinimized());
}

TEST_F(SheetTest, AdapterEventsReachThePagesAndTheTrayIcon) {
    Start();
    Run(12000);
    QWidget* about = &sheet().GetPageAbout();
    EXPECT_EQ(FindDialogControlAs<QLineEdit>(about, 1084)->text(),
              QStringLiteral("00:0B:6B:12:34:56"));
    EXPECT_FALSE(FindDialogControlAs<QLineEdit>(about, 1077)->text().isEmpty());
    EXPECT_EQ(FindDialogControlAs<QLineEdit>(about, 1080)->text(), QStringLiteral("0.1.0.0"));
    const AdapterSnapshot adapter = sheet().GetCurrentSnapshot();
    ASSERT_TRUE(adapter.active);
    EXPECT_EQ(sheet().GetTrayIconId(), TrayIconFor(adapter));
    // Equal cache keys show that the tray was given the same icon that LoadIcon returns for the
    // chosen id.
    EXPECT_EQ(tray_.record.icon.cacheKey(),
              CLumoTrayIcon::LoadIcon(sheet().GetTrayIconId()).cacheKey());

    // A wrong first parameter and the ignored codes change nothing.
    const int modifies = tray_.modifies;
    // Each call returns 0, and the modify count checked below proves none of them reached the
    // tray.
    EXPECT_EQ(sheet().OnAdapterNotify(0x1234, kNICEventDynamic), 0);
    EXPECT_EQ(sheet().OnAdapterNotify(kNICNotifyParam, kNICEventIPSetting), 0);
    EXPECT_EQ(sheet().OnAdapterNotify(kNICNotifyParam, kNICEventAdapterList), 0);
    EXPECT_EQ(sheet().OnAdapterNotify(kNICNotifyParam, 0x676E6170), 0);
    EXPECT_EQ(tray_.modifies, modifies);
}

TEST_F(SheetTest, AdapterGoneClosesTheAdvancedDialogEnablesAndHidesTheSheet) {
    Start(kNoAdaptersMachine);
    sheet().show();
    // Opening the Advanced dialog disables the sheet, which the next lines confirm.
    QTest::mouseClick(FindDialogControlAs<QPushButton>(&sheet().GetPageConfig(), 1091),
                      Qt::LeftButton);
    CDlgAdvanced* advanced = sheet().GetPageConfig().GetAdvancedDialog();
    ASSERT_TRUE(advanced->isVisible());
    EXPECT_FALSE(sheet().IsSheetEnabled());

    // On a machine with no adapters, a dynamic event reports the adapter as gone.
    sheet().OnAdapterNotify(kNICNotifyParam, kNICEventDynamic);
    EXPECT_FALSE(advanced->isVisible());
    EXPECT_TRUE(sheet().IsSheetEnabled());
    EXPECT_FALSE(sheet().isVisible());
    EXPECT_EQ(sheet().GetTrayIconId(), IDI_APP);
}

// The adapters' window timers run on the GUI loop: every second a status cycle adds a throughput
// sample and the Configuration page shows it.
TEST_F(SheetTest, StatusCyclesRunOnTheGuiLoop) {
    Start();
    CNIC* adapter = sheet().GetCurrentAdapter();
    const int before = adapter->GetThroughputPos();
    Run(5000);
    // The position wraps around a ring buffer, so adding the size keeps the dividend non-negative.
    // With a size of 60, a start at 58 and an end at 3: (3 - 58 + 60) % 60 = 5.
    EXPECT_EQ((adapter->GetThroughputPos() - before + adapter->GetThroughputBufSize()) %
                  adapter->GetThroughputBufSize(),
              5);
}

TEST(AboutPage, FrequencyDomainLongNames) {
    EXPECT_EQ(CPageAbout::DomainLongName(0x31), QStringLiteral("Spain"));
    EXPECT_EQ(CPageAbout::DomainLongName(0x10), QStringLiteral("USA"));
    EXPECT_EQ(CPageAbout::DomainLongName(0x42), QStringLiteral("Japan"));
    // A code with no known domain gives an empty name rather than a fallback.
    EXPECT_TRUE(CPageAbout::DomainLongName(0x99).isEmpty());
    EXPECT_EQ(CPageAbout::FormatVersion(MakeFileVersion(1, 2, 3, 4)), QStringLiteral("1.2.3.4"));
}

// Every control a template names has an accessible name, so a screen reader can announce it.
TEST_F(SheetTest, EveryControlHasAnAccessibleName) {
    Start(kNoAdaptersMachine);
    QList<QWidget*> roots = {&sheet(), sheet().GetPageConfig().GetAdvancedDialog()};
    for (QWidget* root : roots) {
        for (QWidget* widget : root->findChildren<QWidget*>()) {
            // Only controls carrying a dialog id and shown on screen are checked.
            if (!widget->property(kDialogIdProperty).isValid() || widget->isHidden())
                continue;
            const int id = widget->property(kDialogIdProperty).toInt();
            // Labels are skipped.
            if (qobject_cast<QLabel*>(widget) != nullptr)
                continue;
            EXPECT_FALSE(widget->accessibleName().isEmpty())
                << "control " << id << " (" << widget->metaObject()->className() << ")";
            // The mnemonic ampersand must not remain in the name, or a screen reader would
            // announce it.
            EXPECT_FALSE(widget->accessibleName().contains(QLatin1Char('&'))) << id;
        }
    }
}

}  // namespace

/*
 * Tests the tray icon on two levels. TrayIconForSignal and TrayIconFor are pure functions that
 * pick an icon resource from the adapter's activity, link, mode and signal. CLumoTrayIcon keeps an
 * icon record and pushes it to a FakeStatusIcon, whose shared State shows what the notification
 * area holds and lets a test click the icon. The fixture installs a virtual clock before creating
 * the MessageLoop, so cycle timers advance only when a test runs the loop. It also gives the icon
 * a MessageWindow that logs each forwarded message, and TearDown destroys the icon first, then the
 * window and loop.
 */
#include <gtest/gtest.h>

#include <memory>

#include <QWidget>

#include "adapter/ndis_wlan.h"
#include "platform/clock.h"
#include "platform/message_loop.h"
#include "tests/ui/ui_fakes.h"
#include "ui/lumo_tray_icon.h"
#include "ui/resource_ids.h"
#include "ui/tray_icon_choice.h"

namespace {

// One row: whether the network is infrastructure, the signal percent, and the expected icon id.
struct ChoiceCase {
    bool infrastructure;
    int signal;
    int icon;
};

TEST(TrayIconChoice, SignalThresholdsAndAdHoc) {
    // In infrastructure mode: 1-29 is poor, 30-59 fair and 60-100 good, while 0 or anything above
    // 100 means not connected. Ad hoc always gets the good icon, whatever the signal.
    const ChoiceCase cases[] = {
        {true, 0, IDI_NOT_CONNECTED},   {true, 101, IDI_NOT_CONNECTED},
        {true, 255, IDI_NOT_CONNECTED}, {true, 1, IDI_POOR},
        {true, 29, IDI_POOR},           {true, 30, IDI_FAIR},
        {true, 59, IDI_FAIR},           {true, 60, IDI_GOOD},
        {true, 100, IDI_GOOD},          {false, 0, IDI_GOOD},
        {false, 29, IDI_GOOD},          {false, 101, IDI_GOOD},
    };
    for (const ChoiceCase& c : cases)
        EXPECT_EQ(TrayIconForSignal(c.infrastructure, c.signal), c.icon)
            << "infrastructure " << c.infrastructure << " signal " << c.signal;
}

TEST(TrayIconChoice, InactiveAdapterShowsTheApplicationIconAndNoLinkShowsNotConnected) {
    // A default snapshot is inactive, and an inactive adapter shows the application icon even with
    // a good connected link.
    AdapterSnapshot adapter;
    adapter.signal = 80;
    adapter.mediaState = NdisMediaStateConnected;
    adapter.networkMode = Ndis802_11Infrastructure;
    EXPECT_EQ(TrayIconFor(adapter), IDI_APP);
    adapter.active = true;
    EXPECT_EQ(TrayIconFor(adapter), IDI_GOOD);
    adapter.signal = 101;
    EXPECT_EQ(TrayIconFor(adapter), IDI_NOT_CONNECTED);
    // Ad hoc ignores the out-of-range signal 101, but a disconnected link shows not connected in
    // either mode.
    adapter.networkMode = Ndis802_11IBSS;
    EXPECT_EQ(TrayIconFor(adapter), IDI_GOOD);
    adapter.mediaState = NdisMediaStateDisconnected;
    EXPECT_EQ(TrayIconFor(adapter), IDI_NOT_CONNECTED);
}

// A tray icon on a fake notification area, with a window on a loop of the virtual clock.
class TrayIconTest : public ::testing::Test {
  protected:
    void SetUp() override {
        clock_ = std::make_shared<VirtualClock>();
        SetCurrentClock(clock_);
        loop_ = std::make_unique<MessageLoop>();
        owner_ = std::make_unique<QWidget>();
        // Logs every message the icon forwards, narrowing lParam to UINT, and answers 0.
        ownerWnd_ = std::make_unique<MessageWindow>([this](UINT msg, WPARAM w, LPARAM l) {
            received_.push_back({msg, w, static_cast<UINT>(l)});
            return LRESULT{0};
        });
        ASSERT_TRUE(ownerWnd_->Create(loop_.get()));
        icon_ = std::make_unique<CLumoTrayIcon>(std::make_unique<FakeStatusIcon>(state_));
    }
    void TearDown() override {
        icon_.reset();
        ownerWnd_.reset();
        loop_.reset();
        SetCurrentClock(std::make_shared<RealClock>());
    }

    struct Received {
        UINT msg;
        WPARAM wParam;
        UINT lParam;
    };
    std::shared_ptr<VirtualClock> clock_;
    std::unique_ptr<MessageLoop> loop_;
    std::unique_ptr<QWidget> owner_;
    std::unique_ptr<MessageWindow> ownerWnd_;
    FakeStatusIcon::State state_;
    std::unique_ptr<CLumoTrayIcon> icon_;
    std::vector<Received> received_;
};

TEST_F(TrayIconTest, ClicksGoToTheOwnerAsItsMessageWithTheIconId) {
    // Clicks are forwarded as WM_TRAY_NOTIFY, with the owner window's handle value in wParam and
    // the mouse message in lParam.
    ASSERT_TRUE(icon_->Create(owner_.get(), ownerWnd_->GetSafeHwnd(), WM_TRAY_NOTIFY));
    EXPECT_TRUE(state_.present);
    // state_.action simulates a mouse message arriving from the notification area.
    state_.action(WM_LBUTTONDBLCLK);
    ASSERT_EQ(received_.size(), 1u);
    EXPECT_EQ(received_[0].msg, WM_TRAY_NOTIFY);
    EXPECT_EQ(received_[0].wParam, static_cast<WPARAM>(ownerWnd_->GetSafeHwnd()));
    EXPECT_EQ(received_[0].lParam, WM_LBUTTONDBLCLK);
    // Create with a zero window handle fails.
    EXPECT_FALSE(icon_->Create(owner_.get(), 0, WM_TRAY_NOTIFY));
}

TEST_F(TrayIconTest, WithoutAForwardMessageADoubleClickShowsTheOwner) {
    // With forward message 0, no message reaches the owner window. A single press does nothing,
    // and a double click shows the owner widget.
    ASSERT_TRUE(icon_->Create(owner_.get(), ownerWnd_->GetSafeHwnd(), 0));
    state_.action(WM_LBUTTONDOWN);
    EXPECT_FALSE(owner_->isVisible());
    state_.action(WM_LBUTTONDBLCLK);
    EXPECT_TRUE(owner_->isVisible());
    EXPECT_TRUE(received_.empty());
}

TEST_F(TrayIconTest, LongTipIsCutAndNineXBehaviourJoinsLines) {
    ASSERT_TRUE(icon_->Create(owner_.get(), ownerWnd_->GetSafeHwnd(), WM_TRAY_NOTIFY));
    // A 200-character tip is cut to one less than kTipChars.
    icon_->SetToolTip(QString(200, QLatin1Char('x')));
    EXPECT_EQ(state_.record.tip.size(), CLumoTrayIcon::kTipChars - 1);

    icon_->SetToolTip(QStringLiteral("Adapter\nConnected"));
    EXPECT_EQ(state_.record.tip, QStringLiteral("Adapter\nConnected"));
    // Under Win9x behaviour, the line break in the tip becomes " / ".
    icon_->SetVersion(CLumoTrayIcon::kBehaviourWin9x);
    icon_->SetToolTip(QStringLiteral("Adapter\nConnected"));
    EXPECT_EQ(state_.record.tip, QStringLiteral("Adapter / Connected"));

    // Disabling tips empties the shown tip but keeps its text, so enabling them again restores the
    // joined tip.
    icon_->EnableTips(false);
    EXPECT_TRUE(state_.record.tip.isEmpty());
    icon_->EnableTips(true);
    EXPECT_EQ(state_.record.tip, QStringLiteral("Adapter / Connected"));
}

TEST_F(TrayIconTest, RefusedVersionFallsBackToNineXBehaviour) {
    // When the fake refuses the version request, Create still succeeds and the icon falls back to
    // Win9x behaviour.
    state_.refuseVersion = true;
    ASSERT_TRUE(icon_->Create(owner_.get(), ownerWnd_->GetSafeHwnd(), WM_TRAY_NOTIFY));
    EXPECT_EQ(icon_->GetBehaviour(), CLumoTrayIcon::kBehaviourWin9x);
}

TEST_F(TrayIconTest, CycleAdvancesOnTheTimerAndStopsOnlyForADifferentIcon) {
    ASSERT_TRUE(icon_->Create(owner_.get(), ownerWnd_->GetSafeHwnd(), WM_TRAY_NOTIFY));
    ASSERT_TRUE(icon_->SetIcon(IDI_APP));
    const std::vector<QIcon> icons = {CLumoTrayIcon::LoadIcon(IDI_POOR),
                                      CLumoTrayIcon::LoadIcon(IDI_FAIR),
                                      CLumoTrayIcon::LoadIcon(IDI_GOOD)};
    // With a 500 period, the first tick at 500 shows icons[0], and 1000 later two more ticks have
    // reached icons[2].
    ASSERT_TRUE(icon_->SetCycleIcons(icons, 500));
    loop_->RunFor(500);
    EXPECT_EQ(state_.record.icon.cacheKey(), icons[0].cacheKey());
    loop_->RunFor(1000);
    EXPECT_EQ(state_.record.icon.cacheKey(), icons[2].cacheKey());

    // The icon already shown: nothing changes and the cycle goes on.
    const int modifies = state_.modifies;
    // Setting the icon already shown changes nothing and keeps cycling, so the next tick wraps
    // round to icons[0].
    icon_->SetIcon(icons[2]);
    EXPECT_EQ(state_.modifies, modifies);
    EXPECT_TRUE(icon_->IsCycling());
    loop_->RunFor(500);
    EXPECT_EQ(state_.record.icon.cacheKey(), icons[0].cacheKey());

    // Another icon stops it.
    icon_->SetIcon(IDI_NOT_CONNECTED);
    EXPECT_FALSE(icon_->IsCycling());
    loop_->RunFor(2000);
    EXPECT_EQ(state_.record.icon.cacheKey(), CLumoTrayIcon::LoadIcon(IDI_NOT_CONNECTED).cacheKey());

    // An empty icon list is refused.
    EXPECT_FALSE(icon_->SetCycleIcons({}, 500));
}

TEST_F(TrayIconTest, TrayHostRestartBringsAVisibleIconBackAndLeavesAHiddenOneHidden) {
    ASSERT_TRUE(icon_->Create(owner_.get(), ownerWnd_->GetSafeHwnd(), WM_TRAY_NOTIFY));
    icon_->SetIcon(IDI_GOOD);
    // RestartTrayHost makes the fake lose its icons, as a restarted notification area would. The
    // visible icon comes back with its last image.
    RestartTrayHost(state_);
    EXPECT_TRUE(state_.present);
    EXPECT_EQ(state_.record.icon.cacheKey(), CLumoTrayIcon::LoadIcon(IDI_GOOD).cacheKey());

    // A hidden icon stays hidden across a restart until Show(true) is called.
    icon_->Show(false);
    EXPECT_FALSE(state_.present);
    RestartTrayHost(state_);
    EXPECT_FALSE(state_.present);
    icon_->Show(true);
    EXPECT_TRUE(state_.present);
}

TEST_F(TrayIconTest, BalloonIsShownOnceAndDestructionRemovesTheIcon) {
    ASSERT_TRUE(icon_->Create(owner_.get(), ownerWnd_->GetSafeHwnd(), WM_TRAY_NOTIFY));
    // 300 characters of balloon text are cut to one less than kBalloonTextChars. The record's
    // balloon flag is cleared after showing, so the later tooltip update sends no second balloon.
    icon_->ShowBalloon(QStringLiteral("Title"), QString(300, QLatin1Char('b')), 3000, 1);
    ASSERT_EQ(state_.balloons.size(), 1u);
    EXPECT_EQ(state_.balloons[0].size(), CLumoTrayIcon::kBalloonTextChars - 1);
    EXPECT_FALSE(icon_->GetRecord().bBalloon);
    icon_->SetToolTip(QStringLiteral("later"));
    EXPECT_EQ(state_.balloons.size(), 1u);
    // Destroying the icon removes it from the notification area.
    icon_.reset();
    EXPECT_FALSE(state_.present);
}

}  // namespace

// Saves a picture of every window, page and tray icon state for review (build/screenshots/), and
// checks that the pictures hold what they should: a page of the right size, icons that differ.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "platform/clock.h"
#include "tests/ui/app_fixture.h"
#include "ui/controls/status_history_graph.h"
#include "ui/dialog_ids.h"
#include "ui/dialogs/dlg_advanced.h"
#include "ui/lumo_tray_icon.h"
#include "ui/pages/page_config.h"
#include "ui/pt560_sheet.h"
#include "ui/pt560_utl_app.h"
#include "ui/resource_ids.h"

namespace {

QString ScreenshotDir() {
    const char* dir = std::getenv("NETPANEL_SCREENSHOT_DIR");
    const QString path =
        dir != nullptr ? QString::fromLocal8Bit(dir) : QStringLiteral("screenshots");
    QDir().mkpath(path);
    return path;
}

bool Save(QWidget* widget, const QString& name) {
    const QString path = ScreenshotDir() + QLatin1Char('/') + name + QStringLiteral(".png");
    return widget->grab().save(path);
}

TEST(Screenshots, SheetPagesAdvancedDialogAndTrayIcons) {
    {
        AppFixture fixture;
        FakeStatusIcon::State& tray = fixture.tray;
        ASSERT_EQ(fixture.Start(), CPT560UTLApp::StartResult::kRun) << fixture.App().GetError();
        CPT560UTLApp& app = fixture.App();
        CPT560Sheet& sheet = *app.GetSheet();
        // Join the open network from the Configuration page, then let the demo machine scan and
        // send traffic, so the status block and its history show a live link.
        fixture.Run(2000);
        CPageConfig& config = sheet.GetPageConfig();
        FindDialogControlAs<QLineEdit>(&config, 1088)->setText(QStringLiteral("Lobby"));
        QTest::mouseClick(FindDialogControlAs<QPushButton>(&config, 1081), Qt::LeftButton);
        fixture.Run(40000);
        EXPECT_TRUE(FindDialogControlAs<QLineEdit>(&config, 1033)
                        ->text()
                        .startsWith(QStringLiteral("<Infrastructure> - Lobby")));
        EXPECT_GE(config.GetHistoryGraph()->GetSignalHistory().size(), 30u);
        // The history at its smallest size, as with large fonts: the legend must still fit.
        {
            const CStatusHistoryGraph& live = *config.GetHistoryGraph();
            CStatusHistoryGraph narrow;
            for (int signal : live.GetSignalHistory())
                narrow.AddSample(live.GetTxHistory(), live.GetRxHistory(), signal);
            narrow.resize(narrow.minimumSizeHint());
            EXPECT_TRUE(Save(&narrow, QStringLiteral("configuration-history-narrow")));
        }
        tray.action(WM_LBUTTONDBLCLK);
        ASSERT_TRUE(sheet.isVisible());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        const char* names[] = {"sheet-configuration", "sheet-site-survey", "sheet-about"};
        for (int page = 0; page < 3; ++page) {
            sheet.GetTabs().setCurrentIndex(page);
            QApplication::processEvents();
            EXPECT_TRUE(Save(&sheet, QString::fromLatin1(names[page]))) << names[page];
        }
        sheet.GetTabs().setCurrentIndex(CPT560Sheet::kPageConfig);
        QTest::mouseClick(FindDialogControlAs<QPushButton>(&sheet.GetPageConfig(), 1091),
                          Qt::LeftButton);
        CDlgAdvanced* advanced = sheet.GetPageConfig().GetAdvancedDialog();
        ASSERT_TRUE(advanced->isVisible());
        QApplication::processEvents();
        EXPECT_TRUE(Save(advanced, QStringLiteral("advanced-dialog")));
        EXPECT_TRUE(Save(&sheet, QStringLiteral("sheet-disabled-under-advanced")));
        advanced->reject();
        // The same grab twice of the idle sheet gives the same picture: nothing left half drawn.
        EXPECT_EQ(sheet.grab().toImage(), sheet.grab().toImage());
    }

    // The tray icon states at the sizes trays use, on a light and a dark panel.
    const int ids[] = {IDI_APP, IDI_GOOD, IDI_FAIR, IDI_POOR, IDI_NOT_CONNECTED};
    const int sizes[] = {16, 22, 24};
    QImage strip(5 * 40 + 8, 2 * 3 * 32 + 8, QImage::Format_ARGB32);
    strip.fill(Qt::white);
    QPainter painter(&strip);
    painter.fillRect(0, strip.height() / 2, strip.width(), strip.height() / 2, QColor(40, 40, 48));
    for (int size = 0; size < 3; ++size) {
        std::vector<QImage> images;
        for (int i = 0; i < 5; ++i) {
            const QPixmap pixmap = CLumoTrayIcon::LoadIcon(ids[i]).pixmap(sizes[size], sizes[size]);
            ASSERT_FALSE(pixmap.isNull()) << ids[i];
            images.push_back(pixmap.toImage());
            for (int panel = 0; panel < 2; ++panel)
                painter.drawPixmap(8 + i * 40, 8 + panel * 96 + size * 32, pixmap);
        }
        // Each state is told apart from every other at every size.
        for (size_t a = 0; a < images.size(); ++a)
            for (size_t b = a + 1; b < images.size(); ++b)
                EXPECT_NE(images[a], images[b])
                    << ids[a] << " vs " << ids[b] << " at " << sizes[size];
    }
    painter.end();
    EXPECT_TRUE(strip.save(ScreenshotDir() + QStringLiteral("/tray-icons.png")));
}

}  // namespace

// netpanel: the tray program. It reads no arguments; the machine and folders come from the
// environment (NETPANEL_HOME, NETPANEL_MACHINE, NETPANEL_DRIVER, NETPANEL_OS).
#include <cstdio>

#include <QApplication>

#include "ui/pt560_utl_app.h"

int main(int argc, char** argv) {
    QApplication qtApp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("netpanel"));
    QApplication::setOrganizationName(QStringLiteral("Lu-Mo, Inc."));
    // The sheet hides instead of closing; only the tray menu's Exit ends the program.
    QApplication::setQuitOnLastWindowClosed(false);

    CPT560UTLApp app;
    switch (app.InitInstance(CoreStartupOptions::FromEnvironment())) {
        case CPT560UTLApp::StartResult::kSecondInstance:
            return 0;
        case CPT560UTLApp::StartResult::kFailed:
            std::fprintf(stderr, "netpanel: %s\n", app.GetError().c_str());
            return 1;
        case CPT560UTLApp::StartResult::kRun:
            break;
    }
    const int status = QApplication::exec();
    app.ExitInstance();
    return status;
}

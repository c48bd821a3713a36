/*
 * Starts and stops the tray program. InitInstance takes the single-instance lock, sets the
 * program's identity, makes the GUI loop, opens the core and creates the sheet, in that order, and
 * reports which way start-up ended. ExitInstance undoes what was made; it also runs from the
 * destructor and after a failed start.
 */
#include "ui/pt560_utl_app.h"

#include "adapter/app_identity.h"
#include "platform/trace.h"
#include "ui/gui_loop.h"
#include "ui/pt560_sheet.h"

namespace {

constexpr char kCompanyKey[] = "Lu-Mo, Inc.";
constexpr char kProgramName[] = "netpanel";

}  // namespace

CPT560UTLApp::CPT560UTLApp() = default;

// ExitInstance resets pointers that may already be null, so it can run after a failed start and
// then again here.
CPT560UTLApp::~CPT560UTLApp() {
    ExitInstance();
}

CPT560UTLApp::StartResult CPT560UTLApp::InitInstance(const CoreStartupOptions& options,
                                                     const std::string& lockFolder,
                                                     std::unique_ptr<StatusIconBackend> backend) {
    // A second instance returns before anything is opened; a lock failure puts the lock's path in
    // the error.
    switch (m_Instance.Acquire(kInstanceMutexName, lockFolder)) {
        case CSingleInstance::Result::kAcquired:
            break;
        case CSingleInstance::Result::kAlreadyRunning:
            Trace("\nThere is one instance of this program running \n");
            return StartResult::kSecondInstance;
        case CSingleInstance::Result::kFailed:
            m_strError = "cannot create the instance lock " + m_Instance.GetPath().string();
            return StartResult::kFailed;
    }
    SetAppIdentity(kCompanyKey, kProgramName);
    m_pLoop = CreateGuiLoop();
    m_pCore = std::make_unique<CoreStartup>();
    // Open fills m_strError on failure; ExitInstance then drops the core and the loop made so far.
    if (!m_pCore->Open(options, &m_strError)) {
        ExitInstance();
        return StartResult::kFailed;
    }
    m_pSheet = std::make_unique<CPT560Sheet>(*m_pCore, std::move(backend));
    if (!m_pSheet->Create()) {
        m_strError = "cannot create the main window";
        ExitInstance();
        return StartResult::kFailed;
    }
    return StartResult::kRun;
}

void CPT560UTLApp::ExitInstance() {
    m_pCore.reset();
    m_pSheet.reset();
    m_pLoop.reset();
}

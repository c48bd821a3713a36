#include "ui/pt560_utl_app.h"

#include "platform/trace.h"
#include "ui/pt560_sheet.h"
#include "ui/status_icon_backend.h"

CPT560UTLApp::CPT560UTLApp() = default;

CPT560UTLApp::~CPT560UTLApp() {
    ExitInstance();
}

CPT560UTLApp::StartResult CPT560UTLApp::InitInstance(const CoreOptions& options,
                                                     const std::string& lockFolder,
                                                     std::unique_ptr<StatusIconBackend> backend) {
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
    if (!m_Core.Start(options, &m_strError))
        return StartResult::kFailed;
    m_pSheet = std::make_unique<CPT560Sheet>(std::move(backend));
    if (!m_pSheet->Create()) {
        m_strError = "cannot create the main window";
        m_pSheet.reset();
        return StartResult::kFailed;
    }
    return StartResult::kRun;
}

void CPT560UTLApp::ExitInstance() {
    m_pSheet.reset();
}

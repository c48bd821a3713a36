// CPT560UTLApp: the tray program's application object. Start-up refuses a second instance, brings
// up the core (hives, machine, message loop) and the sheet, and leaves only the tray icon showing;
// shut-down deletes the sheet before the core goes.
#pragma once

#include <memory>
#include <string>

#include "ui/core_host.h"
#include "ui/single_instance.h"
#include "ui/status_icon_backend.h"

class CPT560Sheet;
class StatusIconBackend;

inline constexpr char kInstanceMutexName[] = "{F4C8F443-FE30-4749-ABC9-D938EDB190B6-PTSE}";

class CPT560UTLApp {
  public:
    // How start-up ended: run the event loop, or end the process with this status.
    enum class StartResult { kRun, kSecondInstance, kFailed };

    CPT560UTLApp();
    ~CPT560UTLApp();
    CPT560UTLApp(const CPT560UTLApp&) = delete;
    CPT560UTLApp& operator=(const CPT560UTLApp&) = delete;

    // lockFolder: where the instance lock lives (default: the runtime folder). backend: the tray
    // icon's notification area (default: the Qt status icon).
    StartResult InitInstance(const CoreOptions& options, const std::string& lockFolder = {},
                             std::unique_ptr<StatusIconBackend> backend = nullptr);
    void ExitInstance();

    CPT560Sheet* GetSheet() const { return m_pSheet.get(); }
    CoreHost& GetCore() { return m_Core; }
    const std::string& GetError() const { return m_strError; }

  private:
    CSingleInstance m_Instance;
    CoreHost m_Core;
    std::unique_ptr<CPT560Sheet> m_pSheet;
    std::string m_strError;
};

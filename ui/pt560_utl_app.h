// CPT560UTLApp: the tray program's application object. Start-up refuses a second instance, opens
// the core (hives, machine, models) on the GUI thread's message loop and creates the sheet, leaving
// only the tray icon showing; shut-down deletes the adapter list and the sheet before the loop.
#pragma once

#include <memory>
#include <string>

#include "core/core_startup.h"
#include "platform/message_loop.h"
#include "ui/single_instance.h"
#include "ui/status_icon_backend.h"

class CPT560Sheet;

inline constexpr char kInstanceMutexName[] = "{F4C8F443-FE30-4749-ABC9-D938EDB190B6-PTSE}";

class CPT560UTLApp {
  public:
    // How start-up ended: run the event loop, or end the process (silently for a second instance).
    enum class StartResult { kRun, kSecondInstance, kFailed };

    CPT560UTLApp();
    ~CPT560UTLApp();
    CPT560UTLApp(const CPT560UTLApp&) = delete;
    CPT560UTLApp& operator=(const CPT560UTLApp&) = delete;

    // lockFolder: where the instance lock lives (default: the runtime folder). backend: the tray
    // icon's notification area (default: the Qt status icon).
    StartResult InitInstance(const CoreStartupOptions& options, const std::string& lockFolder = {},
                             std::unique_ptr<StatusIconBackend> backend = nullptr);
    // Deletes the adapter list (its adapters close their devices), then the sheet with its pages
    // and tray icon, then the loop.
    void ExitInstance();

    CPT560Sheet* GetSheet() const { return m_pSheet.get(); }
    MessageLoop& GetLoop() { return *m_pLoop; }
    CoreStartup& GetCore() { return *m_pCore; }
    const std::string& GetError() const { return m_strError; }

  private:
    CSingleInstance m_Instance;
    std::unique_ptr<MessageLoop> m_pLoop;
    std::unique_ptr<CoreStartup> m_pCore;
    std::unique_ptr<CPT560Sheet> m_pSheet;
    std::string m_strError;
};

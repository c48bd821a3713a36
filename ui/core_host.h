// What the tray program starts beneath its sheet: the registry hives, the machine the adapters
// live on (the embedded demo machine, a described machine simulated in this process, or a running
// simulator reached through its socket), the model classes, and the GUI thread's message loop.
// Chosen from NETPANEL_HOME, NETPANEL_MACHINE, NETPANEL_DRIVER and NETPANEL_OS.
#pragma once

#include <memory>
#include <string>

#include "platform/message_loop.h"

class SimMachine;

struct CoreOptions {
    std::string home;          // folder of the hives; empty: the default locations
    bool memoryHives = false;  // hives in memory (tests)
    std::string machine;       // machine description file
    std::string machineJson;   // machine description text (wins over machine)
    std::string driver;        // unix:PATH of a running simulator
    std::string os;            // operating-system family name

    static CoreOptions FromEnvironment();
};

class CoreHost {
  public:
    CoreHost();
    ~CoreHost();
    CoreHost(const CoreHost&) = delete;
    CoreHost& operator=(const CoreHost&) = delete;

    // False with *error set when the hives or the machine cannot be had.
    bool Start(const CoreOptions& options, std::string* error);

    MessageLoop& Loop() { return *m_pLoop; }
    SimMachine* Machine() { return m_pMachine.get(); }

  private:
    bool BuildMachine(const CoreOptions& options, std::string* error);

    std::unique_ptr<SimMachine> m_pMachine;
    std::unique_ptr<MessageLoop> m_pLoop;
    bool m_bTransportSet = false;
};

// The core's start-up, shared by netpanel, netpanelctl and the tests: the registry hives, the
// simulated home, the machine the adapters live on (simulated in this process, or a running wlansim
// reached through its socket), the model factory, the registration of the card the program leaves
// alone, and the adapter list started on the caller's message loop.
//
//   CoreStartup core;
//   if (!core.Open(CoreStartupOptions::FromEnvironment(), &error)) ...
//   core.List().SetProfilePolicy(0);
//   if (!core.StartList(window.GetSafeHwnd(), &error)) ...
//
// The caller owns the message loop and the window that receives the adapter notifications; the
// start-up object must be destroyed before them. Failures are results with a readable message.
#pragma once

#include <memory>
#include <string>

#include "adapter/process_state_scope.h"
#include "platform/win_types.h"

class CNICList;
class SimMachine;

struct CoreStartupOptions {
    // Folder of the hives and of the simulated drive; empty: NETPANEL_HOME or the default places.
    std::string home;
    // A machine description file to simulate in this process.
    std::string machine;
    // "unix:PATH": the adapters of a running wlansim. With neither machine nor driver the embedded
    // demo machine is simulated in this process.
    std::string driver;
    // Operating-system family name ("95" ... "xp"): an in-process machine is built for it.
    std::string os;
    // False when the caller has opened the hives itself (and closes them).
    bool openHives = true;

    // From NETPANEL_HOME, NETPANEL_MACHINE, NETPANEL_DRIVER and NETPANEL_OS.
    static CoreStartupOptions FromEnvironment();
};

class CoreStartup {
  public:
    CoreStartup();
    // The adapter list first (its adapters close their devices), then the machine, the hives this
    // object opened, and last every process-wide setting as it was before Open (transport,
    // simulated home, model factory, registrations, ...).
    ~CoreStartup();
    CoreStartup(const CoreStartup&) = delete;
    CoreStartup& operator=(const CoreStartup&) = delete;

    // Everything but starting the list: hives, simulated home, machine or transport, model factory
    // and the unmanaged card's registration; the adapter list exists afterwards, not started. False
    // with *error on failure (what was set up so far is undone by the destructor).
    bool Open(const CoreStartupOptions& options, std::string* error);
    // Starts the list on the calling thread's message loop with uiWnd as the receiver of its
    // notifications: it enumerates and attaches every adapter and arms its refresh timer.
    bool StartList(HWND uiWnd, std::string* error);

    // The adapter list; valid after a successful Open, until the destructor runs.
    CNICList& List() { return *list_; }
    bool HasList() const { return list_ != nullptr; }
    // The in-process machine; null with a driver socket or before Open.
    SimMachine* Machine() { return machine_.get(); }

  private:
    bool BuildMachine(const CoreStartupOptions& options, std::string* error);

    ProcessStateScope state_;  // first in, last out
    std::unique_ptr<SimMachine> machine_;
    std::unique_ptr<CNICList> list_;
    bool hivesOpened_ = false;
};

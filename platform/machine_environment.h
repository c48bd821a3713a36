// What code running inside a library that a foreign program loaded (the installer library and the
// stand-ins of the system libraries it calls) finds of the simulated machine the environment
// names: the machine's hives under NETPANEL_HOME, and the clock. Such code shares nothing with its
// caller but the environment and the files under the home folder.
#pragma once

#include <memory>

#include "platform/clock.h"
#include "platform/win_types.h"

// Opens the machine's default hives (NETPANEL_HOME) unless hives are open already. The registry
// error code of the open; ERROR_SUCCESS when hives were open.
LONG EnsureMachineHives();

// TRUE when NETPANEL_CLOCK is "virtual": waits of a call then run on a virtual clock and take no
// real time (the --fast mode of the tools).
BOOL VirtualClockRequested();

// The clock of one call into a library: with VirtualClockRequested(), a virtual clock of its own
// made the calling thread's clock while the scope lives; otherwise the current clock, unchanged.
// The virtual clock carries the machine's time from call to call: it starts where the last call
// left it (HKLM\Software\netpanel\Clock "VirtualMs"), so what one call started (a service
// that takes seconds to stop) goes on in the time of the next.
class CallClockScope {
  public:
    CallClockScope();
    ~CallClockScope();
    CallClockScope(const CallClockScope&) = delete;
    CallClockScope& operator=(const CallClockScope&) = delete;

  private:
    std::unique_ptr<VirtualClock> clock_;
    std::uint64_t startMs_ = 0;
    std::unique_ptr<ScopedThreadClock> binding_;
};

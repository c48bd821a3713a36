// A kernel-style auto-reset event: Set() releases one waiter (or the next Wait), then resets.
#pragma once

#include "platform/clock.h"
#include "platform/win_types.h"

class AutoResetEvent {
  public:
    // Bound to the calling thread's current clock, or to the given one; its timeouts run on it.
    AutoResetEvent();
    explicit AutoResetEvent(Clock& clock);
    AutoResetEvent(const AutoResetEvent&) = delete;
    AutoResetEvent& operator=(const AutoResetEvent&) = delete;

    void Set();
    void Reset();
    // TRUE when signalled within timeout ms (0 polls, INFINITE waits for ever). On a message-loop
    // thread, messages sent to the loop are handled while waiting.
    BOOL Wait(DWORD timeout);

  private:
    Clock& clock_;
    bool signalled_ = false;  // guarded by the clock's mutex
};

/*
 * Implements an auto-reset event over a Clock: the flag lives under the clock's mutex, Set wakes
 * the clock's waiters, and Wait waits through WaitPumping.
 */
#include "platform/auto_reset_event.h"

#include <mutex>

#include "platform/message_loop.h"

AutoResetEvent::AutoResetEvent() : AutoResetEvent(CurrentClock()) {}

AutoResetEvent::AutoResetEvent(Clock& clock) : clock_(clock) {}

void AutoResetEvent::Set() {
    std::lock_guard lock(clock_.Mutex());
    signalled_ = true;
    clock_.NotifyAllLocked();
}

void AutoResetEvent::Reset() {
    std::lock_guard lock(clock_.Mutex());
    signalled_ = false;
}

BOOL AutoResetEvent::Wait(DWORD timeout) {
    const bool ok = WaitPumping(
        clock_,
        [this] {
            if (!signalled_)
                return false;
            // Clearing the flag as it is seen resets the event, so one Set releases one Wait.
            signalled_ = false;
            return true;
        },
        timeout);
    return ok ? TRUE : FALSE;
}

/*
 * Runs the message loop on its own thread against the loop's clock. Each pass dispatches sent
 * messages, honours a quit, and fires at most one due timer. It then sleeps on the clock until the
 * next timer, the bound or a wake; Wake sets a flag under the clock's mutex that the sleep's
 * predicate consumes.
 */
#include "platform/standalone_loop_backend.h"

#include <algorithm>
#include <limits>
#include <mutex>

#include "platform/message_loop.h"

void StandaloneLoopBackend::Wake() {
    Clock& clock = loop_->GetClock();
    std::lock_guard lock(clock.Mutex());
    woken_ = true;
    clock.NotifyAllLocked();
}

void StandaloneLoopBackend::Run(bool bounded, std::uint64_t endMs, bool wait) {
    MessageLoop& loop = *loop_;
    Clock& clock = loop.GetClock();
    for (;;) {
        loop.DispatchSent();
        if (loop.TakeQuit())
            return;
        // One timer per pass, so sent messages and a quit are checked again between timers.
        if (loop.FireDueTimer())
            continue;

        const std::uint64_t now = clock.NowMs();
        if ((bounded && now >= endMs) || !wait)
            return;

        // Now 1000, endMs 1500 and a timer due at 1200 give a 200 ms wait; with no bound and no
        // timer the wait is INFINITE, and a finite wait is capped at INFINITE - 1 so it never
        // becomes one.
        std::uint64_t target = bounded ? endMs : std::numeric_limits<std::uint64_t>::max();
        if (const auto due = loop.NextTimerDue())
            target = std::min(target, *due);
        const DWORD timeout = target == std::numeric_limits<std::uint64_t>::max()
                                  ? INFINITE
                                  : static_cast<DWORD>(std::min<std::uint64_t>(
                                        target > now ? target - now : 0, INFINITE - 1));
        clock.WaitFor(
            [&] {
                const bool woken = woken_;
                woken_ = false;
                return woken || loop.QuitRequested() || loop.HasSentPending();
            },
            timeout);
    }
}

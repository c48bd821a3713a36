/*
 * Runs a per-thread message loop that delivers messages sent from other threads and fires window
 * timers, leaving the waiting itself to a pluggable backend. The sent queue, the timers and
 * waitingOn_ are guarded by the loop clock's mutex, and changes to sent messages are announced
 * with NotifyAllLocked so that waits on that clock recheck. WaitPumping lets any wait on a loop
 * thread keep delivering sent messages, so a Send to a thread that is itself waiting cannot
 * deadlock.
 */
#include "platform/message_loop.h"

#include <algorithm>
#include <mutex>

#include "platform/standalone_loop_backend.h"

namespace {

// Timers shorter than this are raised to it, as window timers are, so a zero period cannot spin.
constexpr UINT kMinimumTimerPeriod = 10;

thread_local MessageLoop* t_loop = nullptr;

// Caps a remaining wait just below INFINITE, so a long finite timeout is never taken for an
// infinite one.
DWORD ClampTimeout(std::uint64_t ms) {
    return static_cast<DWORD>(std::min<std::uint64_t>(ms, INFINITE - 1));
}

}  // namespace

MessageLoop::MessageLoop() : MessageLoop(CurrentClock()) {}

MessageLoop::MessageLoop(Clock& clock)
    : MessageLoop(clock, std::make_unique<StandaloneLoopBackend>()) {}

MessageLoop::MessageLoop(Clock& clock, std::unique_ptr<MessageLoopBackend> backend)
    : clock_(clock),
      backend_(std::move(backend)),
      thread_(std::this_thread::get_id()),
      previousForThread_(t_loop) {
    // Loops nest: the thread's previous loop is kept, and the destructor restores it if this loop
    // is still current.
    t_loop = this;
    backend_->Attach(*this);
}

MessageLoop::~MessageLoop() {
    {
        std::lock_guard lock(clock_.Mutex());
        // Senders still waiting are marked done and woken, so their Send returns instead of
        // waiting forever on a loop that is gone.
        for (SentMessage* message : sent_)
            message->done = true;
        sent_.clear();
        sentPending_ = false;
        timers_.clear();
        clock_.NotifyAllLocked();
    }
    if (t_loop == this)
        t_loop = previousForThread_;
}

MessageLoop* MessageLoop::ForThisThread() {
    return t_loop;
}

void MessageLoop::Run() {
    backend_->Run(false, 0, true);
}

void MessageLoop::RunFor(DWORD ms) {
    backend_->Run(true, clock_.NowMs() + ms, true);
}

void MessageLoop::RunPending() {
    backend_->Run(true, clock_.NowMs(), false);
}

void MessageLoop::Quit() {
    quit_ = true;
    backend_->Wake();
}

void MessageLoop::ArmTimer(HWND hwnd, UINT_PTR id, UINT period) {
    // Arming an existing (hwnd, id) replaces its period and due time; a period of 0 becomes 10, so
    // the timer is first due at now + 10.
    period = std::max(period, kMinimumTimerPeriod);
    {
        std::lock_guard lock(clock_.Mutex());
        timers_[{hwnd, id}] = Timer{period, clock_.NowMsLocked() + period, ++timerOrder_};
    }
    TimersChanged();
}

bool MessageLoop::KillTimer(HWND hwnd, UINT_PTR id) {
    {
        std::lock_guard lock(clock_.Mutex());
        if (timers_.erase({hwnd, id}) == 0)
            return false;
    }
    TimersChanged();
    return true;
}

void MessageLoop::ForgetWindow(HWND hwnd) {
    {
        std::lock_guard lock(clock_.Mutex());
        std::erase_if(timers_, [hwnd](const auto& entry) { return entry.first.first == hwnd; });
        std::erase_if(sent_, [hwnd](SentMessage* message) {
            if (message->hwnd != hwnd)
                return false;
            message->done = true;
            return true;
        });
        sentPending_ = !sent_.empty();
        clock_.NotifyAllLocked();
    }
    TimersChanged();
}

void MessageLoop::TimersChanged() {
    // From another thread only the backend is woken; the backend timer is armed or killed only on
    // the loop thread.
    if (!IsLoopThread()) {
        backend_->Wake();
        return;
    }
    if (const auto due = NextTimerDue())
        backend_->ArmTimer(*due);
    else
        backend_->KillTimer();
}

std::optional<std::uint64_t> MessageLoop::NextTimerDue() {
    std::lock_guard lock(clock_.Mutex());
    std::optional<std::uint64_t> earliest;
    for (const auto& [key, timer] : timers_)
        earliest = std::min(earliest.value_or(timer.due), timer.due);
    return earliest;
}

LRESULT MessageLoop::Send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The message lives in this stack frame and the loop holds only a pointer to it, so Send must
    // not return before done is set, which the infinite wait ensures.
    SentMessage message{hwnd, msg, wParam, lParam};
    Clock* waitingOn = nullptr;
    {
        std::lock_guard lock(clock_.Mutex());
        sent_.push_back(&message);
        sentPending_ = true;
        waitingOn = waitingOn_;
        clock_.NotifyAllLocked();
    }
    // The loop thread may be blocked on another clock, waiting for something guarded by it.
    if (waitingOn != nullptr) {
        std::lock_guard lock(waitingOn->Mutex());
        waitingOn->NotifyAllLocked();
    }
    backend_->Wake();
    // done and result are written under this loop's clock mutex.
    WaitPumping(
        clock_, [&] { return message.done; }, INFINITE);
    return message.result;
}

bool MessageLoop::HandleDue() {
    // DispatchSent runs before the || so that short-circuiting never skips it; at most one timer
    // fires per call.
    const bool sent = DispatchSent();
    return FireDueTimer() || sent;
}

bool MessageLoop::DispatchSent() {
    bool any = false;
    for (;;) {
        SentMessage* message;
        {
            std::lock_guard lock(clock_.Mutex());
            if (sent_.empty())
                return any;
            message = sent_.front();
            sent_.pop_front();
            sentPending_ = !sent_.empty();
        }
        any = true;
        // The lock is released while the message is delivered, so the window procedure may send,
        // or arm timers, on this loop without deadlocking.
        const LRESULT result =
            MessageWindow::Deliver(message->hwnd, message->msg, message->wParam, message->lParam);
        std::lock_guard lock(clock_.Mutex());
        message->result = result;
        message->done = true;
        clock_.NotifyAllLocked();
    }
}

bool MessageLoop::FireDueTimer() {
    const std::uint64_t now = clock_.NowMs();
    TimerKey key;
    {
        std::lock_guard lock(clock_.Mutex());
        auto due = timers_.end();
        // Picks the earliest overdue timer, ties going to the lower order, the one armed or fired
        // longest ago: of two timers due at 100 with orders 3 and 5, the one with order 3 fires.
        for (auto it = timers_.begin(); it != timers_.end(); ++it) {
            if (it->second.due > now)
                continue;
            if (due == timers_.end() || it->second.due < due->second.due ||
                (it->second.due == due->second.due && it->second.order < due->second.order)) {
                due = it;
            }
        }
        if (due == timers_.end())
            return false;
        key = due->first;
        // Re-arm before the handler runs, so the handler may kill or replace the timer.
        due->second.due = now + due->second.period;
        due->second.order = ++timerOrder_;
    }
    MessageWindow::Deliver(key.first, WM_TIMER, key.second, 0);
    TimersChanged();
    return true;
}

bool MessageLoop::WaitHandlingSent(Clock& clock, const std::function<bool()>& ready,
                                   DWORD timeout) {
    const bool infinite = timeout == INFINITE;
    const std::uint64_t deadline = clock.NowMs() + (infinite ? 0 : timeout);
    // Senders notify the loop's clock; while this thread sleeps on another one they must notify
    // that one too, or a send would not wake it. Nested waits restore the outer one's clock.
    Clock* outer;
    {
        std::lock_guard lock(clock_.Mutex());
        outer = waitingOn_;
        // A wait on the loop's own clock needs no extra notify, so waitingOn_ is cleared for it.
        waitingOn_ = &clock == &clock_ ? nullptr : &clock;
    }
    bool isReady = false;
    for (;;) {
        const std::uint64_t now = clock.NowMs();
        const DWORD remaining =
            infinite ? INFINITE : ClampTimeout(deadline > now ? deadline - now : 0);
        clock.WaitFor(
            [&] {
                isReady = ready();
                return isReady || HasSentPending();
            },
            remaining);
        if (isReady)
            break;
        // Once a sent message has been dispatched the wait goes round again; a finite wait ends
        // only when nothing was dispatched and the deadline has passed.
        if (!DispatchSent() && !infinite && clock.NowMs() >= deadline)
            break;
    }
    std::lock_guard lock(clock_.Mutex());
    waitingOn_ = outer;
    return isReady;
}

bool WaitPumping(Clock& clock, const std::function<bool()>& ready, DWORD timeout) {
    MessageLoop* loop = MessageLoop::ForThisThread();
    if (loop == nullptr)
        return clock.WaitFor(ready, timeout);
    return loop->WaitHandlingSent(clock, ready, timeout);
}

bool WaitPumping(const std::function<bool()>& ready, DWORD timeout) {
    MessageLoop* loop = MessageLoop::ForThisThread();
    return WaitPumping(loop != nullptr ? loop->GetClock() : CurrentClock(), ready, timeout);
}

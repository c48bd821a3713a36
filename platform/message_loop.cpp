#include "platform/message_loop.h"

#include <algorithm>
#include <limits>
#include <mutex>

#include "platform/trace.h"

namespace {

// Timers shorter than this are raised to it, as window timers are, so a zero period cannot spin.
constexpr UINT kMinimumTimerPeriod = 10;

thread_local MessageLoop* t_loop = nullptr;

struct WindowRegistry {
    std::mutex mutex;
    std::map<HWND, MessageWindow*> windows;
    HWND next = 0x10000;
};

WindowRegistry& Registry() {
    static WindowRegistry registry;
    return registry;
}

MessageWindow* FindWindow(HWND hwnd) {
    WindowRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    auto it = registry.windows.find(hwnd);
    return it == registry.windows.end() ? nullptr : it->second;
}

DWORD ClampTimeout(std::uint64_t ms) {
    return static_cast<DWORD>(std::min<std::uint64_t>(ms, INFINITE - 1));
}

}  // namespace

MessageLoop::MessageLoop() : MessageLoop(CurrentClock()) {}

MessageLoop::MessageLoop(Clock& clock)
    : clock_(clock), thread_(std::this_thread::get_id()), previousForThread_(t_loop) {
    t_loop = this;
}

MessageLoop::~MessageLoop() {
    {
        std::lock_guard lock(clock_.Mutex());
        for (SentMessage* message : sent_)
            message->done = true;
        sent_.clear();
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
    RunUntil(false, 0, true);
}

void MessageLoop::RunFor(DWORD ms) {
    RunUntil(true, clock_.NowMs() + ms, true);
}

void MessageLoop::RunPending() {
    RunUntil(true, clock_.NowMs(), false);
}

void MessageLoop::Quit() {
    std::lock_guard lock(clock_.Mutex());
    quit_ = true;
    clock_.NotifyAllLocked();
}

void MessageLoop::RunUntil(bool bounded, std::uint64_t endMs, bool wait) {
    for (;;) {
        DispatchSent();
        {
            std::lock_guard lock(clock_.Mutex());
            if (quit_) {
                quit_ = false;
                return;
            }
        }
        if (FireDueTimer())
            continue;

        const std::uint64_t now = clock_.NowMs();
        if (bounded && now >= endMs)
            return;
        if (!wait)
            return;

        std::uint64_t target = bounded ? endMs : std::numeric_limits<std::uint64_t>::max();
        {
            std::lock_guard lock(clock_.Mutex());
            for (const auto& [key, timer] : timers_)
                target = std::min(target, timer.due);
        }
        const DWORD timeout = target == std::numeric_limits<std::uint64_t>::max()
                                  ? INFINITE
                                  : ClampTimeout(target > now ? target - now : 0);
        clock_.WaitFor(
            [this] {
                const bool woken = wake_;
                wake_ = false;
                return woken || quit_ || !sent_.empty();
            },
            timeout);
    }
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
        }
        any = true;
        LRESULT result = 0;
        if (MessageWindow* window = FindWindow(message->hwnd)) {
            result = window->handler_(message->msg, message->wParam, message->lParam);
        }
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
    if (MessageWindow* window = FindWindow(key.first)) {
        window->handler_(WM_TIMER, key.second, 0);
    }
    return true;
}

void MessageLoop::ArmTimerLocked(HWND hwnd, UINT_PTR id, UINT period) {
    period = std::max(period, kMinimumTimerPeriod);
    timers_[{hwnd, id}] = Timer{period, clock_.NowMsLocked() + period, ++timerOrder_};
    wake_ = true;
    clock_.NotifyAllLocked();
}

void MessageLoop::ForgetWindowLocked(HWND hwnd) {
    for (auto it = timers_.begin(); it != timers_.end();) {
        it = it->first.first == hwnd ? timers_.erase(it) : std::next(it);
    }
    for (auto it = sent_.begin(); it != sent_.end();) {
        if ((*it)->hwnd == hwnd) {
            (*it)->done = true;
            it = sent_.erase(it);
        } else {
            ++it;
        }
    }
    clock_.NotifyAllLocked();
}

MessageWindow::MessageWindow(Handler handler) : handler_(std::move(handler)) {}

MessageWindow::~MessageWindow() {
    Destroy();
}

BOOL MessageWindow::Create(MessageLoop* loop, HWND parent) {
    if (hwnd_ != 0)
        return TRUE;
    if (loop == nullptr)
        loop = MessageLoop::ForThisThread();
    if (loop == nullptr) {
        Trace("error: no message loop on this thread for a window");
        return FALSE;
    }
    WindowRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    loop_ = loop;
    parent_ = parent;
    hwnd_ = registry.next++;
    registry.windows[hwnd_] = this;
    return TRUE;
}

void MessageWindow::Destroy() {
    if (hwnd_ == 0)
        return;
    {
        WindowRegistry& registry = Registry();
        std::lock_guard lock(registry.mutex);
        registry.windows.erase(hwnd_);
    }
    {
        std::lock_guard lock(loop_->clock_.Mutex());
        loop_->ForgetWindowLocked(hwnd_);
    }
    hwnd_ = 0;
    loop_ = nullptr;
}

BOOL MessageWindow::SetTimer(UINT_PTR id, UINT period) {
    if (hwnd_ == 0)
        return FALSE;
    std::lock_guard lock(loop_->clock_.Mutex());
    loop_->ArmTimerLocked(hwnd_, id, period);
    return TRUE;
}

BOOL MessageWindow::KillTimer(UINT_PTR id) {
    if (hwnd_ == 0)
        return FALSE;
    std::lock_guard lock(loop_->clock_.Mutex());
    return loop_->timers_.erase({hwnd_, id}) ? TRUE : FALSE;
}

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    MessageLoop* loop = nullptr;
    MessageWindow::Handler handler;
    {
        WindowRegistry& registry = Registry();
        std::lock_guard lock(registry.mutex);
        auto it = registry.windows.find(hwnd);
        if (it == registry.windows.end())
            return 0;
        loop = it->second->loop_;
        if (loop->IsLoopThread())
            handler = it->second->handler_;
    }
    if (handler)
        return handler(msg, wParam, lParam);

    MessageLoop::SentMessage message{hwnd, msg, wParam, lParam};
    {
        std::lock_guard lock(loop->clock_.Mutex());
        loop->sent_.push_back(&message);
        loop->clock_.NotifyAllLocked();
    }
    WaitPumping([&] { return message.done; }, INFINITE);
    return message.result;
}

BOOL IsWindow(HWND hwnd) {
    return hwnd != 0 && FindWindow(hwnd) != nullptr ? TRUE : FALSE;
}

bool WaitPumping(const std::function<bool()>& ready, DWORD timeout) {
    MessageLoop* loop = MessageLoop::ForThisThread();
    if (loop == nullptr)
        return CurrentClock().WaitFor(ready, timeout);

    Clock& clock = loop->clock_;
    const bool infinite = timeout == INFINITE;
    const std::uint64_t deadline = clock.NowMs() + (infinite ? 0 : timeout);
    for (;;) {
        bool isReady = false;
        const std::uint64_t now = clock.NowMs();
        const DWORD remaining =
            infinite ? INFINITE : ClampTimeout(deadline > now ? deadline - now : 0);
        clock.WaitFor(
            [&] {
                isReady = ready();
                return isReady || loop->HasSentLocked();
            },
            remaining);
        if (isReady)
            return true;
        if (!loop->DispatchSent() && !infinite && clock.NowMs() >= deadline)
            return false;
    }
}

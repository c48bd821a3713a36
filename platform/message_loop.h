// Hidden message windows on a message loop: window timers, and messages sent synchronously from any
// thread. A loop belongs to the thread that created it; its windows' handlers run on that thread.
//
// A loop thread that waits for another thread (WaitPumping, AutoResetEvent::Wait,
// WorkerThread::Join) keeps handling the messages sent to it meanwhile, so a worker that sends to
// the loop while the loop waits for the worker cannot deadlock.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "platform/clock.h"
#include "platform/win_types.h"

using UINT_PTR = std::uintptr_t;

class MessageLoop {
  public:
    // A standalone loop on the calling thread, timed by the given clock (default: the current one).
    MessageLoop();
    explicit MessageLoop(Clock& clock);
    virtual ~MessageLoop();
    MessageLoop(const MessageLoop&) = delete;
    MessageLoop& operator=(const MessageLoop&) = delete;

    // Handles sent messages and due timers until Quit().
    void Run();
    // The same, until ms milliseconds of the loop's clock have passed or Quit() was called.
    void RunFor(DWORD ms);
    // Handles what is due now without waiting.
    void RunPending();
    // Ends Run()/RunFor() at the next turn; callable from any thread.
    void Quit();

    Clock& GetClock() { return clock_; }
    bool IsLoopThread() const { return std::this_thread::get_id() == thread_; }

    // The loop created on the calling thread, if any.
    static MessageLoop* ForThisThread();

  private:
    friend class MessageWindow;
    friend LRESULT SendMessage(HWND, UINT, WPARAM, LPARAM);
    friend bool WaitPumping(const std::function<bool()>& ready, DWORD timeout);

    struct SentMessage {
        HWND hwnd;
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
        LRESULT result = 0;
        bool done = false;
    };
    struct Timer {
        UINT period;
        std::uint64_t due;
        std::uint64_t order;  // arming order breaks ties between equal due times
    };
    using TimerKey = std::pair<HWND, UINT_PTR>;

    void RunUntil(bool bounded, std::uint64_t endMs, bool wait);
    // Handles every queued sent message; returns true if any was handled.
    bool DispatchSent();
    // Fires the earliest due timer; returns true if one fired.
    bool FireDueTimer();
    void ArmTimerLocked(HWND hwnd, UINT_PTR id, UINT period);
    void ForgetWindowLocked(HWND hwnd);
    bool HasSentLocked() const { return !sent_.empty(); }

    Clock& clock_;
    std::thread::id thread_;
    MessageLoop* previousForThread_;
    bool quit_ = false;
    bool wake_ = false;
    std::uint64_t timerOrder_ = 0;
    std::map<TimerKey, Timer> timers_;  // guarded by the clock's mutex
    std::deque<SentMessage*> sent_;     // guarded by the clock's mutex
};

// A hidden window: a handle, a handler and timers. Not copyable; destroying it kills its timers and
// fails messages still queued for it (their senders get 0).
class MessageWindow {
  public:
    using Handler = std::function<LRESULT(UINT msg, WPARAM wParam, LPARAM lParam)>;

    explicit MessageWindow(Handler handler);
    ~MessageWindow();
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;

    // Creates the window on a loop (the calling thread's when null). FALSE if there is none.
    BOOL Create(MessageLoop* loop = nullptr, HWND parent = 0);
    void Destroy();
    BOOL Exists() const { return hwnd_ != 0; }
    HWND GetSafeHwnd() const { return hwnd_; }
    HWND GetParent() const { return parent_; }
    void SetParent(HWND parent) { parent_ = parent; }
    MessageLoop* GetLoop() const { return loop_; }

    // Arms timer id with period ms (re-arming an id replaces it); its ticks arrive as WM_TIMER with
    // wParam = id.
    BOOL SetTimer(UINT_PTR id, UINT period);
    BOOL KillTimer(UINT_PTR id);

  private:
    friend class MessageLoop;
    friend LRESULT SendMessage(HWND, UINT, WPARAM, LPARAM);

    Handler handler_;
    MessageLoop* loop_ = nullptr;
    HWND hwnd_ = 0;
    HWND parent_ = 0;
};

// Calls the window's handler and returns its result: directly on the window's loop thread, else
// through the loop, blocking until it has been handled. 0 for a window that does not exist.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL IsWindow(HWND hwnd);

// Waits like Clock::WaitFor, handling messages sent to the calling thread's loop meanwhile.
bool WaitPumping(const std::function<bool()>& ready, DWORD timeout);

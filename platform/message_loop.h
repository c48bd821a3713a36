// A message loop: the window timers and the synchronously sent messages of the hidden windows
// created on it (see message_window.h). A loop belongs to the thread that created it; its windows'
// handlers run on that thread. What makes the thread wait and wake is the loop's backend: the
// standalone one waits on the loop's clock (CLI, daemon, tests); the tray program drives the loop
// from its GUI event loop.
//
// A loop thread that waits for another thread (WaitPumping, AutoResetEvent::Wait,
// WorkerThread::Join) keeps handling the messages sent to it meanwhile, so a worker that sends to
// the loop while the loop waits for the worker cannot deadlock, whichever clocks the two use.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#include "platform/clock.h"
#include "platform/message_loop_backend.h"
#include "platform/message_window.h"
#include "platform/win_types.h"

class MessageLoop {
  public:
    // A loop on the calling thread, timed by the given clock (default: the current one) and driven
    // by the given backend (default: the standalone one).
    MessageLoop();
    explicit MessageLoop(Clock& clock);
    MessageLoop(Clock& clock, std::unique_ptr<MessageLoopBackend> backend);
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
    MessageLoopBackend& GetBackend() { return *backend_; }
    bool IsLoopThread() const { return std::this_thread::get_id() == thread_; }

    // The loop created on the calling thread, if any.
    static MessageLoop* ForThisThread();

    // Window timers: arms timer id of hwnd with period ms from now (re-arming replaces it), kills
    // it, or forgets every timer and queued message of a window that goes away.
    void ArmTimer(HWND hwnd, UINT_PTR id, UINT period);
    bool KillTimer(HWND hwnd, UINT_PTR id);
    void ForgetWindow(HWND hwnd);

    // Queues a message for a window of this loop from another thread and returns the handler's
    // result once the loop thread has handled it (0 if the window went away first). The calling
    // thread keeps handling messages sent to its own loop meanwhile.
    LRESULT Send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    // Waits until ready() is true or timeout ms of clock have passed, handling the messages sent to
    // this loop meanwhile (loop thread only). ready() is evaluated with clock's mutex held, so
    // clock must be the clock whose mutex guards what ready() reads; it may differ from the loop's
    // clock.
    bool WaitHandlingSent(Clock& clock, const std::function<bool()>& ready, DWORD timeout);

    // For backends, on the loop thread. A turn handles every queued sent message and then the
    // earliest due timer; it returns false when there was nothing to do.
    bool HandleDue();
    bool DispatchSent();
    bool FireDueTimer();
    // The due time of the earliest timer, if any.
    std::optional<std::uint64_t> NextTimerDue();
    // Whether messages wait to be handled, or Quit() was called; readable without any lock.
    bool HasSentPending() const { return sentPending_.load(); }
    bool QuitRequested() const { return quit_.load(); }
    // Consumes a Quit() request.
    bool TakeQuit() { return quit_.exchange(false); }

  private:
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

    // Tells the backend about the earliest timer (loop thread), or wakes the loop thread to do so.
    void TimersChanged();

    Clock& clock_;
    std::unique_ptr<MessageLoopBackend> backend_;
    std::thread::id thread_;
    MessageLoop* previousForThread_;
    std::atomic<bool> quit_{false};
    std::atomic<bool> sentPending_{false};
    // Guarded by the loop clock's mutex.
    std::uint64_t timerOrder_ = 0;
    std::map<TimerKey, Timer> timers_;
    std::deque<SentMessage*> sent_;
    // The other clock the loop thread is blocked on in WaitHandlingSent, so a sender can wake it.
    Clock* waitingOn_ = nullptr;
};

// Waits like Clock::WaitFor on clock (the clock whose mutex guards what ready() reads), handling
// messages sent to the calling thread's loop meanwhile. Without clock: the current clock.
bool WaitPumping(Clock& clock, const std::function<bool()>& ready, DWORD timeout);
bool WaitPumping(const std::function<bool()>& ready, DWORD timeout);

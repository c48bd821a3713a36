// A thread that takes part in its clock's scheduling while it runs, with a timed join. The clock is
// the creating thread's current clock unless given; it is also the thread's own current clock.
#pragma once

#include <functional>
#include <thread>

#include "platform/clock.h"
#include "platform/win_types.h"

class WorkerThread {
  public:
    WorkerThread();
    explicit WorkerThread(Clock& clock);
    // Waits for a thread still running, then joins it.
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Starts body on a new thread. FALSE if one was already started and not joined.
    BOOL Start(std::function<void()> body);
    // TRUE once the thread has finished (it is then joined), FALSE after timeout ms. On a
    // message-loop thread, messages sent to the loop are handled while waiting.
    BOOL Join(DWORD timeout);
    BOOL IsRunning();
    Clock& GetClock() { return clock_; }

  private:
    Clock& clock_;
    std::thread thread_;
    bool finished_ = false;  // guarded by the clock's mutex
};

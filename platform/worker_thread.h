// A thread that takes part in the current clock's scheduling while it runs, with a timed join.
#pragma once

#include <functional>
#include <thread>

#include "platform/clock.h"
#include "platform/win_types.h"

class WorkerThread {
  public:
    WorkerThread();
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

  private:
    Clock& clock_;
    std::thread thread_;
    bool finished_ = false;
};

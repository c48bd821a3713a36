#include "platform/worker_thread.h"

#include <mutex>

#include "platform/message_loop.h"

WorkerThread::WorkerThread() : WorkerThread(CurrentClock()) {}

WorkerThread::WorkerThread(Clock& clock) : clock_(clock) {}

WorkerThread::~WorkerThread() {
    if (thread_.joinable())
        Join(INFINITE);
}

BOOL WorkerThread::Start(std::function<void()> body) {
    if (thread_.joinable())
        return FALSE;
    {
        std::lock_guard lock(clock_.Mutex());
        finished_ = false;
    }
    // Counted as a participant before it exists, so virtual time cannot move past its first step.
    clock_.AddParticipant();
    thread_ = std::thread([this, body = std::move(body)] {
        clock_.EnterParticipant();
        {
            ScopedThreadClock ownClock(clock_);
            body();
        }
        {
            std::lock_guard lock(clock_.Mutex());
            finished_ = true;
            clock_.NotifyAllLocked();
        }
        clock_.RemoveParticipant();
    });
    return TRUE;
}

BOOL WorkerThread::Join(DWORD timeout) {
    if (!thread_.joinable())
        return TRUE;
    // finished_ is guarded by the worker's clock, whichever clock the calling thread's loop uses.
    if (!WaitPumping(
            clock_, [this] { return finished_; }, timeout))
        return FALSE;
    thread_.join();
    return TRUE;
}

BOOL WorkerThread::IsRunning() {
    std::lock_guard lock(clock_.Mutex());
    return thread_.joinable() && !finished_ ? TRUE : FALSE;
}

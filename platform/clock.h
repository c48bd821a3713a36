// Time source of the whole core: a 32-bit millisecond tick that wraps (take differences by unsigned
// subtraction), sleeps, and the timed waits that events, threads and message loops build on.
//
// Every wait goes through a clock, under that clock's one mutex, so the virtual backend can act as
// a discrete-event scheduler: time moves only when a test advances it, or when every participating
// thread is blocked in a timed wait, in which case it jumps to the earliest deadline. Minutes of
// timers then run in microseconds, in a deterministic order.
//
// Which clock: each event, worker thread and message loop is bound to one clock when it is created
// (the calling thread's current clock unless given), and that clock's mutex guards its state, so a
// wait for it always locks what guards the condition waited on. A thread started by WorkerThread
// uses its worker's clock as its current clock; other threads use the process-wide one.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/win_types.h"

class Clock {
  public:
    virtual ~Clock() = default;

    // The 32-bit millisecond tick.
    DWORD GetTickCount() { return static_cast<DWORD>(NowMs()); }
    // Milliseconds since an arbitrary origin, without wrap.
    virtual std::uint64_t NowMs() = 0;
    // Whether time passes by itself (a wall clock), rather than only through this clock's waits.
    virtual bool IsRealTime() const = 0;

    // Blocks the calling thread for ms milliseconds (of this clock's time).
    void Sleep(DWORD ms);

    // Blocks until ready() returns true or timeout ms have passed (INFINITE: no limit). ready() is
    // evaluated with Mutex() held. Returns the last value of ready().
    bool WaitFor(const std::function<bool()>& ready, DWORD timeout);

    // The mutex that guards every state waited on through this clock. Change such state with it
    // held, then call NotifyAllLocked() before releasing it.
    std::mutex& Mutex() { return mutex_; }
    // NowMs() for a caller that holds Mutex().
    std::uint64_t NowMsLocked() { return NowLocked(); }
    virtual void NotifyAllLocked() { changed_.notify_all(); }

    // Threads that take part in virtual scheduling: only their waits let time jump. The
    // constructing thread takes part from the start. A thread started through WorkerThread takes
    // part while it runs: the starting thread calls AddParticipant() before the thread exists (so
    // time cannot move past its first step), the thread itself calls EnterParticipant() first and
    // RemoveParticipant() last. A thread that does not take part may still wait on the clock.
    virtual void AddParticipant() {}
    virtual void EnterParticipant() {}
    virtual void RemoveParticipant() {}

  protected:
    // Waits with the lock held; returns when notified, when the deadline passed, or spuriously.
    virtual void WaitUntilLocked(std::unique_lock<std::mutex>& lock, std::uint64_t deadlineMs,
                                 bool infinite) = 0;
    // NowMs() with the mutex already held.
    virtual std::uint64_t NowLocked() = 0;

    std::mutex mutex_;
    std::condition_variable changed_;
};

// Monotonic wall time.
class RealClock final : public Clock {
  public:
    std::uint64_t NowMs() override;
    bool IsRealTime() const override { return true; }

  protected:
    void WaitUntilLocked(std::unique_lock<std::mutex>& lock, std::uint64_t deadlineMs,
                         bool infinite) override;
    std::uint64_t NowLocked() override { return NowMs(); }
};

// Simulated time. Starts at startMs (use a value near 2^32 to exercise tick wrap).
class VirtualClock final : public Clock {
  public:
    explicit VirtualClock(std::uint64_t startMs = 0);

    std::uint64_t NowMs() override;
    bool IsRealTime() const override { return false; }
    // Moves time forward and wakes every waiter.
    void Advance(DWORD ms);

    void NotifyAllLocked() override;
    void AddParticipant() override;
    void EnterParticipant() override;
    void RemoveParticipant() override;

  protected:
    void WaitUntilLocked(std::unique_lock<std::mutex>& lock, std::uint64_t deadlineMs,
                         bool infinite) override;
    std::uint64_t NowLocked() override { return now_; }

  private:
    // Marks every blocked waiter runnable again and wakes them.
    void WakeLocked();
    // When no participant can run, jumps to the earliest deadline of a blocked waiter.
    void AdvanceIfIdleLocked();

    bool IsParticipantLocked() const;

    std::uint64_t now_;
    std::vector<std::thread::id> participants_;  // threads entered (and the constructing thread)
    int running_ = 1;  // participants not blocked in a wait (the constructing thread counts)
    int blocked_ = 0;  // participants blocked in a wait since the last wake
    std::uint64_t generation_ = 0;
    std::multiset<std::uint64_t> deadlines_;  // deadlines of blocked timed waiters
};

// The calling thread's clock: the clock bound to it by ScopedThreadClock (a WorkerThread's thread
// is bound to the worker's clock), else the process-wide clock (a RealClock unless replaced).
// Replace the process-wide clock only while no thread waits.
Clock& CurrentClock();
void SetCurrentClock(std::shared_ptr<Clock> clock);

// Makes clock the calling thread's current clock for the lifetime of the object.
class ScopedThreadClock {
  public:
    explicit ScopedThreadClock(Clock& clock);
    ~ScopedThreadClock();
    ScopedThreadClock(const ScopedThreadClock&) = delete;
    ScopedThreadClock& operator=(const ScopedThreadClock&) = delete;

  private:
    Clock* previous_;
};

// Shorthands on the current clock.
DWORD GetTickCount();
void Sleep(DWORD ms);

// Installs a VirtualClock as the current clock for the lifetime of the object (tests).
class ScopedVirtualClock {
  public:
    explicit ScopedVirtualClock(std::uint64_t startMs = 0);
    ~ScopedVirtualClock();
    ScopedVirtualClock(const ScopedVirtualClock&) = delete;
    ScopedVirtualClock& operator=(const ScopedVirtualClock&) = delete;
    VirtualClock& clock() { return *clock_; }

  private:
    std::shared_ptr<VirtualClock> clock_;
    std::shared_ptr<Clock> previous_;
};

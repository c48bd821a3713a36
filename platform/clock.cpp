/*
 * Provides the clock backends and picks which clock a thread uses. Clock::WaitFor re-checks the
 * caller's predicate under the clock mutex and hands each block to the backend's WaitUntilLocked.
 * RealClock maps those blocks onto condition-variable waits against steady_clock. VirtualClock
 * counts participants that are running or blocked and keeps the deadlines of timed waiters in a
 * multiset. When no participant runs, it moves now_ to the earliest deadline and bumps a
 * generation counter that releases every waiter. CurrentClock prefers a thread-local binding set
 * by ScopedThreadClock, else a mutex-guarded process-wide slot that ScopedVirtualClock swaps for
 * its lifetime.
 */
#include "platform/clock.h"

#include <algorithm>
#include <chrono>

void Clock::Sleep(DWORD ms) {
    // A zero sleep returns at once, so it neither takes the mutex nor counts as a blocked
    // participant of a virtual clock.
    if (ms == 0)
        return;
    // A predicate that never holds turns WaitFor into a pure timed wait, which ends by returning
    // false at the deadline.
    WaitFor([] { return false; }, ms);
}

bool Clock::WaitFor(const std::function<bool()>& ready, DWORD timeout) {
    std::unique_lock lock(mutex_);
    const bool infinite = timeout == INFINITE;
    // The deadline is fixed once from the start time, so early or spurious returns do not extend
    // it: now 1000 and timeout 250 give 1250.
    const std::uint64_t deadline = NowLocked() + (infinite ? 0 : timeout);
    // ready() is tested before the deadline, so a condition that already holds returns true even
    // with a timeout of 0.
    while (!ready()) {
        if (!infinite && NowLocked() >= deadline)
            return false;
        // The backend may return early, on a notify or spuriously, so the loop re-tests both the
        // predicate and the deadline.
        WaitUntilLocked(lock, deadline, infinite);
    }
    return true;
}

std::uint64_t RealClock::NowMs() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void RealClock::WaitUntilLocked(std::unique_lock<std::mutex>& lock, std::uint64_t deadlineMs,
                                bool infinite) {
    using namespace std::chrono;
    if (infinite) {
        changed_.wait(lock);
    } else {
        // The time point is built from the same millisecond count that NowMs returns, so deadlines
        // and NowMs share one origin.
        changed_.wait_until(lock, steady_clock::time_point(milliseconds(deadlineMs)));
    }
}

VirtualClock::VirtualClock(std::uint64_t startMs)
    : now_(startMs), participants_{std::this_thread::get_id()} {}

std::uint64_t VirtualClock::NowMs() {
    std::lock_guard lock(mutex_);
    return now_;
}

void VirtualClock::Advance(DWORD ms) {
    std::lock_guard lock(mutex_);
    // Waiters woken here re-check their own deadlines against the new now_ in WaitFor.
    now_ += ms;
    WakeLocked();
}

void VirtualClock::NotifyAllLocked() {
    WakeLocked();
}

void VirtualClock::AddParticipant() {
    std::lock_guard lock(mutex_);
    // Only the count rises here. The new thread's id is added later by EnterParticipant, so time
    // cannot jump before that thread takes its first step.
    ++running_;
}

void VirtualClock::EnterParticipant() {
    std::lock_guard lock(mutex_);
    participants_.push_back(std::this_thread::get_id());
}

void VirtualClock::RemoveParticipant() {
    std::lock_guard lock(mutex_);
    const auto self =
        std::find(participants_.begin(), participants_.end(), std::this_thread::get_id());
    if (self != participants_.end())
        participants_.erase(self);
    // When a participant leaves, every remaining participant may already be blocked, so this
    // checks at once whether time can jump.
    --running_;
    AdvanceIfIdleLocked();
}

bool VirtualClock::IsParticipantLocked() const {
    return std::find(participants_.begin(), participants_.end(), std::this_thread::get_id()) !=
           participants_.end();
}

void VirtualClock::WakeLocked() {
    // Waiters watch the generation, not the notify, so only a bump here ends their wait.
    ++generation_;
    // Blocked participants count as running before any of them resumes: running 0 and blocked 3
    // become running 3 and blocked 0.
    running_ += blocked_;
    blocked_ = 0;
    changed_.notify_all();
}

void VirtualClock::AdvanceIfIdleLocked() {
    // Any running participant holds time back. With no deadlines, only untimed waiters remain and
    // there is no time to jump to.
    if (running_ > 0 || deadlines_.empty())
        return;
    // The max keeps time from moving backwards when the earliest deadline has already passed, for
    // example after Advance.
    now_ = std::max(now_, *deadlines_.begin());
    WakeLocked();
}

void VirtualClock::WaitUntilLocked(std::unique_lock<std::mutex>& lock, std::uint64_t deadlineMs,
                                   bool infinite) {
    // Untimed waits record no deadline, so they never set the jump target. The iterator is kept so
    // that this waiter's own entry is erased among duplicates.
    auto slot = infinite ? deadlines_.end() : deadlines_.insert(deadlineMs);
    // The generation is taken before AdvanceIfIdleLocked, so a jump triggered by this very waiter
    // also releases it.
    const std::uint64_t generation = generation_;
    // A thread that takes no part (say, a worker of another clock sending to a loop of this one)
    // waits without counting: it neither holds time back while it runs nor lets it jump.
    if (IsParticipantLocked()) {
        --running_;
        ++blocked_;
    }
    // If this was the last running participant, time jumps now and wakes every waiter, this one
    // included.
    AdvanceIfIdleLocked();
    // A wake counts this waiter as running again before it returns, so time cannot move on while
    // a woken thread has not yet had its turn.
    changed_.wait(lock, [&] { return generation_ != generation; });
    // The deadline stays in the set for the whole wait, so later jumps still see it until this
    // waiter has resumed.
    if (slot != deadlines_.end())
        deadlines_.erase(slot);
}

namespace {

// This is a non-owning binding for the current thread; it is null when the thread uses the
// process-wide clock.
thread_local Clock* t_threadClock = nullptr;

std::mutex& ClockSlotMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<Clock>& ClockSlot() {
    // The process-wide clock is created on first use and is a RealClock until it is replaced.
    static std::shared_ptr<Clock> clock = std::make_shared<RealClock>();
    return clock;
}

}  // namespace

Clock& CurrentClock() {
    // The thread-local binding needs no lock, because no other thread touches it.
    if (t_threadClock != nullptr)
        return *t_threadClock;
    std::lock_guard lock(ClockSlotMutex());
    return *ClockSlot();
}

void SetCurrentClock(std::shared_ptr<Clock> clock) {
    std::lock_guard lock(ClockSlotMutex());
    // Passing null restores a fresh RealClock, not the clock that was installed before.
    ClockSlot() = clock ? std::move(clock) : std::make_shared<RealClock>();
}

// Saving the previous binding lets nested scopes restore in reverse order.
ScopedThreadClock::ScopedThreadClock(Clock& clock) : previous_(t_threadClock) {
    t_threadClock = &clock;
}

ScopedThreadClock::~ScopedThreadClock() {
    t_threadClock = previous_;
}

DWORD GetTickCount() {
    return CurrentClock().GetTickCount();
}

void Sleep(DWORD ms) {
    CurrentClock().Sleep(ms);
}

ScopedVirtualClock::ScopedVirtualClock(std::uint64_t startMs)
    : clock_(std::make_shared<VirtualClock>(startMs)) {
    {
        std::lock_guard lock(ClockSlotMutex());
        // The former clock is held by shared_ptr, so it stays alive while replaced and is
        // reinstalled by the destructor.
        previous_ = ClockSlot();
    }
    SetCurrentClock(clock_);
}

ScopedVirtualClock::~ScopedVirtualClock() {
    SetCurrentClock(previous_);
}

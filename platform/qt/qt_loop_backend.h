// Drives a message loop from Qt's event loop on the GUI thread, so window timers and sent messages
// are handled among the toolkit's own events. The loop's earliest timer becomes one single-shot Qt
// timer at its due time on the loop's clock; a wake from another thread is one queued event; an
// idle loop without timers costs nothing (no polling).
//
// On a virtual clock, time passes only through waits on that clock: when the earliest timer is not
// yet due, the GUI thread waits for it on the clock (taking part in its scheduling, so time jumps
// once every participant is idle) and is woken by sends and wakes like the standalone loop.
//
// Create the loop (MessageLoop(clock, std::make_unique<QtLoopBackend>())) on the GUI thread once
// the QCoreApplication exists. The loop's windows are then served whenever Qt's event loop runs
// (QCoreApplication::exec(), dialogs, QEventLoop); MessageLoop::Run()/RunFor() run a nested
// QEventLoop that Quit() ends.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/message_loop_backend.h"

class QEventLoop;

class QtLoopBackend final : public MessageLoopBackend {
  public:
    QtLoopBackend();
    ~QtLoopBackend() override;
    QtLoopBackend(const QtLoopBackend&) = delete;
    QtLoopBackend& operator=(const QtLoopBackend&) = delete;

    void Attach(MessageLoop& loop) override;
    void Wake() override;
    void ArmTimer(std::uint64_t dueMs) override;
    void KillTimer() override;
    void Run(bool bounded, std::uint64_t endMs, bool wait) override;

    // Whether the Qt timer is armed; an idle loop without timers or a bounded run keeps it off.
    bool IsTimerArmed() const;

  private:
    class Receiver;
    friend class Receiver;

    // A nested Run(): its Qt event loop and, when bounded, its end on the loop's clock.
    struct ActiveRun {
        QEventLoop* eventLoop;
        std::optional<std::uint64_t> endMs;
        bool exiting;  // its event loop was told to exit; later quits belong to an outer run
    };

    // One turn on the GUI thread: sent messages, a quit request, one due timer, the end of a
    // bounded run; then the Qt timer is armed for what comes next. fromTimer: the Qt timer fired.
    void Turn(bool fromTimer);
    // On a virtual clock: waits on it until the next target, a send or a wake.
    void WaitOnVirtualClock();
    // Arms the Qt timer for the next target, or stops it.
    void Rearm();
    // The earliest timer's due time or the innermost run's end, whichever comes first.
    std::optional<std::uint64_t> NextTarget() const;
    // Whether a Run() is active and not ending.
    bool InRun() const;
    bool HandleQuit();
    bool HandleRunEnd();

    MessageLoop* loop_ = nullptr;
    std::unique_ptr<Receiver> receiver_;
    std::atomic<bool> wakePosted_{false};
    bool woken_ = false;  // guarded by the loop clock's mutex; ends a wait on a virtual clock
    std::vector<ActiveRun> runs_;  // innermost last
    std::optional<std::uint64_t> armedDue_;
};

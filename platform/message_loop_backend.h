// What drives a message loop: how its thread waits and is woken, and how its earliest window timer
// gets a turn at its due time. The loop keeps the windows' timers and sent messages; a backend only
// gives the loop thread turns (MessageLoop::DispatchSent, MessageLoop::FireDueTimer) at the right
// moments. The standalone backend waits on the loop's clock; a GUI toolkit's event loop can be one.
#pragma once

#include <cstdint>

class MessageLoop;

class MessageLoopBackend {
  public:
    virtual ~MessageLoopBackend() = default;

    // Binds the backend to its loop; called once, on the loop thread, when the loop is created.
    virtual void Attach(MessageLoop& loop) = 0;
    // Asks the loop thread for a turn soon: a message was sent, Quit() was called, or a timer was
    // armed from another thread. Callable from any thread, never with the loop's clock mutex held.
    virtual void Wake() = 0;
    // The earliest timer of the loop is now due at dueMs of the loop's clock (replacing any earlier
    // arming), or there is none. Called on the loop thread only.
    virtual void ArmTimer(std::uint64_t dueMs) = 0;
    virtual void KillTimer() = 0;
    // Gives the loop turns until it quits or, when bounded, until endMs of the loop's clock. When
    // wait is false, handles only what is due now and returns.
    virtual void Run(bool bounded, std::uint64_t endMs, bool wait) = 0;
};

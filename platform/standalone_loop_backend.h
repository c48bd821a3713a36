// The message loop's own backend: the loop thread waits on the loop's clock until a message is
// sent, a timer is due, or it is woken. On a virtual clock that wait takes part in the clock's
// scheduling, so an idle loop lets time jump to its next timer.
#pragma once

#include <cstdint>

#include "platform/message_loop_backend.h"

class StandaloneLoopBackend final : public MessageLoopBackend {
  public:
    void Attach(MessageLoop& loop) override { loop_ = &loop; }
    void Wake() override;
    // The loop thread looks the earliest timer up itself before each wait.
    void ArmTimer(std::uint64_t) override {}
    void KillTimer() override {}
    void Run(bool bounded, std::uint64_t endMs, bool wait) override;

  private:
    MessageLoop* loop_ = nullptr;
    bool woken_ = false;  // guarded by the loop clock's mutex
};

#include "platform/qt/qt_loop_backend.h"

#include <QBasicTimer>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QTimerEvent>

#include <algorithm>
#include <limits>
#include <mutex>

#include "platform/message_loop.h"

namespace {

QEvent::Type WakeEventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

DWORD ClampTimeout(std::uint64_t ms) {
    return static_cast<DWORD>(std::min<std::uint64_t>(ms, INFINITE - 1));
}

}  // namespace

// Lives on the loop thread: receives the queued wake events and the one single-shot timer.
class QtLoopBackend::Receiver final : public QObject {
  public:
    explicit Receiver(QtLoopBackend& backend) : backend_(backend) {}

    void Arm(int ms) { timer_.start(ms, Qt::PreciseTimer, this); }
    void Stop() { timer_.stop(); }
    bool IsActive() const { return timer_.isActive(); }

  protected:
    bool event(QEvent* event) override {
        if (event->type() != WakeEventType())
            return QObject::event(event);
        // Cleared first: a wake during the turn posts another event rather than being lost.
        backend_.wakePosted_ = false;
        backend_.Turn(false);
        return true;
    }

    void timerEvent(QTimerEvent* event) override {
        if (event->timerId() != timer_.timerId()) {
            QObject::timerEvent(event);
            return;
        }
        timer_.stop();
        backend_.Turn(true);
    }

  private:
    QtLoopBackend& backend_;
    QBasicTimer timer_;
};

QtLoopBackend::QtLoopBackend() = default;

QtLoopBackend::~QtLoopBackend() = default;

void QtLoopBackend::Attach(MessageLoop& loop) {
    loop_ = &loop;
    receiver_ = std::make_unique<Receiver>(*this);
}

void QtLoopBackend::Wake() {
    Clock& clock = loop_->GetClock();
    if (!clock.IsRealTime()) {
        std::lock_guard lock(clock.Mutex());
        woken_ = true;
        clock.NotifyAllLocked();
    }
    if (!wakePosted_.exchange(true)) {
        // Qt takes ownership of a posted event and deletes it once delivered.
        QCoreApplication::postEvent(receiver_.get(),
                                    std::make_unique<QEvent>(WakeEventType()).release());
    }
}

bool QtLoopBackend::IsTimerArmed() const {
    return receiver_ && receiver_->IsActive();
}

void QtLoopBackend::ArmTimer(std::uint64_t dueMs) {
    armedDue_ = dueMs;
    Rearm();
}

void QtLoopBackend::KillTimer() {
    armedDue_.reset();
    Rearm();
}

void QtLoopBackend::Run(bool bounded, std::uint64_t endMs, bool wait) {
    MessageLoop& loop = *loop_;
    if (!wait) {
        for (;;) {
            loop.DispatchSent();
            if (loop.TakeQuit() || !loop.FireDueTimer())
                break;
        }
        Rearm();
        return;
    }
    loop.DispatchSent();
    if (loop.TakeQuit())
        return;
    QEventLoop eventLoop;
    runs_.push_back({&eventLoop, bounded ? std::optional(endMs) : std::nullopt, false});
    // The first turn comes from the event loop, so what is already due is handled inside it.
    receiver_->Arm(0);
    eventLoop.exec();
    runs_.pop_back();
    Rearm();
}

void QtLoopBackend::Turn(bool fromTimer) {
    MessageLoop& loop = *loop_;
    Clock& clock = loop.GetClock();
    if (fromTimer && !clock.IsRealTime())
        WaitOnVirtualClock();
    loop.DispatchSent();
    if (HandleQuit())
        return;
    // One timer per turn; another due one gets the next turn, after Qt's own pending events. A
    // bounded run ends only once nothing is due, as the standalone loop does.
    if (loop.FireDueTimer()) {
        loop.DispatchSent();
        if (!HandleQuit())
            Rearm();
        return;
    }
    HandleRunEnd();
    Rearm();
}

std::optional<std::uint64_t> QtLoopBackend::NextTarget() const {
    std::optional<std::uint64_t> target = armedDue_;
    if (!runs_.empty() && !runs_.back().exiting && runs_.back().endMs)
        target = std::min(target.value_or(*runs_.back().endMs), *runs_.back().endMs);
    return target;
}

bool QtLoopBackend::InRun() const {
    return !runs_.empty() && !runs_.back().exiting;
}

void QtLoopBackend::WaitOnVirtualClock() {
    Clock& clock = loop_->GetClock();
    const std::optional<std::uint64_t> target = NextTarget();
    const std::uint64_t now = clock.NowMs();
    if (target && *target <= now)
        return;
    // Without a target only a run waits (as the standalone loop does); woken by sends and wakes.
    if (!target && !InRun())
        return;
    clock.WaitFor(
        [&] {
            const bool woken = woken_;
            woken_ = false;
            return woken || loop_->HasSentPending() || loop_->QuitRequested();
        },
        target ? ClampTimeout(*target - now) : INFINITE);
}

void QtLoopBackend::Rearm() {
    if (!receiver_)
        return;
    Clock& clock = loop_->GetClock();
    const std::optional<std::uint64_t> target = NextTarget();
    if (!clock.IsRealTime()) {
        // Virtual time passes only in a wait on the clock, which the next timer turn does.
        if (target || InRun())
            receiver_->Arm(0);
        else
            receiver_->Stop();
        return;
    }
    if (!target) {
        receiver_->Stop();
        return;
    }
    const std::uint64_t now = clock.NowMs();
    const std::uint64_t interval = *target > now ? *target - now : 0;
    receiver_->Arm(
        static_cast<int>(std::min<std::uint64_t>(interval, std::numeric_limits<int>::max())));
}

bool QtLoopBackend::HandleQuit() {
    if (!InRun() || !loop_->TakeQuit())
        return false;
    runs_.back().exiting = true;
    runs_.back().eventLoop->exit();
    return true;
}

bool QtLoopBackend::HandleRunEnd() {
    if (!InRun() || !runs_.back().endMs || loop_->GetClock().NowMs() < *runs_.back().endMs)
        return false;
    runs_.back().exiting = true;
    runs_.back().eventLoop->exit();
    return true;
}

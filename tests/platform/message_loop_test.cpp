/*
 * Drives the message loop on a virtual clock so timer order and timing can be checked to the
 * millisecond. Windows created on the loop record each WM_TIMER with the clock time, and RunFor
 * advances the clock through the timers as they fall due. Other tests cover re-arming and killing
 * timers, 32-bit tick wrap and destroyed windows. They also cover SendMessage on the loop thread
 * and from worker threads, including while the loop thread is blocked joining the sender or
 * waiting on an event tied to another clock. AutoResetEvent, sleeping workers and the real clock
 * get their own checks.
 */
#include "platform/message_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/auto_reset_event.h"
#include "platform/worker_thread.h"

namespace {

struct Firing {
    HWND hwnd;
    UINT_PTR id;
    std::uint64_t at;
};

// A virtual clock, a loop on it, and windows that record their timer ticks.
class LoopTest : public ::testing::Test {
  protected:
    // The fixture's clock starts at 1000 ms, so the first firing of a 1000 ms timer lands at 2000.
    ScopedVirtualClock scoped_{1000};
    VirtualClock& clock_ = scoped_.clock();
    MessageLoop loop_{clock_};
    std::vector<Firing> firings_;

    std::unique_ptr<MessageWindow> MakeWindow(
        std::function<void(MessageWindow&, UINT_PTR)> onTimer = {}) {
        // The handler is built before the window exists, so it reaches the window through this
        // shared slot. The slot is filled just after the window is made and before Create, so
        // every message handled after that sees it.
        auto self = std::make_shared<MessageWindow*>(nullptr);
        auto window = std::make_unique<MessageWindow>(
            [this, self, onTimer](UINT msg, WPARAM w, LPARAM) -> LRESULT {
                if (msg != WM_TIMER)
                    return 0;
                firings_.push_back({(*self)->GetSafeHwnd(), w, clock_.NowMs()});
                if (onTimer)
                    onTimer(**self, w);
                return 0;
            });
        *self = window.get();
        EXPECT_TRUE(window->Create(&loop_));
        return window;
    }
};

TEST_F(LoopTest, TimersFireAtTheirPeriodsInDueOrder) {
    auto a = MakeWindow();
    auto b = MakeWindow();
    a->SetTimer(1, 1000);
    b->SetTimer(2, 1000);  // armed later: fires after a at equal due times
    a->SetTimer(3, 2500);
    // RunFor(5000) from 1000 stops at 6000 and includes firings due at 6000. At 6000, timer 3
    // comes before timer 1 because it was re-armed for 6000 back at 3500, while timer 1 was
    // re-armed at 5000.
    loop_.RunFor(5000);
    std::vector<std::tuple<HWND, UINT_PTR, std::uint64_t>> got;
    for (const auto& f : firings_)
        got.emplace_back(f.hwnd, f.id, f.at);
    const HWND ha = a->GetSafeHwnd(), hb = b->GetSafeHwnd();
    std::vector<std::tuple<HWND, UINT_PTR, std::uint64_t>> want = {
        {ha, 1, 2000}, {hb, 2, 2000}, {ha, 1, 3000}, {hb, 2, 3000}, {ha, 3, 3500}, {ha, 1, 4000},
        {hb, 2, 4000}, {ha, 1, 5000}, {hb, 2, 5000}, {ha, 3, 6000}, {ha, 1, 6000}, {hb, 2, 6000}};
    EXPECT_EQ(got, want);
    EXPECT_EQ(clock_.NowMs(), 6000u);
}

TEST_F(LoopTest, RearmReplacesAndKillInsideHandlerStops) {
    int ticks = 0;
    auto w = MakeWindow([&](MessageWindow& self, UINT_PTR id) {
        ++ticks;
        if (ticks == 2)
            self.SetTimer(id, 300);  // new period from now on
        if (ticks == 4)
            self.KillTimer(id);
    });
    // Worked times: re-armed with 500 at 1000, the timer ticks at 1500 and 2000. The second tick
    // re-arms it with 300, giving 2300 and 2600. The fourth tick kills it, so nothing more fires
    // in the 10 s run.
    w->SetTimer(7, 1000);
    w->SetTimer(7, 500);  // replaces the first arming
    loop_.RunFor(10000);
    ASSERT_EQ(firings_.size(), 4u);
    EXPECT_EQ(firings_[0].at, 1500u);
    EXPECT_EQ(firings_[1].at, 2000u);
    EXPECT_EQ(firings_[2].at, 2300u);
    EXPECT_EQ(firings_[3].at, 2600u);
}

TEST_F(LoopTest, TickWrapsAcrossTwoToThe32) {
    // Starts 512 ms short of 2^32, so the first tick at +1000 ms reads 488 and is below start;
    // unsigned subtraction still yields the true elapsed times.
    ScopedVirtualClock wrapping(0xFFFFFE00u);
    MessageLoop loop(wrapping.clock());
    const DWORD start = GetTickCount();
    std::vector<DWORD> ticks;
    MessageWindow w([&](UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg == WM_TIMER)
            ticks.push_back(GetTickCount());
        return 0;
    });
    ASSERT_TRUE(w.Create(&loop));
    w.SetTimer(1, 1000);
    loop.RunFor(3000);
    ASSERT_EQ(ticks.size(), 3u);
    EXPECT_LT(ticks[0], start);  // wrapped
    EXPECT_EQ(static_cast<DWORD>(ticks[0] - start), 1000u);
    EXPECT_EQ(static_cast<DWORD>(ticks[2] - start), 3000u);
}

TEST_F(LoopTest, DestroyedWindowStopsTimersAndIsNoWindow) {
    auto w = MakeWindow();
    w->SetTimer(1, 100);
    const HWND hwnd = w->GetSafeHwnd();
    EXPECT_TRUE(IsWindow(hwnd));
    w->Destroy();
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_FALSE(IsWindow(0));
    loop_.RunFor(1000);
    EXPECT_TRUE(firings_.empty());
    // Sending to a handle whose window is gone returns 0 without calling any handler.
    EXPECT_EQ(SendMessage(hwnd, 0x400, 0, 0), 0);
}

TEST_F(LoopTest, SendMessageOnLoopThreadCallsHandlerDirectly) {
    MessageWindow w([](UINT msg, WPARAM wp, LPARAM lp) -> LRESULT { return msg + wp + lp; });
    ASSERT_TRUE(w.Create(&loop_));
    // On the loop's own thread, SendMessage returns the handler's value at once, with no loop
    // running.
    EXPECT_EQ(SendMessage(w.GetSafeHwnd(), 0x494E, 0x4343, 5), 0x494E + 0x4343 + 5);
}

TEST_F(LoopTest, CrossThreadSendRunsOnLoopThreadAndReturnsResult) {
    std::thread::id handledOn;
    MessageWindow w([&](UINT msg, WPARAM wp, LPARAM) -> LRESULT {
        if (msg == 0x494E) {
            handledOn = std::this_thread::get_id();
            return static_cast<LRESULT>(wp * 2);
        }
        return 0;
    });
    ASSERT_TRUE(w.Create(&loop_));
    LRESULT result = 0;
    WorkerThread worker;
    worker.Start([&] {
        result = SendMessage(w.GetSafeHwnd(), 0x494E, 21, 0);
        loop_.Quit();
    });
    // The worker's send blocks until this Run dispatches it on the main thread; the worker's Quit,
    // issued after it gets its answer, ends Run.
    loop_.Run();
    EXPECT_TRUE(worker.Join(INFINITE));
    EXPECT_EQ(result, 42);
    EXPECT_EQ(handledOn, std::this_thread::get_id());
}

TEST_F(LoopTest, LoopThreadWaitingForWorkerStillHandlesItsSends) {
    // The worker sends to the loop thread while the loop thread is blocked joining it.
    int handled = 0;
    MessageWindow w([&](UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg == 0x494E)
            ++handled;
        return 1;
    });
    ASSERT_TRUE(w.Create(&loop_));
    AutoResetEvent started;
    WorkerThread worker;
    worker.Start([&] {
        started.Set();
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(SendMessage(w.GetSafeHwnd(), 0x494E, 0, 0), 1);
            Sleep(500);
        }
    });
    EXPECT_TRUE(started.Wait(INFINITE));
    // Join must keep handling sends to the loop thread; otherwise the worker's first SendMessage
    // and this Join would wait on each other forever.
    EXPECT_TRUE(worker.Join(60000));
    EXPECT_EQ(handled, 3);
}

TEST_F(LoopTest, JoinTimesOutOnVirtualTime) {
    AutoResetEvent stop;
    WorkerThread worker;
    worker.Start([&] { stop.Wait(INFINITE); });
    const std::uint64_t before = clock_.NowMs();
    EXPECT_FALSE(worker.Join(30000));
    // Nothing else is due, so a timed-out Join moves the virtual clock by exactly its timeout.
    EXPECT_EQ(clock_.NowMs() - before, 30000u);
    stop.Set();
    EXPECT_TRUE(worker.Join(30000));
}

TEST_F(LoopTest, WorkerOnAnotherClockSendsWhileTheLoopThreadWaitsForIt) {
    // The worker runs on its own virtual clock. The loop thread waits for the worker's event and
    // its end, which that clock guards, while it handles the worker's sends to the loop, which the
    // loop's clock guards: every wake-up has to reach the clock the woken thread sleeps on.
    VirtualClock workerClock(0);
    std::vector<LRESULT> results;
    MessageWindow w([&](UINT msg, WPARAM wp, LPARAM) -> LRESULT {
        return msg == 0x494E ? static_cast<LRESULT>(wp + 1) : 0;
    });
    ASSERT_TRUE(w.Create(&loop_));
    AutoResetEvent halfway(workerClock);
    WorkerThread worker(workerClock);
    worker.Start([&] {
        for (WPARAM i = 0; i < 4; ++i) {
            results.push_back(SendMessage(w.GetSafeHwnd(), 0x494E, i, 0));
            Sleep(500);  // on the worker's clock, its current one
            if (i == 1)
                halfway.Set();
        }
    });
    // halfway is set after the second 500 ms sleep, so the worker clock reads 1000 here and 2000
    // once all four sleeps finish.
    EXPECT_TRUE(halfway.Wait(INFINITE));
    EXPECT_EQ(workerClock.NowMs(), 1000u);
    EXPECT_TRUE(worker.Join(INFINITE));
    EXPECT_EQ(results, (std::vector<LRESULT>{1, 2, 3, 4}));
    EXPECT_EQ(workerClock.NowMs(), 2000u);
    EXPECT_EQ(clock_.NowMs(), 1000u);  // nothing waited on the loop's clock with a deadline
}

TEST(AutoResetEventTest, SetReleasesOneWaitThenResets) {
    ScopedVirtualClock scoped;
    AutoResetEvent event;
    EXPECT_FALSE(event.Wait(0));
    event.Set();
    EXPECT_TRUE(event.Wait(0));
    EXPECT_FALSE(event.Wait(0));
    const std::uint64_t before = scoped.clock().NowMs();
    // A timed-out wait on the virtual clock advances it by the full timeout.
    EXPECT_FALSE(event.Wait(250));
    EXPECT_EQ(scoped.clock().NowMs() - before, 250u);
    event.Set();
    // Reset clears a Set that no wait has consumed yet.
    event.Reset();
    EXPECT_FALSE(event.Wait(0));
}

TEST(VirtualClockTest, SleepingWorkersInterleaveDeterministically) {
    ScopedVirtualClock scoped;
    std::mutex mutex;
    std::vector<std::pair<int, std::uint64_t>> log;
    auto body = [&](int who, DWORD step) {
        return [&, who, step] {
            for (int i = 0; i < 3; ++i) {
                Sleep(step);
                std::lock_guard lock(mutex);
                log.emplace_back(who, scoped.clock().NowMs());
            }
        };
    };
    WorkerThread a, b;
    a.Start(body(1, 300));
    b.Start(body(2, 500));
    EXPECT_TRUE(a.Join(INFINITE));
    EXPECT_TRUE(b.Join(INFINITE));
    // The clock starts at 0; worker 1 wakes every 300 ms and worker 2 every 500 ms. The log is
    // ordered by wake time: 300, 500, 600, 900, 1000, 1500.
    std::vector<std::pair<int, std::uint64_t>> want = {{1, 300}, {2, 500},  {1, 600},
                                                       {1, 900}, {2, 1000}, {2, 1500}};
    EXPECT_EQ(log, want);
}

TEST(RealClockTest, SleepWaitsAtLeastThePeriod) {
    RealClock clock;
    const std::uint64_t before = clock.NowMs();
    clock.Sleep(20);
    // Real time gives only a lower bound, so the check is at least 20 ms rather than exact.
    EXPECT_GE(clock.NowMs() - before, 20u);
}

}  // namespace

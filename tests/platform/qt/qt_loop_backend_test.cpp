// The message loop driven by Qt's event loop: window timers at their due times, sends from other
// threads handled while the GUI thread waits or idles, and quitting a run.
#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QTest>
#include <QTimer>

#include <memory>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/auto_reset_event.h"
#include "platform/message_loop.h"
#include "platform/qt/qt_loop_backend.h"
#include "platform/worker_thread.h"

namespace {

constexpr UINT kNotify = 0x494E;

std::unique_ptr<MessageLoop> MakeQtLoop(Clock& clock) {
    return std::make_unique<MessageLoop>(clock, std::make_unique<QtLoopBackend>());
}

// Ends an event loop that a broken backend would never leave, so a fault fails instead of hanging.
void GuardAgainstHang(QEventLoop& eventLoop) {
    QTimer::singleShot(10000, &eventLoop, [&eventLoop] { eventLoop.exit(1); });
}

}  // namespace

class QtLoopBackendTest : public QObject {
    Q_OBJECT

  private slots:
    // On a virtual clock the Qt-driven loop keeps the standalone loop's timing exactly.
    void timersFireInDueOrderAtTheirDueTimesOnAVirtualClock() {
        ScopedVirtualClock scoped(1000);
        auto loop = MakeQtLoop(scoped.clock());
        std::vector<std::tuple<HWND, UINT_PTR, std::uint64_t>> got;
        auto record = [&](HWND* self) {
            return [&got, &scoped, self](UINT msg, WPARAM w, LPARAM) -> LRESULT {
                if (msg == WM_TIMER)
                    got.emplace_back(*self, w, scoped.clock().NowMs());
                return 0;
            };
        };
        HWND ha = 0, hb = 0;
        MessageWindow a(record(&ha)), b(record(&hb));
        QVERIFY(a.Create(loop.get()));
        QVERIFY(b.Create(loop.get()));
        ha = a.GetSafeHwnd();
        hb = b.GetSafeHwnd();
        a.SetTimer(1, 1000);
        b.SetTimer(2, 1000);  // armed later: fires after a at equal due times
        a.SetTimer(3, 2500);
        loop->RunFor(5000);
        const std::vector<std::tuple<HWND, UINT_PTR, std::uint64_t>> want = {
            {ha, 1, 2000}, {hb, 2, 2000}, {ha, 1, 3000}, {hb, 2, 3000},
            {ha, 3, 3500}, {ha, 1, 4000}, {hb, 2, 4000}, {ha, 1, 5000},
            {hb, 2, 5000}, {ha, 3, 6000}, {ha, 1, 6000}, {hb, 2, 6000}};
        QCOMPARE(got, want);
        QCOMPARE(scoped.clock().NowMs(), std::uint64_t{6000});
    }

    // In the program the loop is served by Qt's own event loop, timed by the real clock: the
    // earlier due timer comes first and no tick comes before its due time.
    void timersFireFromQtsEventLoopOnTheRealClock() {
        RealClock clock;
        auto loop = MakeQtLoop(clock);
        QEventLoop eventLoop;
        GuardAgainstHang(eventLoop);
        std::vector<std::pair<UINT_PTR, std::uint64_t>> ticks;
        int shortTicks = 0;
        bool longTicked = false;
        const std::uint64_t start = clock.NowMs();
        std::unique_ptr<MessageWindow> w;
        w = std::make_unique<MessageWindow>([&](UINT msg, WPARAM id, LPARAM) -> LRESULT {
            if (msg != WM_TIMER)
                return 0;
            ticks.emplace_back(id, clock.NowMs() - start);
            if (id == 2 && ++shortTicks == 2)
                w->KillTimer(2);
            if (id == 1) {
                longTicked = true;
                w->KillTimer(1);
            }
            if (longTicked && shortTicks == 2)
                eventLoop.exit(0);
            return 0;
        });
        QVERIFY(w->Create(loop.get()));
        w->SetTimer(1, 60);
        w->SetTimer(2, 25);
        QCOMPARE(eventLoop.exec(), 0);
        QCOMPARE(ticks.size(), std::size_t{3});
        QCOMPARE(ticks[0].first, UINT_PTR{2});
        QVERIFY(ticks[0].second >= 25);
        for (const auto& [id, at] : ticks)
            QVERIFY(at >= (id == 1 ? 60u : 25u));
        QVERIFY((ticks[1].first == 2 ? ticks[1].second : ticks[2].second) >= 50);
    }

    // The GUI thread blocked joining a worker still handles the worker's sends, on its thread.
    void sendFromWorkerIsHandledWhileTheGuiThreadWaits() {
        ScopedVirtualClock scoped;
        auto loop = MakeQtLoop(scoped.clock());
        std::vector<std::thread::id> handledOn;
        MessageWindow w([&](UINT msg, WPARAM wp, LPARAM) -> LRESULT {
            if (msg != kNotify)
                return 0;
            handledOn.push_back(std::this_thread::get_id());
            return static_cast<LRESULT>(wp * 2);
        });
        QVERIFY(w.Create(loop.get()));
        std::vector<LRESULT> results;
        WorkerThread worker;
        QVERIFY(worker.Start([&] {
            for (WPARAM i = 1; i <= 3; ++i) {
                results.push_back(SendMessage(w.GetSafeHwnd(), kNotify, i, 0));
                Sleep(100);
            }
        }));
        QVERIFY(worker.Join(INFINITE));
        QCOMPARE(results, (std::vector<LRESULT>{2, 4, 6}));
        QCOMPARE(handledOn, std::vector<std::thread::id>(3, std::this_thread::get_id()));
        QCOMPARE(scoped.clock().NowMs(), std::uint64_t{300});
    }

    // An idle Qt event loop is woken by a send from another thread; without window timers the
    // loop arms no Qt timer, so an idle program does not poll.
    void sendFromWorkerWakesAnIdleQtEventLoop() {
        RealClock clock;
        auto owned = std::make_unique<QtLoopBackend>();
        QtLoopBackend& backend = *owned;
        MessageLoop loop(clock, std::move(owned));
        QEventLoop eventLoop;
        GuardAgainstHang(eventLoop);
        MessageWindow w([&](UINT msg, WPARAM wp, LPARAM) -> LRESULT {
            if (msg != kNotify)
                return 0;
            eventLoop.exit(0);
            return static_cast<LRESULT>(wp + 1);
        });
        QVERIFY(w.Create(&loop));
        w.SetTimer(1, 60000);
        QVERIFY(backend.IsTimerArmed());
        w.KillTimer(1);
        QVERIFY(!backend.IsTimerArmed());
        LRESULT result = 0;
        WorkerThread worker(clock);
        QVERIFY(worker.Start([&] { result = SendMessage(w.GetSafeHwnd(), kNotify, 41, 0); }));
        QCOMPARE(eventLoop.exec(), 0);
        QVERIFY(worker.Join(INFINITE));
        QCOMPARE(result, LRESULT{42});
        QVERIFY(!backend.IsTimerArmed());
    }

    // Quit() from another thread ends Run(); a quit asked before Run() ends it at once; a bounded
    // run ends at its end on the loop's clock; a quit from a nested run's handler ends only it.
    void quitEndsTheRun() {
        ScopedVirtualClock scoped;
        auto loop = MakeQtLoop(scoped.clock());
        WorkerThread worker;
        QVERIFY(worker.Start([&] {
            Sleep(700);
            loop->Quit();
        }));
        loop->Run();
        QCOMPARE(scoped.clock().NowMs(), std::uint64_t{700});
        QVERIFY(worker.Join(INFINITE));

        loop->Quit();
        loop->Run();  // returns at once
        QCOMPARE(scoped.clock().NowMs(), std::uint64_t{700});

        loop->RunFor(250);
        QCOMPARE(scoped.clock().NowMs(), std::uint64_t{950});

        int outerTicks = 0;
        MessageWindow w([&](UINT msg, WPARAM id, LPARAM) -> LRESULT {
            if (msg != WM_TIMER)
                return 0;
            if (id == 1 && ++outerTicks == 1) {
                w.SetTimer(2, 50);
                loop->RunFor(10000);  // nested: ended by the quit below
            } else if (id == 2) {
                w.KillTimer(2);
                loop->Quit();
            } else if (id == 1) {
                w.KillTimer(1);
                loop->Quit();
            }
            return 0;
        });
        QVERIFY(w.Create(loop.get()));
        w.SetTimer(1, 100);
        loop->Run();
        QCOMPARE(outerTicks, 2);
        QCOMPARE(scoped.clock().NowMs(), std::uint64_t{1150});
    }
};

QTEST_GUILESS_MAIN(QtLoopBackendTest)
#include "qt_loop_backend_test.moc"

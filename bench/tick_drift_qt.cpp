// Tick drift on Linux with Qt's precise single-shot timers: the program's grid schedule against
// re-arming a full period after each tick, in the same event loop.
// Usage: tick_drift_qt [ticks=1000] [period_ms=100]
#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <cstdlib>

#include "scheduler/tick_schedule.h"
#include "tick_drift.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
    // Fractional milliseconds for the drift; the schedule gets whole milliseconds through nowMs.
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int64_t ticks = argc > 1 ? std::atoll(argv[1]) : 1000;
    const int32_t period = argc > 2 ? std::atoi(argv[2]) : 100;

    const Clock::time_point start = Clock::now();
    auto nowMs = [&] { return static_cast<int64_t>(MsSince(start)); };

    DriftRecord grid;
    DriftRecord naive;
    // Only the second finish call prints both records and quits, so neither timer is cut off while
    // the other still runs.
    int finished = 0;
    auto finish = [&] {
        if (++finished == 2) {
            PrintDrift("linux", "grid", period, grid);
            PrintDrift("linux", "naive", period, naive);
            QCoreApplication::quit();
        }
    };

    TickSchedule schedule;
    // Starts at about 0 ms since start, so tick n is due at n × period, the reference for the
    // drift below.
    ChangeTickPeriod(schedule, period, nowMs());
    QTimer gridTimer;
    gridTimer.setSingleShot(true);
    gridTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&gridTimer, &QTimer::timeout, [&] {
        const int64_t index = schedule.nextIndex;
        const TickOutcome outcome = AdvanceTickSchedule(schedule, nowMs());
        if (outcome.due) {
            grid.missed += outcome.missed;
            // index + missed is the tick just delivered: at period 100, index 3 and a firing at
            // 512.4 ms, two ticks are dropped and the drift is 12.4 ms.
            grid.Add(MsSince(start) - static_cast<double>((index + outcome.missed) * period));
            if (grid.ticks + grid.missed >= ticks) {
                finish();
                return;
            }
        }
        // Early firings, which deliver nothing, also re-arm here for the rest of the same
        // deadline.
        gridTimer.start(static_cast<int>(MillisecondsUntilNextTick(schedule, nowMs())));
    });
    gridTimer.start(static_cast<int>(MillisecondsUntilNextTick(schedule, nowMs())));

    QTimer naiveTimer;
    naiveTimer.setSingleShot(true);
    naiveTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&naiveTimer, &QTimer::timeout, [&] {
        // Each tick is armed a full period after the last one ran, so delays accumulate;
        // naive.ticks + 1 is taken as this tick's number.
        naive.Add(MsSince(start) - static_cast<double>((naive.ticks + 1) * period));
        if (naive.ticks >= ticks) {
            finish();
            return;
        }
        naiveTimer.start(period);
    });
    naiveTimer.start(period);

    return QCoreApplication::exec();
}

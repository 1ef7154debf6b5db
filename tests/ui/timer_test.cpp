// Timer1's timer on the offscreen platform: periodic ticks, and on demand the wakes from any
// thread with the interval kept between ticks.
#include "ui/qt/timer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace quorvel::ui {
namespace {

TEST(Timer, TicksOnlyWhileEnabledWithAnInterval) {
  Timer timer;
  QSignalSpy ticks(&timer, &Timer::Tick);
  timer.SetInterval(1);
  EXPECT_FALSE(timer.Enabled());
  EXPECT_FALSE(ticks.wait(30));
  timer.SetEnabled(true);
  EXPECT_TRUE(ticks.wait(1000));
  timer.SetInterval(0);
  EXPECT_TRUE(timer.Enabled());
  ticks.clear();
  EXPECT_FALSE(ticks.wait(30));
  timer.SetInterval(2);
  EXPECT_TRUE(ticks.wait(1000));
  timer.SetEnabled(false);
  ticks.clear();
  EXPECT_FALSE(ticks.wait(30));
  EXPECT_EQ(timer.Interval(), 2);
}

// Runs the event loop for `ms` milliseconds of wall time.
void RunEventLoop(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

TEST(Timer, OnDemandItNeverExpiresWithoutAWake) {
  Timer timer;
  QSignalSpy ticks(&timer, &Timer::Tick);
  timer.SetOnDemand(true);
  timer.SetInterval(1);
  timer.SetEnabled(true);
  RunEventLoop(200);
  EXPECT_EQ(ticks.count(), 0);
  EXPECT_TRUE(timer.Enabled());
  EXPECT_EQ(timer.Interval(), 1);
}

// Each row: what happens after the wake(s), and how many ticks follow within the wait.
TEST(Timer, OnDemandWakesBringOneTickOnceTheTimerMayTick) {
  struct Case {
    const char* name;
    bool enabled;
    int interval;
    int wakes;
    int expected_ticks;
  } cases[] = {
      {"one wake, one tick", true, 1, 1, 1},
      {"wakes before the tick merge into it", true, 20, 5, 1},
      {"disabled: the wake waits", false, 1, 1, 0},
      {"interval 0: the wake waits", true, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Timer timer;
    QSignalSpy ticks(&timer, &Timer::Tick);
    timer.SetOnDemand(true);
    timer.SetInterval(c.interval);
    timer.SetEnabled(c.enabled);
    for (int i = 0; i < c.wakes; ++i) timer.Wake();
    RunEventLoop(150);
    EXPECT_EQ(ticks.count(), c.expected_ticks);
    // A waiting wake is delivered once the timer may tick.
    if (c.expected_ticks == 0) {
      timer.SetEnabled(true);
      timer.SetInterval(1);
      EXPECT_TRUE(ticks.wait(1000));
      EXPECT_EQ(ticks.count(), 1);
    }
  }
}

TEST(Timer, OnDemandTickComesFromAWakeOnAnotherThread) {
  Timer timer;
  timer.SetOnDemand(true);
  timer.SetInterval(1);
  timer.SetEnabled(true);
  QThread* tick_thread = nullptr;
  QObject::connect(&timer, &Timer::Tick, [&] { tick_thread = QThread::currentThread(); });
  QSignalSpy ticks(&timer, &Timer::Tick);
  std::thread waker([&] { timer.Wake(); });
  waker.join();
  ASSERT_TRUE(ticks.wait(1000));
  EXPECT_EQ(tick_thread, timer.thread());
}

// Wakes pour in from another thread every millisecond: the ticks keep the interval apart.
TEST(Timer, OnDemandTickNeverComesSoonerThanTheIntervalAfterTheLastOne) {
  constexpr int kIntervalMs = 40;
  Timer timer;
  timer.SetOnDemand(true);
  timer.SetInterval(kIntervalMs);
  QElapsedTimer clock;
  clock.start();
  timer.SetEnabled(true);
  std::vector<qint64> tick_ns;
  QObject::connect(&timer, &Timer::Tick, [&] { tick_ns.push_back(clock.nsecsElapsed()); });
  std::atomic<bool> stop{false};
  std::thread waker([&] {
    while (!stop) {
      timer.Wake();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  RunEventLoop(450);
  stop = true;
  waker.join();
  ASSERT_GE(tick_ns.size(), 3u);
  // The clock was read just before the interval started, and each tick is stamped just after it
  // came; 0.2 ms covers the stamps' own delay.
  constexpr qint64 kSlackNs = 200'000;
  EXPECT_GE(tick_ns[0], kIntervalMs * 1'000'000LL - kSlackNs);
  for (std::size_t i = 1; i < tick_ns.size(); ++i)
    EXPECT_GE(tick_ns[i] - tick_ns[i - 1], kIntervalMs * 1'000'000LL - kSlackNs) << "tick " << i;
}

TEST(Timer, PeriodicTimerIgnoresWakes) {
  Timer timer;
  QSignalSpy ticks(&timer, &Timer::Tick);
  timer.SetInterval(1000);
  timer.SetEnabled(true);
  timer.Wake();
  RunEventLoop(50);
  EXPECT_EQ(ticks.count(), 0);
  EXPECT_FALSE(timer.OnDemand());
}

}  // namespace
}  // namespace quorvel::ui

// The PortAudio backend's call thread: calls run in order, one at a time, on a thread of their own;
// a wait that gives up leaves its call running with the later calls queued behind it; a call that
// never returns is left behind and the queue goes on on a new thread; the end waits a bounded time.
#include "platform/pa_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/portaudio_backend.h"
#include "platform/threads.h"

namespace quorvel::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::Eventually;
using testing::ThreadCount;

// A call that stays inside until the test opens the gate: a PortAudio call on a frozen server.
class Gate {
 public:
  // Inside the call.
  void Pass() {
    std::unique_lock lock(m_);
    entered_ = true;
    cv_.notify_all();
    cv_.wait(lock, [this] { return open_; });
  }
  bool AwaitEntered() {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, 10s, [this] { return entered_; });
  }
  void Open() {
    std::lock_guard lock(m_);
    open_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool entered_ = false;
  bool open_ = false;
};

TEST(PaThread, CallsRunInTheOrderQueuedOneAtATimeOnAThreadOfTheirOwn) {
  PaThread pa;
  std::mutex m;
  std::vector<int> order;
  std::set<std::thread::id> threads;
  std::atomic<int> inside{0};
  std::atomic<int> most_inside{0};
  auto call = [&](int i) {
    const int now = inside.fetch_add(1) + 1;
    if (now > most_inside.load()) most_inside.store(now);
    {
      std::lock_guard lock(m);
      order.push_back(i);
      threads.insert(std::this_thread::get_id());
    }
    std::this_thread::yield();
    inside.fetch_sub(1);
  };
  // The three ways in, mixed: queued, queued with a ticket, run with a wait.
  for (int i = 0; i < 60; ++i) {
    if (i % 3 == 0) pa.Post([&, i] { call(i); });
    if (i % 3 == 1) pa.Submit([&, i] { call(i); });
    if (i % 3 == 2) pa.Run([&, i] { call(i); }, 0ms);
  }
  ASSERT_TRUE(pa.Run([&] { call(60); }, 10s));
  std::vector<int> expected(61);
  for (int i = 0; i <= 60; ++i) expected[i] = i;
  std::lock_guard lock(m);
  EXPECT_EQ(order, expected);
  EXPECT_EQ(most_inside.load(), 1);
  ASSERT_EQ(threads.size(), 1u);
  EXPECT_NE(*threads.begin(), std::this_thread::get_id());
}

TEST(PaThread, AWaitThatGivesUpLeavesTheCallRunningAndLaterCallsQueueBehindIt) {
  PaThread pa;
  auto gate = std::make_shared<Gate>();
  std::atomic<bool> later_ran{false};
  const auto t0 = Clock::now();
  EXPECT_FALSE(pa.Run([gate] { gate->Pass(); }, 50ms));
  EXPECT_GE(Clock::now() - t0, 50ms);
  ASSERT_TRUE(gate->AwaitEntered());
  const auto later = pa.Submit([&] { later_ran = true; });
  EXPECT_FALSE(later->Wait(20ms));
  EXPECT_FALSE(later_ran.load()) << "a call ran beside the one still running";
  gate->Open();
  EXPECT_TRUE(later->Wait(10s));
  EXPECT_TRUE(later_ran.load());
  EXPECT_TRUE(later->Wait(0ms)) << "a ticket answers as often as it is asked";
}

TEST(PaThread, AbandonLeavesAStuckCallBehindAndTheQueueGoesOnOnANewThread) {
  const long threads_before = ThreadCount();
  auto gate = std::make_shared<Gate>();
  std::thread::id stuck_on;
  std::thread::id went_on;
  std::vector<int> order;
  {
    PaThread pa;
    pa.Post([gate, &stuck_on] {
      stuck_on = std::this_thread::get_id();
      gate->Pass();
    });
    ASSERT_TRUE(gate->AwaitEntered());
    pa.Post([&] {
      went_on = std::this_thread::get_id();
      order.push_back(1);
    });
    const auto queued = pa.Submit([&] { order.push_back(2); });
    pa.Abandon();
    EXPECT_TRUE(queued->Wait(10s)) << "the calls queued behind the stuck one never ran";
    EXPECT_TRUE(pa.Run([&] { order.push_back(3); }, 10s));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_NE(went_on, stuck_on);
    EXPECT_EQ(ThreadCount(), threads_before + 2);  // the stuck thread and the new one
  }
  // The new thread is joined at the end; the stuck one ends once its call returns.
  EXPECT_EQ(ThreadCount(), threads_before + 1);
  gate->Open();
  EXPECT_TRUE(Eventually([&] { return ThreadCount() == threads_before; }));
}

TEST(PaThread, TheEndFinishesTheQueueAndJoinsTheThread) {
  const long threads_before = ThreadCount();
  std::atomic<int> ran{0};
  {
    PaThread pa;
    for (int i = 0; i < 50; ++i) pa.Post([&] { ran.fetch_add(1); });
  }
  EXPECT_EQ(ran.load(), 50);
  EXPECT_EQ(ThreadCount(), threads_before);
}

// A frozen server at exit: the end waits for the call at most kCallLimitMillis, then leaves the
// thread to it; the calls still queued run once it returns.
TEST(PaThread, TheEndLeavesAStuckCallBehindAfterABoundedWait) {
  const long threads_before = ThreadCount();
  auto gate = std::make_shared<Gate>();
  auto ran_after = std::make_shared<std::atomic<bool>>(false);
  auto pa = std::make_unique<PaThread>();
  pa->Post([gate] { gate->Pass(); });
  pa->Post([ran_after] { ran_after->store(true); });
  ASSERT_TRUE(gate->AwaitEntered());
  const auto t0 = Clock::now();
  pa.reset();
  const auto took = Clock::now() - t0;
  EXPECT_GE(took, std::chrono::milliseconds(kCallLimitMillis));
  EXPECT_LT(took, 10s);
  EXPECT_EQ(ThreadCount(), threads_before + 1);
  EXPECT_FALSE(ran_after->load());
  gate->Open();
  EXPECT_TRUE(Eventually([&] { return ThreadCount() == threads_before; }));
  EXPECT_TRUE(ran_after->load());
}

}  // namespace
}  // namespace quorvel::platform

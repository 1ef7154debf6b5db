// The PortAudio backend's call thread: every PortAudio call but the callback runs here, one at a
// time and in order. PortAudio is not safe to call from two threads at once; one thread keeps every
// call in sequence even when its caller has stopped waiting, and a call that never returns can be
// left behind on it while later calls go on on a fresh thread. The caller is the backend's
// coordinator, never the window. Who waits on whom, and for how long: docs/capture.md.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace quorvel::platform {

class PaThread {
 public:
  // One queued call: whoever queued it may wait for it, as often and as long as it likes.
  class Ticket {
   public:
    // True once the call has returned; waits at most `limit` for that.
    bool Wait(std::chrono::milliseconds limit);

   private:
    friend class PaThread;
    void Finish();
    std::mutex m_;
    std::condition_variable cv_;
    bool done_ = false;
  };

  PaThread();
  // Asks the thread to finish its queue and waits for it at most kCallLimitMillis; a thread stuck
  // in a call that never returns is left to it (it holds its own state).
  ~PaThread();
  PaThread(const PaThread&) = delete;
  PaThread& operator=(const PaThread&) = delete;

  // Queues `call`; its ticket says when it has returned.
  std::shared_ptr<Ticket> Submit(std::function<void()> call);

  // Runs `call` and waits for it at most `limit`; false when it overran (it goes on running, and
  // later calls queue behind it).
  bool Run(std::function<void()> call, std::chrono::milliseconds limit);

  // Queues `call` without waiting for it.
  void Post(std::function<void()> call);

  // Leaves the thread to the call it is stuck in; the calls queued behind it go to a new thread.
  void Abandon();

 private:
  struct State {
    std::mutex m;
    std::condition_variable cv;
    std::deque<std::function<void()>> jobs;
    bool quit = false;
    bool exited = false;
  };

  void Spawn(std::deque<std::function<void()>> jobs);
  static void Loop(std::shared_ptr<State> s);

  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace quorvel::platform

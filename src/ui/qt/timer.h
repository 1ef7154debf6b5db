// Timer1's timer in Qt: a millisecond timer that ticks by itself, or only when woken. The capture
// layer wakes it from its audio thread when a block is done (docs/capture.md, "Waking the window"),
// so a wake crosses threads through a self-pipe: the waker allocates nothing, takes no lock and
// touches no Qt object. When it ticks is TickRule's (ui/tick_rule.h), shared with the Win32 timer.
#pragma once

#include <QObject>
#include <QTimer>

#include <atomic>
#include <functional>

#include "ui/tick_rule.h"

class QSocketNotifier;

namespace quorvel::ui {

// Timer: a timer with a millisecond interval; Tick() on every expiry while it is enabled and its
// interval is above 0. Uses a precise timer so that 1 ms means 1 ms, not 5 %-coarse.
//
// On demand (SetOnDemand(true)) it does not expire by itself: each Wake() asks for one Tick(), which
// comes as soon as the timer is enabled with an interval above 0, yet no sooner than Interval()
// after the previous Tick() (or after the interval was last restarted). Wakes that arrive before
// that tick merge into it. For a tick that only has work once something else has happened: the
// program then sleeps instead of waking every millisecond to find nothing.
class Timer : public QObject {
  Q_OBJECT
 public:
  explicit Timer(QObject* parent = nullptr);
  ~Timer() override;
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  // Interval in milliseconds, 0..2^31-1; 0 stops the ticks (the timer stays Enabled()).
  int Interval() const;
  // Sets the interval and restarts it.
  void SetInterval(int milliseconds);
  bool Enabled() const;
  // Starts (restarting the interval) or stops the ticks.
  void SetEnabled(bool enabled);
  // false (the default): a periodic timer. true: ticks only on Wake().
  bool OnDemand() const;
  void SetOnDemand(bool on_demand);
  // Asks for a Tick() in on-demand mode (ignored when periodic). Safe to call from any thread,
  // also from an audio callback: it allocates nothing, takes no lock and touches no Qt object
  // there; at most one wake-up byte is in flight at a time. Must not be called once the timer's
  // destruction has begun.
  void Wake();
  // The handler of every Tick().
  void OnTick(std::function<void()> handler);

 Q_SIGNALS:
  void Tick();

 private:
  void Apply(TickRule::Arm arm);
  void OnExpiry();
  void OnWake();

  TickRule rule_;
  QTimer timer_;  // periodic: the expiries; on demand: the wait for the next tick's earliest time
  std::function<void()> on_tick_;
  std::atomic<bool> wake_posted_{false};  // a wake-up is on its way to this thread
  // The self-pipe a Wake() writes one byte into; the notifier reads it on the timer's thread.
  int wake_pipe_[2] = {-1, -1};
  QSocketNotifier* wake_notifier_ = nullptr;
};

}  // namespace quorvel::ui

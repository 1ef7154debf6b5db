// When Timer1's timer ticks: the rule both toolkits' Timer classes follow, apart from the system
// timer that keeps the time and the hop a wake takes from another thread to the window's.
//
// Periodic (the default): a tick on every expiry of a system timer running at the interval while
// enabled with an interval above 0. On demand: no tick by itself; each wake asks for one tick,
// which comes as soon as the timer is enabled with an interval above 0, yet no sooner than the
// interval after the previous tick (or after the interval was last restarted); wakes before that
// tick merge into it.
//
// Every call takes the time now and says how to set the system timer: each change of the
// settings restarts the interval.
#pragma once

#include <chrono>

namespace quorvel::ui {

class TickRule {
 public:
  using Clock = std::chrono::steady_clock;

  // What the toolkit does with its system timer.
  struct Arm {
    enum Kind {
      kKeep,      // leave it as it is
      kStop,      // no expiry until told otherwise
      kPeriodic,  // an expiry every `ms` milliseconds
      kOnce,      // one expiry after `ms` milliseconds (0: as soon as the event loop runs)
    };
    Kind kind = kKeep;
    int ms = 0;
    friend bool operator==(const Arm&, const Arm&) = default;
  };

  // An expiry's outcome: whether to tick, and how to set the system timer before ticking.
  struct Expiry {
    bool tick = false;
    Arm arm;
  };

  // Interval in milliseconds, 0..2^31-1 (0: no ticks; the timer stays enabled).
  int Interval() const { return interval_; }
  bool Enabled() const { return enabled_; }
  bool OnDemand() const { return on_demand_; }

  Arm SetInterval(int milliseconds, Clock::time_point now);
  Arm SetEnabled(bool enabled, Clock::time_point now);
  // Switching the mode forgets a wake that is owed.
  Arm SetOnDemand(bool on_demand, Clock::time_point now);
  // A wake that has reached the timer's thread. Periodic timers ignore it.
  Arm Wake(Clock::time_point now);
  // The system timer expired.
  Expiry Expire(Clock::time_point now);

 private:
  Arm Restart(Clock::time_point now);
  Arm Schedule(Clock::time_point now) const;
  bool MayTick() const { return wake_owed_ && enabled_ && interval_ > 0; }

  int interval_ = 0;
  bool enabled_ = false;
  bool on_demand_ = false;
  bool wake_owed_ = false;                // a wake has come and its tick has not
  Clock::time_point interval_start_{};    // the last tick, or the last restart of the interval
};

}  // namespace quorvel::ui

/*
 * Keeps the timer's settings, the owed wake and the interval's start. Every setter restarts the
 * interval at `now`, and Restart then picks a periodic timer, a stop or an on-demand single shot.
 * Wake marks a tick as owed, and Expire either ticks, waits out the rest of the interval or stops.
 */
#include "ui/tick_rule.h"

#include <algorithm>
#include <climits>

namespace quorvel::ui {

TickRule::Arm TickRule::SetInterval(int milliseconds, Clock::time_point now) {
  // Negative intervals become 0, which means no ticks.
  interval_ = std::max(0, milliseconds);
  return Restart(now);
}

TickRule::Arm TickRule::SetEnabled(bool enabled, Clock::time_point now) {
  enabled_ = enabled;
  return Restart(now);
}

TickRule::Arm TickRule::SetOnDemand(bool on_demand, Clock::time_point now) {
  on_demand_ = on_demand;
  wake_owed_ = false;
  return Restart(now);
}

TickRule::Arm TickRule::Wake(Clock::time_point now) {
  if (!on_demand_) return {};
  wake_owed_ = true;
  return Schedule(now);
}

TickRule::Expiry TickRule::Expire(Clock::time_point now) {
  // Periodic: every expiry ticks, and kKeep leaves the repeating timer running.
  if (!on_demand_) return {.tick = true, .arm = {}};
  if (!MayTick()) return {.tick = false, .arm = {Arm::kStop}};
  if (now < interval_start_ + std::chrono::milliseconds(interval_)) {
    return {.tick = false, .arm = Schedule(now)};  // an early expiry: wait for the rest
  }
  wake_owed_ = false;
  interval_start_ = now;
  return {.tick = true, .arm = {Arm::kStop}};
}

TickRule::Arm TickRule::Restart(Clock::time_point now) {
  interval_start_ = now;
  if (on_demand_) return Schedule(now);
  if (enabled_ && interval_ > 0) return {Arm::kPeriodic, interval_};
  return {Arm::kStop};
}

// On demand: the earliest moment the owed tick may come.
TickRule::Arm TickRule::Schedule(Clock::time_point now) const {
  if (!MayTick()) return {Arm::kStop};
  const auto due = interval_start_ + std::chrono::milliseconds(interval_);
  // Whole milliseconds, rounded up: the expiry must not come before `due`.
  const auto wait = due > now ? std::chrono::ceil<std::chrono::milliseconds>(due - now)
                              : std::chrono::milliseconds(0);
  // Capped so the int cast cannot overflow. For example, a due time 6.2 ms ahead waits 7 ms.
  const auto ms = std::min<std::chrono::milliseconds::rep>(wait.count(), INT_MAX);
  return {Arm::kOnce, static_cast<int>(ms)};
}

}  // namespace quorvel::ui

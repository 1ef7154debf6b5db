#include "ui/timer.h"

#include <QSocketNotifier>

#include <algorithm>
#include <climits>

#include <fcntl.h>
#include <unistd.h>

namespace quorvel::ui {

Timer::Timer(QObject* parent) : QObject(parent) {
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &Timer::OnExpiry);
  // A wake comes from the audio thread: a write() of one byte is all it may do there (posting a
  // Qt event would allocate and take the event queue's lock on that thread).
  if (pipe2(wake_pipe_, O_NONBLOCK | O_CLOEXEC) == 0) {
    wake_notifier_ = new QSocketNotifier(wake_pipe_[0], QSocketNotifier::Read, this);
    connect(wake_notifier_, &QSocketNotifier::activated, this, &Timer::OnWake);
  }
}

Timer::~Timer() {
  delete wake_notifier_;
  for (int fd : wake_pipe_) {
    if (fd >= 0) close(fd);
  }
}

int Timer::Interval() const { return interval_; }

void Timer::SetInterval(int milliseconds) {
  interval_ = std::max(0, milliseconds);
  Apply();
}

bool Timer::Enabled() const { return enabled_; }

void Timer::SetEnabled(bool enabled) {
  enabled_ = enabled;
  Apply();
}

bool Timer::OnDemand() const { return on_demand_; }

void Timer::SetOnDemand(bool on_demand) {
  on_demand_ = on_demand;
  wake_owed_ = false;
  Apply();
}

void Timer::Wake() {
  if (wake_posted_.exchange(true, std::memory_order_acq_rel)) return;  // one already on its way
  const char byte = 1;
  // The pipe is empty while no wake is in flight, so the write cannot block or find it full.
  if (write(wake_pipe_[1], &byte, 1) != 1) wake_posted_.store(false, std::memory_order_release);
}

void Timer::OnWake() {
  char bytes[16];
  while (read(wake_pipe_[0], bytes, sizeof bytes) > 0) {
  }
  wake_posted_.store(false, std::memory_order_release);
  if (on_demand_) {
    wake_owed_ = true;
    Schedule();
  }
}

void Timer::Apply() {
  interval_start_ = Clock::now();
  timer_.stop();
  if (on_demand_) {
    timer_.setSingleShot(true);
    Schedule();
  } else if (enabled_ && interval_ > 0) {
    timer_.setSingleShot(false);
    timer_.start(interval_);
  }
}

// On demand: arms the single shot for the earliest moment the owed tick may come.
void Timer::Schedule() {
  if (!wake_owed_ || !enabled_ || interval_ <= 0) {
    timer_.stop();
    return;
  }
  const auto due = interval_start_ + std::chrono::milliseconds(interval_);
  const auto now = Clock::now();
  // Whole milliseconds, rounded up: the expiry must not come before `due`.
  const auto wait = due > now ? std::chrono::ceil<std::chrono::milliseconds>(due - now)
                              : std::chrono::milliseconds(0);
  timer_.start(static_cast<int>(std::min<std::chrono::milliseconds::rep>(wait.count(), INT_MAX)));
}

void Timer::OnExpiry() {
  if (!on_demand_) {
    Q_EMIT Tick();
    return;
  }
  if (!wake_owed_ || !enabled_ || interval_ <= 0) return;
  if (Clock::now() < interval_start_ + std::chrono::milliseconds(interval_)) {
    Schedule();  // an early expiry: wait for the rest
    return;
  }
  wake_owed_ = false;
  interval_start_ = Clock::now();
  Q_EMIT Tick();
}

}  // namespace quorvel::ui

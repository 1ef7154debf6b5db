#include "ui/qt/timer.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

namespace quorvel::ui {

Timer::Timer(QObject* parent) : QObject(parent) {
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &Timer::OnExpiry);
  connect(this, &Timer::Tick, this, [this] {
    if (on_tick_) on_tick_();
  });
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

int Timer::Interval() const { return rule_.Interval(); }

void Timer::SetInterval(int milliseconds) {
  Apply(rule_.SetInterval(milliseconds, TickRule::Clock::now()));
}

bool Timer::Enabled() const { return rule_.Enabled(); }

void Timer::SetEnabled(bool enabled) { Apply(rule_.SetEnabled(enabled, TickRule::Clock::now())); }

bool Timer::OnDemand() const { return rule_.OnDemand(); }

void Timer::SetOnDemand(bool on_demand) {
  Apply(rule_.SetOnDemand(on_demand, TickRule::Clock::now()));
}

void Timer::OnTick(std::function<void()> handler) { on_tick_ = std::move(handler); }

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
  Apply(rule_.Wake(TickRule::Clock::now()));
}

void Timer::Apply(TickRule::Arm arm) {
  switch (arm.kind) {
    case TickRule::Arm::kKeep:
      return;
    case TickRule::Arm::kStop:
      timer_.stop();
      return;
    case TickRule::Arm::kPeriodic:
    case TickRule::Arm::kOnce:
      timer_.setSingleShot(arm.kind == TickRule::Arm::kOnce);
      timer_.start(arm.ms);
      return;
  }
}

void Timer::OnExpiry() {
  const TickRule::Expiry expiry = rule_.Expire(TickRule::Clock::now());
  Apply(expiry.arm);
  if (expiry.tick) Q_EMIT Tick();
}

}  // namespace quorvel::ui

// Timer1's timer with Win32: a millisecond timer that ticks by itself, or only when woken (the
// rule: ui/tick_rule.h). It keeps time with SetTimer on a message-only window of its own; a wake
// from the capture layer's audio thread is one PostMessage to that window, at most one in flight.
#pragma once

#include "ui/win32/handles.h"

#include <atomic>
#include <functional>

#include "ui/tick_rule.h"
#include "ui/win32/controls.h"

namespace quorvel::ui {

class Timer : public Owned {
 public:
  // A disabled periodic timer with interval 0; `owner` (the form) destroys it.
  explicit Timer(Container* owner = nullptr);
  ~Timer() override;
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  int Interval() const { return rule_.Interval(); }
  void SetInterval(int milliseconds);
  bool Enabled() const { return rule_.Enabled(); }
  void SetEnabled(bool enabled);
  bool OnDemand() const { return rule_.OnDemand(); }
  void SetOnDemand(bool on_demand);
  // Asks for a tick in on-demand mode. Safe from any thread, also an audio callback: an atomic
  // exchange and at most one PostMessage. Must not be called once the timer's destruction has
  // begun.
  void Wake();
  void OnTick(std::function<void()> handler) { on_tick_ = std::move(handler); }

 private:
  static win32::Result WindowProc(win32::Window hwnd, win32::MessageId message,
                                  win32::WParam wparam, win32::LParam lparam);
  void Apply(TickRule::Arm arm);
  void Expire();

  TickRule rule_;
  win32::Window hwnd_ = nullptr;         // message-only window: WM_TIMER, wakes, immediate expiries
  bool periodic_ = false;       // the system timer repeats (else one expiry is wanted)
  std::atomic<bool> wake_posted_{false};
  std::function<void()> on_tick_;
};

}  // namespace quorvel::ui

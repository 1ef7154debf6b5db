/*
 * Drives a TickRule with a Windows timer on a hidden message-only window. Each setter or expiry
 * asks the rule what to do, and Apply turns its answer into SetTimer, KillTimer or an immediately
 * posted expiry. WM_TIMER and kExpireNow both end in Expire, where the rule decides whether a tick
 * is owed. Wake only sets an atomic flag and posts, so the rule itself is consulted on the
 * window's thread.
 */
#include "ui/win32/timer.h"

#include <windows.h>

namespace quorvel::ui {
namespace {

// A wake from another thread, and an expiry due at once (SetTimer waits at least 10 ms).
constexpr UINT kWake = WM_APP + 1;
constexpr UINT kExpireNow = WM_APP + 2;
constexpr UINT_PTR kTimerId = 1;
constexpr wchar_t kTimerClass[] = L"QuorvelTimer";

}  // namespace

Timer::Timer(Container* owner) {
  // The window class is registered once, when the first Timer is made.
  static const ATOM atom = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &Timer::WindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kTimerClass;
    return RegisterClassW(&wc);
  }();
  (void)atom;
  // HWND_MESSAGE makes a message-only window: it is never shown and only receives posted and sent
  // messages, here the timer's.
  hwnd_ = CreateWindowExW(0, kTimerClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                          GetModuleHandleW(nullptr), nullptr);
  // Until this runs, WindowProc finds no Timer and passes messages to DefWindowProcW, which covers
  // those sent during creation.
  SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  if (owner != nullptr) owner->Adopt(this);
}

Timer::~Timer() {
  KillTimer(hwnd_, kTimerId);
  DestroyWindow(hwnd_);
}

void Timer::SetInterval(int milliseconds) {
  Apply(rule_.SetInterval(milliseconds, TickRule::Clock::now()));
}

void Timer::SetEnabled(bool enabled) { Apply(rule_.SetEnabled(enabled, TickRule::Clock::now())); }

void Timer::SetOnDemand(bool on_demand) {
  Apply(rule_.SetOnDemand(on_demand, TickRule::Clock::now()));
}

void Timer::Wake() {
  // The exchange lets only the first of several wakes post. If the post fails, the flag is reset
  // so a later Wake can try again.
  if (wake_posted_.exchange(true, std::memory_order_acq_rel)) return;  // one already on its way
  if (!PostMessageW(hwnd_, kWake, 0, 0)) wake_posted_.store(false, std::memory_order_release);
}

void Timer::Apply(TickRule::Arm arm) {
  switch (arm.kind) {
    case TickRule::Arm::kKeep:
      return;
    case TickRule::Arm::kStop:
      KillTimer(hwnd_, kTimerId);
      return;
    case TickRule::Arm::kPeriodic:
      periodic_ = true;
      SetTimer(hwnd_, kTimerId, static_cast<UINT>(arm.ms), nullptr);
      return;
    case TickRule::Arm::kOnce:
      periodic_ = false;
      KillTimer(hwnd_, kTimerId);
      // A zero or negative delay is posted instead of given to SetTimer, which would wait at least
      // its minimum.
      if (arm.ms <= 0) {
        PostMessageW(hwnd_, kExpireNow, 0, 0);
      } else {
        SetTimer(hwnd_, kTimerId, static_cast<UINT>(arm.ms), nullptr);
      }
      return;
  }
}

void Timer::Expire() {
  // A Windows timer repeats: one wanted once is stopped at its first expiry.
  if (!periodic_) KillTimer(hwnd_, kTimerId);
  const TickRule::Expiry expiry = rule_.Expire(TickRule::Clock::now());
  // Re-arming comes before the handler, so anything on_tick_ changes through the setters is
  // applied last and stands.
  Apply(expiry.arm);
  if (expiry.tick && on_tick_) on_tick_();
}

LRESULT Timer::WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* timer = reinterpret_cast<Timer*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (timer != nullptr) {
    switch (message) {
      case WM_TIMER:
        if (wparam == kTimerId) timer->Expire();
        return 0;
      case kExpireNow:
        // A stale one (the rule changed since) finds nothing owed and ticks nothing.
        timer->Expire();
        return 0;
      case kWake:
        // The flag is cleared before the rule is asked, so a Wake arriving meanwhile posts again
        // rather than being lost.
        timer->wake_posted_.store(false, std::memory_order_release);
        timer->Apply(timer->rule_.Wake(TickRule::Clock::now()));
        return 0;
      default:
        break;
    }
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace quorvel::ui

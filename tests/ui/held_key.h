// A key held down, played as X11 delivers it to Qt: the press, then every auto-repeat as a release
// and a press that share the server's timestamp, then the final release. Qt marks a repeat pair
// isAutoRepeat() only when it finds the pair's press already queued as it handles the release;
// under load it often does not, and the pair arrives as a plain release and a plain press.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <vector>

namespace quorvel::testing {

// Delivers one key event to `target` the way the platform does: a press goes to the shortcuts
// first (as QTest does it, but with a timestamp), and only reaches the widget if none took it.
inline void SendKey(QWidget* target, QEvent::Type type, Qt::Key key, unsigned long timestamp,
                    bool auto_repeat) {
  const QString text = key == Qt::Key_Space ? QStringLiteral(" ") : QStringLiteral("\r");
  if (type == QEvent::KeyPress &&
      qt_sendShortcutOverrideEvent(target, timestamp, key, Qt::NoModifier, text, auto_repeat))
    return;
  QKeyEvent event(type, key, Qt::NoModifier, text, auto_repeat);
  event.setTimestamp(timestamp);
  QApplication::sendEvent(target, &event);
}

// Holds `key` on `target` from server time `start` (ms): after 660 ms one repeat every 40 ms, as
// Xvfb's defaults give, repeat i arriving marked as auto-repeat when marked[i] is true. Returns the
// time of the final release.
inline unsigned long HoldKey(QWidget* target, Qt::Key key, unsigned long start,
                             const std::vector<bool>& marked) {
  SendKey(target, QEvent::KeyPress, key, start, false);
  unsigned long t = start + 660;
  for (const bool flag : marked) {
    SendKey(target, QEvent::KeyRelease, key, t, flag);
    SendKey(target, QEvent::KeyPress, key, t, flag);
    t += 40;
  }
  SendKey(target, QEvent::KeyRelease, key, t, false);
  return t;
}

// A short press of its own at `start`, released 80 ms later; returns the release time.
inline unsigned long TapKey(QWidget* target, Qt::Key key, unsigned long start) {
  SendKey(target, QEvent::KeyPress, key, start, false);
  SendKey(target, QEvent::KeyRelease, key, start + 80, false);
  return start + 80;
}

// Repeats as Qt delivered them in one held Return under Xvfb: about a third arrived unmarked.
inline const std::vector<bool> kSomeRepeatsUnmarked = {true,  false, true, true,  false, true,
                                                       false, true,  true, false, true,  true};

}  // namespace quorvel::testing

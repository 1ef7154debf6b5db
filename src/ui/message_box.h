// The modal message box of the window, with a hook so tests record the call instead of blocking.
// The hook is shared; each toolkit shows the real box (ShowMessageBox).
#pragma once

#include <functional>
#include <string>

namespace quorvel::ui {

// Receives what MsgBox would show: the message text and the title-bar text, in UTF-8.
using MsgBoxInterceptor = std::function<void(const std::string& text, const std::string& title)>;

// Shows `text` in a modal message box titled `title`, with an OK button only and no icon, and
// returns when the user closes it. Pending window events run while it is open. When an interceptor
// is installed, the interceptor is called instead and MsgBox returns at once.
void MsgBox(const std::string& text, const std::string& title);

// Installs `interceptor` for every later MsgBox call (an empty function restores the real box) and
// returns the one installed before. Call from the window's thread only.
MsgBoxInterceptor SetMsgBoxInterceptor(MsgBoxInterceptor interceptor);

// Installs an interceptor for its own lifetime and restores the previous one when destroyed.
class ScopedMsgBoxInterceptor {
 public:
  explicit ScopedMsgBoxInterceptor(MsgBoxInterceptor interceptor);
  ~ScopedMsgBoxInterceptor();
  ScopedMsgBoxInterceptor(const ScopedMsgBoxInterceptor&) = delete;
  ScopedMsgBoxInterceptor& operator=(const ScopedMsgBoxInterceptor&) = delete;

 private:
  MsgBoxInterceptor previous_;
};

// The toolkit's real box, modal over the active window (src/ui/qt, src/ui/win32).
void ShowMessageBox(const std::string& text, const std::string& title);

}  // namespace quorvel::ui

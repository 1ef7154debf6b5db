// The real message box with Win32.
#include <windows.h>

#include "ui/message_box.h"
#include "ui/win32/form_window.h"
#include "ui/win32/text.h"

namespace quorvel::ui {

void ShowMessageBox(const std::string& text, const std::string& title) {
  // Owned by the active window, or by the form where none is active (a desktop without a window
  // manager), so the box is always modal over the program's window.
  HWND owner = GetActiveWindow();
  if (owner == nullptr && MainForm() != nullptr) owner = MainForm()->Hwnd();
  MessageBoxW(owner, Wide(text).c_str(), Wide(title).c_str(), MB_OK);
}

}  // namespace quorvel::ui

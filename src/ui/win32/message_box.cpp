// The real message box with Win32.
#include <windows.h>

#include "ui/message_box.h"
#include "ui/win32/text.h"

namespace quorvel::ui {

void ShowMessageBox(const std::string& text, const std::string& title) {
  // Owned by the active window, so the box is modal over it.
  MessageBoxW(GetActiveWindow(), Wide(text).c_str(), Wide(title).c_str(), MB_OK);
}

}  // namespace quorvel::ui

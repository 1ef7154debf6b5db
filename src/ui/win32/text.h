// Texts between the window's UTF-8 and the Win32 API's UTF-16.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace quorvel::ui {

// UTF-8 -> UTF-16; a malformed byte becomes U+FFFD.
std::wstring Wide(std::string_view text);
// UTF-16 -> UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf8(std::wstring_view text);
// The text of window `hwnd` (its caption, or an edit's or a combo box's text) in UTF-8.
std::string WindowText(HWND hwnd);

}  // namespace quorvel::ui

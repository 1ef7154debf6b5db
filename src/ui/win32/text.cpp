/*
 * Converts between UTF-8 and UTF-16 with the Win32 code-page functions, each in two passes: one
 * call measures the output length, and a second writes into a string of exactly that size.
 */
#include "ui/win32/text.h"

#include <vector>

namespace quorvel::ui {

std::wstring Wide(std::string_view text) {
  // Empty input returns at once, because a zero length makes the conversion call fail.
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  // With an explicit length, no terminating null is read or counted, so the result has no trailing
  // null.
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), n);
  return wide;
}

std::string Utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), n,
                      nullptr, nullptr);
  return narrow;
}

std::string WindowText(HWND hwnd) {
  const int length = GetWindowTextLengthW(hwnd);
  if (length <= 0) return {};
  // The extra slot holds the terminator GetWindowTextW writes. The result uses the count it
  // returns, which can be below the measured length.
  std::vector<wchar_t> buffer(static_cast<std::size_t>(length) + 1);
  const int got = GetWindowTextW(hwnd, buffer.data(), length + 1);
  return Utf8(std::wstring_view(buffer.data(), static_cast<std::size_t>(got)));
}

}  // namespace quorvel::ui

// Looks into the running quorvel.exe from outside, for scripts/test-windows: the texts its
// controls show (a user reads them; xdotool cannot), and a close as the user's.
//   window_probe text LEFT TOP   prints the text of the control whose rectangle starts at (LEFT, TOP)
//                                in the window's client area (positions from --dump-layout)
//   window_probe box             prints the text of the program's open message box
//   window_probe ok              presses the message box's OK
//   window_probe close           asks the window to close (WM_CLOSE)
// Exit status 0 when done, 1 when the window or the control is not there, 2 on bad arguments.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

HWND FindForm() { return FindWindowW(L"QuorvelForm", L"Quorvel"); }
// A message box is a dialog of the system's class "#32770" with the program's title.
HWND FindBox() { return FindWindowW(L"#32770", L"Quorvel"); }

// The UTF-8 text of `hwnd`; WM_GETTEXT crosses processes, where GetWindowText would give an edit
// field's caption instead.
std::string TextOf(HWND hwnd) {
  wchar_t text[512] = {};
  SendMessageW(hwnd, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text));
  char utf8[2048] = {};
  WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr);
  return utf8;
}

struct Search {
  HWND form;
  POINT at;
  HWND found = nullptr;
};

BOOL CALLBACK Visit(HWND child, LPARAM data) {
  auto* search = reinterpret_cast<Search*>(data);
  RECT r{};
  GetWindowRect(child, &r);
  MapWindowPoints(HWND_DESKTOP, search->form, reinterpret_cast<POINT*>(&r), 2);
  if (r.left == search->at.x && r.top == search->at.y && search->found == nullptr) {
    search->found = child;
  }
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  if (std::strcmp(argv[1], "box") == 0 || std::strcmp(argv[1], "ok") == 0) {
    HWND box = FindBox();
    if (box == nullptr) {
      std::fprintf(stderr, "window_probe: no message box\n");
      return 1;
    }
    if (argv[1][0] == 'o') return PostMessageW(box, WM_COMMAND, IDOK, 0) ? 0 : 1;
    // The message is the box's static text (id 0xFFFF in the system's boxes).
    std::printf("%s\n", TextOf(GetDlgItem(box, 0xFFFF)).c_str());
    return 0;
  }
  HWND form = FindForm();
  if (form == nullptr) {
    std::fprintf(stderr, "window_probe: no Quorvel window\n");
    return 1;
  }
  if (std::strcmp(argv[1], "close") == 0) return PostMessageW(form, WM_CLOSE, 0, 0) ? 0 : 1;
  if (std::strcmp(argv[1], "text") != 0 || argc != 4) return 2;
  Search search{form, {std::atoi(argv[2]), std::atoi(argv[3])}};
  EnumChildWindows(form, Visit, reinterpret_cast<LPARAM>(&search));
  if (search.found == nullptr) {
    std::fprintf(stderr, "window_probe: no control at %s, %s\n", argv[2], argv[3]);
    return 1;
  }
  std::printf("%s\n", TextOf(search.found).c_str());
  return 0;
}

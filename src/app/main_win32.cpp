// Quorvel with Win32: creates and shows the window; the program ends when it is closed.
//
// Options, as the Qt program's: --quit-after MS closes the window after MS milliseconds the same
// way the user would (so scripts can start the installed program and see it end cleanly), and
// --dump-layout FILE writes every control's rectangle into FILE once the window has started up.
// A bad option is shown in a message box (a windowed program has no console) and ends it with 2.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <charconv>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "ui/win32/text.h"

namespace {

struct Options {
  int quit_ms = -1;
  std::string layout_path;
  std::string error;  // empty when the options are good
};

Options ReadOptions(const std::vector<std::string>& args) {
  Options options;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool has_value = i + 1 < args.size();
    if (arg == "--quit-after" && has_value) {
      const std::string& value = args[++i];
      const char* end = value.data() + value.size();
      const auto [stop, error] = std::from_chars(value.data(), end, options.quit_ms);
      if (error != std::errc() || stop != end || options.quit_ms < 0) {
        options.error = "--quit-after needs a whole number of milliseconds, not \"" + value + "\"";
        return options;
      }
    } else if (arg == "--dump-layout" && has_value) {
      options.layout_path = args[++i];
    } else {
      options.error = "Unknown option or missing value: \"" + arg +
                      "\". Options: --quit-after MS, --dump-layout FILE.";
      return options;
    }
  }
  return options;
}

std::vector<std::string> Arguments() {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  args.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) args.push_back(quorvel::ui::Utf8(wide[i]));
  LocalFree(wide);
  return args;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*command_line*/,
                    int /*show*/) {
  // The manifest asks for per-monitor awareness (version 2); this covers a copy run without it.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);

  const Options options = ReadOptions(Arguments());
  if (!options.error.empty()) {
    MessageBoxW(nullptr, quorvel::ui::Wide(options.error).c_str(), L"Quorvel", MB_OK | MB_ICONERROR);
    return 2;
  }

  quorvel::Form9 form;
  form.WriteLayoutAfterStartUp(options.layout_path);
  form.Show();
  if (options.quit_ms >= 0) form.CloseAfter(options.quit_ms);
  return quorvel::ui::RunMessageLoop();
}

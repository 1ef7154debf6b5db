// The launcher with Win32: CreateProcessW starts the program, ShellExecuteW opens the address.
#include <windows.h>
#include <shellapi.h>

#include <vector>

#include "ui/command_line.h"
#include "ui/launcher.h"
#include "ui/win32/text.h"

namespace quorvel::ui {

bool StartCommandLine(const std::string& command_line) {
  const std::vector<std::string> words = SplitCommandLine(command_line);
  if (words.empty()) return false;
  // Written again so that the program's own argument parsing gives back exactly these words.
  std::wstring line = Wide(WindowsCommandLine(words));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION process{};
  // No application name: Windows finds the program of the line's first word as it finds any
  // (the program's folder, the system's folders, PATH); nothing reads the line as a shell would.
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process))
    return false;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

bool OpenAddress(const std::string& address) {
  if (!IsHttpsAddress(address)) return false;
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", Wide(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  return result > 32;
}

}  // namespace quorvel::ui

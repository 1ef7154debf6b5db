// A program for the launcher's test under Wine: writes the arguments it was started with, as the
// C runtime and CommandLineToArgvW read its command line, one a line in UTF-8, into the file that
// QUORVEL_ECHO_ARGS names (through a temporary file, so a reader never sees half of them).
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main() {
  const char* out = std::getenv("QUORVEL_ECHO_ARGS");
  if (out == nullptr) return 2;
  int count = 0;
  LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
  const std::string part = std::string(out) + ".part";
  std::FILE* file = std::fopen(part.c_str(), "wb");
  if (file == nullptr) return 1;
  for (int i = 1; i < count; ++i) {
    char utf8[1024] = {};
    WideCharToMultiByte(CP_UTF8, 0, args[i], -1, utf8, sizeof utf8, nullptr, nullptr);
    std::fprintf(file, "%s\n", utf8);
  }
  std::fclose(file);
  LocalFree(args);
  return MoveFileExA(part.c_str(), out, MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}

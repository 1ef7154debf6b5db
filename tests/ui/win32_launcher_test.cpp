// The Win32 launcher: a program starts from a command line with exactly the arguments Linux would
// give it, and nothing reads the line as a shell would; only https addresses go to the shell.
// Windows builds only; scripts/test-windows runs it under Wine.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ui/command_line.h"
#include "ui/launcher.h"

namespace quorvel::ui {
namespace {

// The echo program beside this test (win32_echo_args.exe), and the file it writes.
class Win32Launcher : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring folder(self);
    folder.resize(folder.find_last_of(L"\\/") + 1);
    echo_ = std::string(folder.begin(), folder.end()) + "win32_echo_args.exe";  // ASCII paths
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring wide = std::wstring(temp) + L"quorvel-echo-args.txt";
    out_ = std::string(wide.begin(), wide.end());
    DeleteFileA(out_.c_str());
    SetEnvironmentVariableA("QUORVEL_ECHO_ARGS", out_.c_str());
  }
  void TearDown() override { DeleteFileA(out_.c_str()); }

  // The arguments the echo program wrote, once it has (up to 10 s).
  std::vector<std::string> Echoed() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (GetFileAttributesA(out_.c_str()) == INVALID_FILE_ATTRIBUTES &&
           std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::vector<std::string> lines;
    std::ifstream in(out_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  std::string echo_;
  std::string out_;
};

TEST_F(Win32Launcher, ArgumentsArriveAsLinuxWouldSplitThemAndNoShellRuns) {
  struct Case {
    std::string line;  // after the program
  } const cases[] = {
      {R"("two words" plain)"},
      {R"(say"""hi""" """)"},
      {R"('single quoted')"},
      {R"(; del %TEMP%\x & echo > y | type)"},
      {R"(end\ "a b\" x\"y)"},
      {"-r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    DeleteFileA(out_.c_str());
    const std::string line = "\"" + echo_ + "\" " + c.line;
    ASSERT_TRUE(StartCommandLine(line));
    std::vector<std::string> expected = SplitCommandLine(line);
    expected.erase(expected.begin());
    EXPECT_EQ(Echoed(), expected);
  }
}

TEST_F(Win32Launcher, NothingToStartIsReported) {
  for (const char* line : {"", "   ", "quorvel-no-such-program-anywhere.exe -R"}) {
    EXPECT_FALSE(StartCommandLine(line)) << line;
  }
}

TEST_F(Win32Launcher, OnlyAnHttpsAddressGoesToTheShell) {
  // Each of these would make the shell run or open something; none reaches it.
  for (const char* address : {"", "calc.exe", "C:\\Windows\\notepad.exe",
                              "file:///C:/Windows/notepad.exe", "http://quorvel.example/donate"}) {
    EXPECT_FALSE(OpenAddress(address)) << address;
  }
}

}  // namespace
}  // namespace quorvel::ui

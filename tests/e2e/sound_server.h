// The end-to-end tests' view of the sound server (scripts/pulse-server): whether one is
// reachable, what it has open, and a player that plays our own sounds into its sink.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "sound/player.h"

namespace quorvel::testing {

// Standard output of a shell command ("" when it cannot run).
inline std::string CommandOutput(const std::string& command) {
  std::string out;
  if (FILE* p = popen((command + " 2>/dev/null").c_str(), "r")) {
    char buf[512];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    pclose(p);
  }
  return out;
}

inline bool ServerReachable() {
  return std::getenv("PULSE_SERVER") != nullptr && std::system("pactl info >/dev/null 2>&1") == 0;
}

// In CI the server is part of the run, so a missing one is a failure, never a skip.
inline bool InCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

// Recording streams the server has open now (one line each).
inline int SourceOutputs() {
  const std::string list = CommandOutput("pactl list short source-outputs");
  int lines = 0;
  for (char c : list) lines += c == '\n';
  return lines;
}


}  // namespace quorvel::testing

// In a fixture's SetUp: skips without a sound server, but fails in CI.
#define QUORVEL_REQUIRE_SOUND_SERVER()                                                     \
  do {                                                                                     \
    if (!::quorvel::testing::ServerReachable()) {                                          \
      if (::quorvel::testing::InCi()) FAIL() << "no sound server reachable (PULSE_SERVER)"; \
      GTEST_SKIP() << "no sound server: run under scripts/pulse-server";                   \
    }                                                                                      \
  } while (0)

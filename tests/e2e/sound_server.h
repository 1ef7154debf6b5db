// The end-to-end tests' view of the sound server (scripts/lib/sound-server.sh: PulseAudio, or
// PipeWire's PulseAudio socket): whether one is reachable, what it has open, killing and restarting
// it, and a player that plays our own sounds into its sink.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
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


// Process id of the running server (scripts/lib/sound-server.sh keeps it in its folder); 0 if
// unknown.
inline pid_t ServerPid() {
  const char* dir = std::getenv("QUORVEL_SOUND_SERVER_DIR");
  if (dir == nullptr) return 0;
  std::ifstream in(std::string(dir) + "/server.pid");
  long pid = 0;
  in >> pid;
  return static_cast<pid_t>(pid);
}

// True while `pid` runs (a zombie has ended: its sockets are closed).
inline bool ProcessRuns(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const auto paren = line.rfind(')');
  return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] != 'Z';
}

// Kills the server outright, as a crash would, and returns once it has ended.
inline bool KillServer() {
  const pid_t pid = ServerPid();
  if (pid <= 0 || kill(pid, SIGKILL) != 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (ProcessRuns(pid)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Stops the server's process without killing it (SIGSTOP), as a hung server would be: its
// sockets stay open and every request waits. Thaw() (or the destructor) lets it go on.
class FrozenServer {
 public:
  FrozenServer() : pid_(ServerPid()) { frozen_ = pid_ > 0 && kill(pid_, SIGSTOP) == 0; }
  ~FrozenServer() { Thaw(); }
  FrozenServer(const FrozenServer&) = delete;
  FrozenServer& operator=(const FrozenServer&) = delete;
  bool Frozen() const { return frozen_; }
  void Thaw() {
    if (frozen_) kill(pid_, SIGCONT);
    frozen_ = false;
  }

 private:
  pid_t pid_;
  bool frozen_ = false;
};

// Starts the server again in the same folder, with the same socket; true once it answers.
inline bool RestartServer() {
  const std::string command =
      std::string("bash -c 'source \"") + QUORVEL_SOUND_SERVER_SCRIPT + "\" && sound_server_restart'";
  return std::system(command.c_str()) == 0 && ServerReachable();
}

// After a test that may have killed the private server: starts it again, since the tests after it
// need it. Only a server whose folder is known can have been killed; without one there is nothing
// to bring back. False if it stays down.
inline bool BringServerBack() {
  return ServerPid() <= 0 || ServerReachable() || RestartServer();
}

// Ends the test program when the code it watches has not finished within `limit`: a call that
// never returns must fail the run, not stall it.
class HangGuard {
 public:
  HangGuard(std::chrono::milliseconds limit, std::string what)
      : watcher_([this, limit, what = std::move(what)] {
          std::unique_lock lock(m_);
          if (!cv_.wait_for(lock, limit, [this] { return done_; })) {
            std::fprintf(stderr, "HANG: %s did not return within %lld ms\n", what.c_str(),
                         static_cast<long long>(limit.count()));
            std::fflush(stderr);
            // The programs after this one need the server this one may have killed or frozen.
            if (const pid_t pid = ServerPid(); pid > 0) kill(pid, SIGCONT);
            BringServerBack();
            std::_Exit(3);
          }
        }) {}
  ~HangGuard() {
    {
      std::lock_guard lock(m_);
      done_ = true;
    }
    cv_.notify_all();
    watcher_.join();
  }
  HangGuard(const HangGuard&) = delete;
  HangGuard& operator=(const HangGuard&) = delete;

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread watcher_;  // declared last: starts after what it uses exists
};

}  // namespace quorvel::testing

// In a fixture's SetUp: skips without a sound server, but fails in CI.
#define QUORVEL_REQUIRE_SOUND_SERVER()                                                     \
  do {                                                                                     \
    if (!::quorvel::testing::ServerReachable()) {                                          \
      if (::quorvel::testing::InCi()) FAIL() << "no sound server reachable (PULSE_SERVER)"; \
      GTEST_SKIP() << "no sound server: run under scripts/lib/sound-server.sh";            \
    }                                                                                      \
  } while (0)

// In the SetUp of a fixture whose tests kill the server: only the private one of
// scripts/lib/sound-server.sh may be killed, never a desktop's. Skips without it, but fails in CI.
#define QUORVEL_REQUIRE_PRIVATE_SOUND_SERVER()                                             \
  do {                                                                                     \
    QUORVEL_REQUIRE_SOUND_SERVER();                                                        \
    if (::quorvel::testing::ServerPid() <= 0) {                                            \
      if (::quorvel::testing::InCi())                                                      \
        FAIL() << "no private sound server (QUORVEL_SOUND_SERVER_DIR/server.pid)";         \
      GTEST_SKIP() << "the server is not the private one of scripts/lib/sound-server.sh";  \
    }                                                                                      \
  } while (0)

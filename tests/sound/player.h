// A player of our own sounds for the tests and measurements that use a real sound server (pacat
// plays them into the default sink), and a recorder of what the server hands its clients.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace quorvel::testing {

namespace player_detail {

// Starts pacat with `args` and its standard input (`fd` 0) or output (`fd` 1) on the file `path`
// opened with `flags`. Returns its process id, or -1 when it cannot start.
inline pid_t SpawnPacat(std::vector<std::string> args, int fd, const std::string& path, int flags) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, fd, path.c_str(), flags, 0600);
  pid_t pid = -1;
  if (posix_spawnp(&pid, "pacat", &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Ends pacat (SIGTERM) and waits for it.
inline void EndPacat(pid_t& pid) {
  if (pid > 0) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
}

// A fresh temporary file's path; empty when none can be made.
inline std::string TempFile() {
  char path[] = "/tmp/quorvel-sound-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return {};
  close(fd);
  return path;
}

}  // namespace player_detail

// Plays 16-bit mono samples at `rate` into the default sink with pacat, from a file, until the
// samples end or the player is destroyed. `latency_ms` is the player's buffer: asked for at all,
// it makes the server pass the sound on at once. A player that runs dry pauses the sound itself
// (silence spliced in, a gap no capture could avoid): with 100 ms that happened now and then on a
// shared 2-core machine under other builds' load, with 1000 ms it has not been seen.
class Player {
 public:
  Player(const std::vector<std::int16_t>& pcm, int rate, int latency_ms = 1000)
      : path_(player_detail::TempFile()) {
    if (path_.empty()) return;
    std::ofstream(path_, std::ios::binary)
        .write(reinterpret_cast<const char*>(pcm.data()),
               static_cast<std::streamsize>(pcm.size() * 2));
    pid_ = player_detail::SpawnPacat(
        {"pacat", "--playback", "--raw", "--format=s16le", "--channels=1",
         "--rate=" + std::to_string(rate), "--latency-msec=" + std::to_string(latency_ms)},
        0, path_, O_RDONLY);
  }
  ~Player() { Stop(); }
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  bool Running() const { return pid_ > 0; }

  void Stop() {
    player_detail::EndPacat(pid_);
    if (!path_.empty()) {
      unlink(path_.c_str());
      path_.clear();
    }
  }

 private:
  std::string path_;
  pid_t pid_ = -1;
};

// Records the default source (under scripts/lib/sound-server.sh the monitor of the sink the
// players play into) with pacat, 16-bit mono at `rate`, until Stop: a client of the server beside
// the program, so that sound the server lost tells itself from sound the program's capture lost.
// Its 1000 ms buffer keeps it from overrunning itself.
class Recorder {
 public:
  explicit Recorder(int rate) : path_(player_detail::TempFile()) {
    if (path_.empty()) return;
    pid_ = player_detail::SpawnPacat({"pacat", "--record", "--raw", "--format=s16le",
                                      "--channels=1", "--rate=" + std::to_string(rate),
                                      "--latency-msec=1000"},
                                     1, path_, O_WRONLY | O_TRUNC);
  }
  ~Recorder() {
    player_detail::EndPacat(pid_);
    if (!path_.empty()) unlink(path_.c_str());
  }
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  bool Running() const { return pid_ > 0; }

  // What has been recorded so far, scaled to -1..1.
  std::vector<double> Samples() const {
    std::ifstream in(path_, std::ios::binary);
    std::vector<double> samples;
    std::int16_t v = 0;
    while (in.read(reinterpret_cast<char*>(&v), sizeof v)) samples.push_back(v / 32768.0);
    return samples;
  }

  // Ends the recording and returns it.
  std::vector<double> Stop() {
    player_detail::EndPacat(pid_);
    return Samples();
  }

 private:
  std::string path_;
  pid_t pid_ = -1;
};

}  // namespace quorvel::testing

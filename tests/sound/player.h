// A player of our own sounds for the tests and measurements that use a real sound server: pacat
// plays them into the default sink.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace quorvel::testing {

// Plays 16-bit mono samples at `rate` into the default sink with pacat, from a file, until the
// samples end or the player is destroyed. `latency_ms` is the player's buffer: asked for at all,
// it makes the server pass the sound on at once; 100 ms keeps the player from running dry (a gap
// in the sound itself) on a busy machine.
class Player {
 public:
  Player(const std::vector<std::int16_t>& pcm, int rate, int latency_ms = 100) {
    char path[] = "/tmp/quorvel-sound-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return;
    path_ = path;
    const auto* bytes = reinterpret_cast<const char*>(pcm.data());
    std::size_t left = pcm.size() * 2;
    while (left > 0) {
      const ssize_t n = write(fd, bytes, left);
      if (n <= 0) break;
      bytes += n;
      left -= static_cast<std::size_t>(n);
    }
    close(fd);
    const std::string rate_arg = "--rate=" + std::to_string(rate);
    const std::string latency_arg = "--latency-msec=" + std::to_string(latency_ms);
    std::vector<std::string> args = {"pacat",        "--playback", "--raw", "--format=s16le",
                                     "--channels=1", rate_arg,     latency_arg};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, path_.c_str(), O_RDONLY, 0);
    if (posix_spawnp(&pid_, "pacat", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Player() { Stop(); }
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  bool Running() const { return pid_ > 0; }

  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    if (!path_.empty()) {
      unlink(path_.c_str());
      path_.clear();
    }
  }

 private:
  pid_t pid_ = -1;
  std::string path_;
};

}  // namespace quorvel::testing

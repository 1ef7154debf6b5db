// Waiting on states instead of sleeping, and counting the process's threads, for the tests of the
// PortAudio backend and its call thread (Linux: /proc).
#pragma once

#include <chrono>
#include <filesystem>
#include <iterator>
#include <thread>

namespace quorvel::testing {

// Threads of this process now. A sanitizer may start a helper thread of its own with the first
// thread the program starts; one thread started and joined before the first count keeps that
// helper out of the differences.
inline long ThreadCount() {
  static const bool helpers_started = (std::thread([] {}).join(), true);
  (void)helpers_started;
  const std::filesystem::directory_iterator tasks("/proc/self/task");
  return static_cast<long>(std::distance(begin(tasks), end(tasks)));
}

// Polls `holds` every millisecond until it is true (then true), at most `limit` (then false). The
// limit is generous: it only ends a test whose state never comes, on a machine under load.
template <class Pred>
bool Eventually(Pred holds, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!holds()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace quorvel::testing

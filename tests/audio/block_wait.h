// Waiting for a block from a real device, for the tests that record real sound.
#pragma once

#include <chrono>
#include <thread>

#include "audio/capture_module.h"

namespace quorvel::testing {

// Polls Module1::BlockReady every `poll` until it is true (then true) or `limit` has passed (false).
inline bool WaitForBlock(std::chrono::milliseconds limit, std::chrono::microseconds poll) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (Module1::BlockReady()) return true;
    std::this_thread::sleep_for(poll);
  }
  return false;
}

}  // namespace quorvel::testing

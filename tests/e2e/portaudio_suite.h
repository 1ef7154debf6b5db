// A test suite on the real PortAudio backend: one backend for the whole suite, so the suite's
// opens share its parked stream as the program's do.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/portaudio_backend.h"
#include "platform/wave_in.h"

namespace quorvel::testing {

class PortAudioSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    backend_ = platform::CreatePortAudioBackend();
    platform::SetWaveInBackend(backend_);
  }
  static void TearDownTestSuite() {
    platform::SetWaveInBackend(nullptr);
    backend_.reset();
  }

  static inline std::shared_ptr<platform::WaveInBackend> backend_;
};

}  // namespace quorvel::testing

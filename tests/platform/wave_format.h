// The format every capture test opens: 16-bit mono PCM at `rate` Hz.
#pragma once

#include <cstdint>

#include "platform/wave_in.h"

namespace quorvel::testing {

inline platform::WAVEFORMATEX Mono16(std::uint32_t rate) {
  platform::WAVEFORMATEX f;
  f.wFormatTag = platform::WAVE_FORMAT_PCM;
  f.nChannels = 1;
  f.nSamplesPerSec = rate;
  f.nAvgBytesPerSec = 2 * rate;
  f.nBlockAlign = 2;
  f.wBitsPerSample = 16;
  return f;
}

}  // namespace quorvel::testing

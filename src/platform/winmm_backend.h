// The wave input backend over Windows' own wave input calls (winmm), the system backend of the
// Windows build. Device numbers are the system's (0..waveInGetNumDevs-1), names its szPname.
//
// Each open device records into a ring of small buffers (kWinmmBuffers of WinmmBufferSamples
// samples) that stay queued with the system; a delivery thread per device waits for the
// completion event, hands each completed buffer's samples to the sink and queues it again. The
// layer's own buffer therefore fills within about one small buffer's time of the sound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/wave_backend.h"
#include "platform/winmm_api.h"

namespace quorvel::platform {

// Buffers kept queued per device: about 320 ms in all, so a delivery thread held up on a busy
// machine does not make the system drop sound.
inline constexpr std::size_t kWinmmBuffers = 32;

// Samples per ring buffer at `rate` samples/s: about 10 ms, at least 32, at most 16384
// (5512 -> 55, 48000 -> 480).
std::uint32_t WinmmBufferSamples(std::uint32_t rate);

// A backend making its calls through `api`.
std::shared_ptr<WaveInBackend> CreateWinmmBackend(std::shared_ptr<WinmmApi> api);

}  // namespace quorvel::platform

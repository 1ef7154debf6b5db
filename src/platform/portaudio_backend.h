// The real wave input backend over PortAudio. Device 0 is the system's default input, then the
// other devices that have inputs, in PortAudio's order. Streams are 16-bit mono at the requested
// rate.
//
// Cheap reopen: the capture loop closes and reopens the device for every block, and opening a
// PortAudio stream takes milliseconds. A closed stream is therefore parked, still running but with
// no sink (nothing is captured), and handed out again by an open of the same device at the same
// rate; a parked stream is really closed after kParkMillis of idleness and at exit. The whole
// capture path: docs/capture.md.
//
// A sound server that dies takes its streams with it: PortAudio stops such a stream by itself, and
// starting it again never returns. A parked stream found stopped is therefore closed, never
// restarted. Every PortAudio call but the callback runs on one thread of the backend (PaThread,
// pa_thread.h) and the caller waits for it at most kCallLimitMillis; a start that never returns
// is left behind on that thread.
//
// The device list is PortAudio's, read when it starts. When the list has no input, or an open
// fails, or a stream died, and no stream is open (a parked one is closed first), PortAudio is
// terminated and started again, so a sound server or a microphone that appeared since is found.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/wave_backend.h"

namespace quorvel::platform {

// How long a closed stream stays parked before it is really closed, in milliseconds.
inline constexpr int kParkMillis = 300;
// Longest wait for one PortAudio call. Beyond it the call is given up and its wave input call
// fails, so no call waits on the sound system without a bound.
inline constexpr int kCallLimitMillis = 500;
// Longest wait for starting PortAudio and reading its device list.
inline constexpr int kListLimitMillis = 2000;

// Creates the PortAudio backend. PortAudio is initialised on first use and terminated when the
// backend is destroyed.
std::shared_ptr<WaveInBackend> CreatePortAudioBackend();

// Counters of the PortAudio backend, for diagnostics and the benchmark. All are totals since the
// backend was created.
struct PortAudioStats {
  std::uint64_t input_overflows = 0;  // callbacks that reported lost input
  std::uint64_t streams_opened = 0;   // real Pa_OpenStream calls
  std::uint64_t streams_reused = 0;   // opens served by a parked stream
  std::uint64_t streams_closed = 0;   // real Pa_CloseStream calls
  std::uint64_t dead_streams = 0;     // streams found stopped by themselves and closed
  std::uint64_t initializations = 0;  // Pa_Initialize calls that succeeded (the first included)
  std::uint64_t calls_given_up = 0;   // PortAudio calls that overran kCallLimitMillis
  // Samples that went into capture buffers, and samples a stream received between the end of one
  // finished buffer and the first sample of the next buffer on the same stream: sound lost
  // between blocks (the time a stop or the tick and the reopen take, and any pause by Stop).
  std::uint64_t samples_recorded = 0;
  std::uint64_t samples_between_buffers = 0;
  // The latest callback's delay from the capture of its first sample to the callback, in ns.
  std::int64_t input_delay_ns = 0;
  // Samples the latest callback brought.
  std::uint64_t callback_frames = 0;
};
// Stats of a backend made by CreatePortAudioBackend (all 0 for any other backend).
PortAudioStats GetPortAudioStats(const WaveInBackend& backend);

}  // namespace quorvel::platform

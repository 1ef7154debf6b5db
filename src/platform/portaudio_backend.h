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
// The window never waits on PortAudio. Open, Start, Stop and close only record what the layer
// wants and return; one coordinator thread of the backend makes every PortAudio call (through its
// call thread, PaThread, pa_thread.h) and works toward the latest wish, so wishes that came and went
// while a call hung on a frozen server cost nothing, and the pending one is served once the server
// runs again. A failed open or start is reported later through WaveSink::Failed. Only the first
// device list is waited for, at most kListLimitMillis.
//
// A sound server that dies takes its streams with it: PortAudio stops such a stream by itself, and
// starting it again never returns. A stream that stops by itself is therefore closed, never
// restarted, and its request opens afresh (recording again, or reporting the failure). A start that
// does not return within kCallLimitMillis is left behind on its call thread, and the calls after it
// go on on a new one. So is a recording stream whose callbacks stopped and that does not answer
// when asked for its time (kStallMillis): its audio thread is stuck inside the sound library.
//
// The device list is PortAudio's, read when it starts. When the list has no input, or an open
// fails, or a stream died, and no stream is open (a parked one is closed first), PortAudio is
// terminated and started again, so a sound server or a microphone that appeared since is found.
//
// Every PortAudio call goes through PortAudioApi (portaudio_api.h): the library itself, or in the
// backend's own tests a fake that hangs, fails and ends streams on demand.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/wave_backend.h"

namespace quorvel::platform {

class PortAudioApi;  // portaudio_api.h

// How long a closed stream stays parked before it is really closed, in milliseconds.
inline constexpr int kParkMillis = 300;
// Longest wait for a stream's start, which never returns on a stream whose server died after its
// open: beyond it the start is left behind and the open reported failed. Other calls are waited
// for as long as they take (a frozen server), by the coordinator only. Also the bound on closing
// PortAudio when the backend ends.
inline constexpr int kCallLimitMillis = 500;
// A recording stream whose callbacks have stopped for kStallMillis is asked for its time, a query
// of the device that answers at once, even from a frozen server; one that does not answer within
// kProbeLimitMillis is stuck in the sound library, left behind, and the recording reported failed.
inline constexpr int kStallMillis = 250;
inline constexpr int kProbeLimitMillis = 250;
// Longest wait of a device query for the first device list (the window's start-up).
inline constexpr int kListLimitMillis = 2000;

// Creates the PortAudio backend over the library itself. PortAudio is initialised on first use
// and terminated when the backend is destroyed.
std::shared_ptr<WaveInBackend> CreatePortAudioBackend();
// The same backend making its PortAudio calls through `api` (a test's fake).
std::shared_ptr<WaveInBackend> CreatePortAudioBackend(std::shared_ptr<PortAudioApi> api);

// Counters of the PortAudio backend, for diagnostics and the benchmark. All are totals since the
// backend was created.
struct PortAudioStats {
  std::uint64_t input_overflows = 0;  // callbacks that reported lost input
  std::uint64_t streams_opened = 0;   // real Pa_OpenStream calls
  std::uint64_t streams_reused = 0;   // opens served by a parked stream
  std::uint64_t streams_closed = 0;   // real Pa_CloseStream calls
  std::uint64_t dead_streams = 0;     // streams found stopped by themselves and closed, or stuck
  std::uint64_t initializations = 0;  // Pa_Initialize calls that succeeded (the first included)
  std::uint64_t calls_given_up = 0;   // starts left behind after kCallLimitMillis, silent streams
                                      // that did not answer within kProbeLimitMillis, and calls
                                      // still running when the backend ended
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

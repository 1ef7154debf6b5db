// The Windows multimedia wave input calls the capture module makes (waveInOpen, waveInAddBuffer,
// ...), with their records and result codes, in plain C++ over a small backend (wave_backend.h).
// Every call is made on the window's thread; the backend's audio thread runs alongside and touches
// nothing but the one queued buffer and its header (see WAVEHDR), and a backend that opens in the
// background has a thread of its own for that. The buffer's life from queue to done to reset:
// docs/capture.md.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace quorvel::platform {

class WaveInBackend;

// Result of every wave input call: 0 is success, anything else an error code.
using MMRESULT = std::uint32_t;

inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_ERROR = 1;
inline constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
inline constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
inline constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
inline constexpr MMRESULT MMSYSERR_NODRIVER = 6;
inline constexpr MMRESULT MMSYSERR_NOMEM = 7;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
inline constexpr MMRESULT WAVERR_BADFORMAT = 32;
inline constexpr MMRESULT WAVERR_STILLPLAYING = 33;
inline constexpr MMRESULT WAVERR_UNPREPARED = 34;

// Header flags.
inline constexpr std::uint32_t WHDR_DONE = 1;
inline constexpr std::uint32_t WHDR_PREPARED = 2;
inline constexpr std::uint32_t WHDR_INQUEUE = 16;

inline constexpr std::uint16_t WAVE_FORMAT_PCM = 1;

// Opaque device handle. 0 is never a valid handle, and a handle is never given out twice, so a
// handle kept after its close is recognised as stale.
using HWAVEIN = std::uintptr_t;

// Recording format. The layer accepts PCM, 1 channel, 16 bits, nBlockAlign 2,
// nAvgBytesPerSec = 2 * nSamplesPerSec, nSamplesPerSec > 0 with 2 * nSamplesPerSec <= INT32_MAX.
struct WAVEFORMATEX {
  std::uint16_t wFormatTag = 0;
  std::uint16_t nChannels = 0;
  std::uint32_t nSamplesPerSec = 0;   // samples per second
  std::uint32_t nAvgBytesPerSec = 0;  // bytes per second
  std::uint16_t nBlockAlign = 0;      // bytes per sample frame
  std::uint16_t wBitsPerSample = 0;
  std::uint16_t cbSize = 0;
};

// Header of one capture buffer. While the buffer is queued the audio thread owns lpData's bytes
// and dwBytesRecorded; it publishes them by setting WHDR_DONE in dwFlags with release ordering,
// so a reader that sees WHDR_DONE with an acquire load also sees the samples and the count.
struct WAVEHDR {
  char* lpData = nullptr;              // the buffer
  std::uint32_t dwBufferLength = 0;    // its size in bytes
  std::uint32_t dwBytesRecorded = 0;   // bytes filled so far (valid once WHDR_DONE is set)
  std::uintptr_t dwUser = 0;           // free for the caller
  std::atomic<std::uint32_t> dwFlags{0};  // WHDR_* bits
  std::uint32_t dwLoops = 0;           // unused for input
  WAVEHDR* lpNext = nullptr;           // unused
  std::uintptr_t reserved = 0;         // unused
};

// Capabilities of an input device. The layout has no padding: 48 bytes, wReserved1 at offset 46.
struct WAVEINCAPSA {
  std::uint16_t wMid = 0;
  std::uint16_t wPid = 0;
  std::uint32_t vDriverVersion = 0;
  char szPname[32] = {};   // device name, NUL-ended when shorter than 32 bytes
  std::uint32_t dwFormats = 0;
  std::uint16_t wChannels = 0;
  std::uint16_t wReserved1 = 0;
};
static_assert(sizeof(WAVEINCAPSA) == 48);
static_assert(offsetof(WAVEINCAPSA, wReserved1) == 46);

// Number of input devices (0 when there is none).
std::uint32_t waveInGetNumDevs();

// Fills at most `size` bytes of `caps` for device 0..count-1. The name is the backend's, up to 32
// bytes, NUL-ended only when shorter. MMSYSERR_BADDEVICEID for a device beyond the count,
// MMSYSERR_INVALPARAM for a null record.
MMRESULT waveInGetDevCapsA(std::uintptr_t device, WAVEINCAPSA* caps, std::uint32_t size);

// Opens input device `device` (0..count-1) for the format `format`; on success writes the new
// handle to *handle, on failure writes 0 there. With a backend that opens in the background the
// device number and the opening itself are checked later (waveInGetDeviceError). Only callback 0 / flags 0 (polling the done bit)
// is supported. Errors: MMSYSERR_INVALPARAM (null pointer, nonzero flags), MMSYSERR_BADDEVICEID,
// WAVERR_BADFORMAT (format outside the accepted one above, or a rate the device refuses), or the
// backend's code.
MMRESULT waveInOpen(HWAVEIN* handle, std::uintptr_t device, const WAVEFORMATEX* format,
                    std::uintptr_t callback, std::uintptr_t instance, std::uint32_t flags);

// Marks a header prepared. `header_size` must be sizeof(WAVEHDR); lpData must be set and
// dwBufferLength nonzero (MMSYSERR_INVALPARAM otherwise).
MMRESULT waveInPrepareHeader(HWAVEIN handle, WAVEHDR* header, std::uint32_t header_size);

// Starts recording into the queued buffer (sound is dropped while none is queued).
MMRESULT waveInStart(HWAVEIN handle);

// Queues a prepared buffer: sets dwBytesRecorded 0, clears WHDR_DONE, sets WHDR_INQUEUE. When it is
// full (dwBufferLength rounded down to whole samples) WHDR_DONE is set and WHDR_INQUEUE cleared.
// One buffer is queued at a time: WAVERR_STILLPLAYING while another is still in the queue;
// WAVERR_UNPREPARED for an unprepared header.
MMRESULT waveInAddBuffer(HWAVEIN handle, WAVEHDR* header, std::uint32_t header_size);

// Stops recording and hands back the queued buffer marked done. On return the audio thread no
// longer touches that buffer.
MMRESULT waveInReset(HWAVEIN handle);

// Stops recording; a queued buffer stays queued and is filled further after the next start.
MMRESULT waveInStop(HWAVEIN handle);

// Clears WHDR_PREPARED. WAVERR_STILLPLAYING while the header is queued.
MMRESULT waveInUnprepareHeader(HWAVEIN handle, WAVEHDR* header, std::uint32_t header_size);

// Closes the device; the handle becomes invalid for good. WAVERR_STILLPLAYING (device left open)
// while a buffer is queued.
MMRESULT waveInClose(HWAVEIN handle);

// A failure the device met after the call that asked for the work had returned: a backend that
// opens and starts in the background (the PortAudio one) answers waveInOpen and waveInStart at once
// and reports a failed open or start here, with the code those calls would have returned. 0 while
// there is none; MMSYSERR_INVALHANDLE for a handle that is not open. A failure also calls the
// done notifier, so the caller hears of it as of a finished buffer.
MMRESULT waveInGetDeviceError(HWAVEIN handle);

// Writes a text for `code` into `text` (at most size-1 bytes and a NUL). Every code has a text,
// unknown ones too. MMSYSERR_INVALPARAM for a null buffer or size 0.
MMRESULT waveInGetErrorTextA(MMRESULT code, char* text, std::uint32_t size);

// Takes back every buffer queued on any open device whose data starts inside the `size` bytes at
// `block`, marked done (the device stays open). On return no audio thread touches it. GlobalFree
// calls this before it frees a block, so a buffer whose device could not be reset or stopped is
// never written after it is freed.
void ReleaseBuffersIn(const char* block, std::size_t size);

// How many times an open, started device has lost input since the program started (the backend
// could not hand over its sound in time, so samples are missing from the buffer being recorded or
// between buffers). Windows' wave input has no such call: it lets the capture module see lost
// sound.
std::uint64_t waveInGetOverflowCount();

// Who hears that a buffer is done, so the caller need not poll WHDR_DONE.
struct WaveDoneNotifier {
  void (*notify)(void* context) = nullptr;
  void* context = nullptr;
};

// Installs `notifier` (nullptr removes it). From then on, right after WHDR_DONE is set (release) in
// any header, notifier->notify(context) is called on the thread that set it: mostly the backend's
// audio thread; the calling thread for a buffer filled at once, for a reset and for a stop. notify
// must therefore be quick and must not block (no lock the window's thread may hold). The record
// stays in use until it is replaced: on return the previous one is no longer being called and
// never will be again.
void waveInSetDoneNotifier(const WaveDoneNotifier* notifier);

// Selects the backend for all later opens and device queries; null selects the default, the
// system's backend (PortAudio, or on Windows its own wave input; created on first use). Devices
// still open are closed first.
void SetWaveInBackend(std::shared_ptr<WaveInBackend> backend);

}  // namespace quorvel::platform

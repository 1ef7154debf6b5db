// Module1: the capture state and routines. One buffer of lngBufferBytes bytes is recorded per
// StartInput/StopInput cycle from input device 0, 16-bit mono at the rate the window's rate box
// shows; the window asks BlockReady when its timer ticks and reads the block with ReadSample.
// Everything here runs on the window's thread except the block_done hook. The window is Qt and
// this is core, so the rate text, the error box and the wake-up come in through hooks. Who owns
// the buffer when, and what the audio thread touches: docs/capture.md.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/global_memory.h"
#include "platform/wave_in.h"

namespace quorvel::Module1 {

// Result of the last wave input call made by StartInput; 0 = success.
extern std::int32_t lngResult;
// Receives the error text; always exactly 200 characters (NUL-padded), keeps the last text.
extern std::string strErrorText;
// Handle of the open device (0 after a failed open).
extern platform::HWAVEIN hWaveIn;
// Recording format of the latest start. wfx.nSamplesPerSec is the rate the current buffer is
// recorded at: read it before the StopInput/StartInput that follows a block.
extern platform::WAVEFORMATEX wfx;
// Global memory handle of the capture buffer.
extern platform::HGLOBAL hBufferMem;
// Header of the capture buffer; WHDR_DONE in whdr.dwFlags (load with acquire) = block ready.
extern platform::WAVEHDR whdr;
// True from a successful open until the next StopInput.
extern bool blnCapturing;
// Capture buffer size in bytes, 2 x FFT length (128..32768); set by the window before a start.
extern std::int32_t lngBufferBytes;

struct Hooks {
  // Current text of the rate box (e.g. "48000"). Unset: an empty text (rate 0, the open fails).
  std::function<std::string()> rate_text;
  // Shows `text` in a modal box (OK only, the program's title) and returns when it is closed.
  std::function<void(const std::string& text)> error_box;
  // Called right after WHDR_DONE is set in whdr, on the thread that set it: mostly the sound
  // backend's own, so it must only hand a wake-up to the window's thread (no blocking, no lock the
  // window's thread may hold). Also called when a stop hands back an unfinished buffer.
  std::function<void()> block_done;
};

// Installs the hooks used by StartInput and the capture. On return the previous block_done is no
// longer running and is never called again.
void SetHooks(Hooks hooks);

// Opens device 0 at the rate of the rate text (rounded halves to even; a text that is not a
// usable rate makes the open fail with the format error), allocates a zero-filled buffer of
// lngBufferBytes bytes, prepares, starts and queues it. Failures of open, prepare and queue are
// shown through the error box with the layer's text. Returns false only when the open fails;
// true at once (changing nothing) while already capturing.
bool StartInput();

// Reports a failure the sound input found after StartInput had returned (a backend that opens in
// the background: its open or start failed later) with the same box and text a failed open shows,
// and stops capture as a failed open leaves it: blnCapturing false, the buffer and the handle kept
// until the next StopInput. Called by the window's tick; the layer wakes it for such a failure as
// for a finished block. Returns true when it reported one; false at once while not capturing.
bool CheckInput();

// Clears blnCapturing, then resets, stops, unprepares, frees the buffer and closes the device,
// ignoring every result. Safe after a failed open and when called twice in a row. A device whose
// close failed is reset and closed again by every later StopInput until it closes.
void StopInput();

// True while capture is on and its buffer is full: a block waits to be read with ReadSample.
// Reads WHDR_DONE with acquire ordering, so the samples the audio thread wrote are visible.
bool BlockReady();

// Rate in Hz the current block was recorded at (the rate of the latest start). A rate typed but not
// picked can make it differ from the window's scale, so read it before restarting for the next block.
std::int32_t BlockRate();

// Resizes `names` to count + 1 entries: entry 0 empty, entry i the name of device i-1 (a name that
// fills the 32-byte field without a NUL is kept whole, trailing blanks trimmed). Returns the device
// count; with no device returns 0 and leaves `names` untouched.
std::int32_t ListInputDevices(std::vector<std::string>& names);

// How often the input lost sound while capture was on, since the program started. A block
// recorded while this count did not change is contiguous sound.
std::uint64_t InputOverflows();

// value = sample `index` (0..lngBufferBytes/2-1) of the buffer / 32768.0, in -1.0..32767/32768.
// Outside the live buffer (bad index, no buffer) value = 0.0.
void ReadSample(std::int32_t index, double& value);

// Returns the module to its start state: closes a device left open, frees the buffer, clears the
// variables (strErrorText back to 200 NULs) and the hooks. For tests.
void ResetForTests();

}  // namespace quorvel::Module1

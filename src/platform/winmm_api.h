// The Windows wave input calls the Windows backend (winmm_backend.h) makes, in plain types: the
// backend's buffer handling then builds and runs anywhere against a fake, and only
// win32/winmm_api.cpp includes the system's headers. Result codes are the system's (0 is success;
// the numbers are those of wave_in.h).
//
// Threads: every call may come from the window's thread or the backend's delivery thread; an
// implementation must be safe for both at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace quorvel::platform {

class WinmmApi {
 public:
  // An open device with its completion event and its buffer headers, as the binding keeps them.
  using Device = std::uintptr_t;

  virtual ~WinmmApi() = default;

  // waveInGetNumDevs.
  virtual std::uint32_t NumDevs() = 0;
  // waveInGetDevCapsA: the device's name (szPname, at most 31 bytes).
  virtual std::uint32_t DeviceName(std::uint32_t device, std::string& name) = 0;
  // waveInOpen of device `device` for 16-bit mono PCM at `rate` samples per second, with
  // `buffers` buffer headers and a completion event that Wait waits for.
  virtual std::uint32_t Open(std::uint32_t device, std::uint32_t rate, std::size_t buffers,
                             Device* device_out) = 0;
  // waveInClose; the device is gone afterwards, also when the call fails.
  virtual std::uint32_t Close(Device device) = 0;
  virtual std::uint32_t Start(Device device) = 0;  // waveInStart
  virtual std::uint32_t Stop(Device device) = 0;   // waveInStop
  virtual std::uint32_t Reset(Device device) = 0;  // waveInReset: every queued buffer comes back
  // waveInPrepareHeader of buffer `index` (0..buffers-1) over `count` samples at `samples`.
  virtual std::uint32_t Prepare(Device device, std::size_t index, std::int16_t* samples,
                                std::uint32_t count) = 0;
  virtual std::uint32_t Unprepare(Device device, std::size_t index) = 0;  // waveInUnprepareHeader
  virtual std::uint32_t Add(Device device, std::size_t index) = 0;        // waveInAddBuffer
  // Samples recorded into buffer `index` when the system has marked it done (WHDR_DONE) since it
  // was last added; nullopt while it is still queued.
  virtual std::optional<std::uint32_t> Done(Device device, std::size_t index) = 0;
  // Waits up to `millis` milliseconds for the device's event: a buffer completed, or Wake.
  virtual void Wait(Device device, std::uint32_t millis) = 0;
  // Sets the device's event, so a Wait returns at once.
  virtual void Wake(Device device) = 0;
};

// The binding to the system's winmm (Windows builds only).
std::shared_ptr<WinmmApi> CreateWinmmApi();

}  // namespace quorvel::platform

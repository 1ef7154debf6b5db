// The test backend: a configurable list of devices and a deterministic signal, delivered either
// instantly (a queued buffer is filled on the calling thread as soon as it is queued on a started
// device), paced in real time on a thread of its own, or by hand (Feed). Any wave input call can
// be made to fail with a chosen code; every call and every open is recorded.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wave_backend.h"

namespace quorvel::platform {

class ScriptedBackend final : public WaveInBackend {
 public:
  enum class Fill {
    kInstant,  // fill a queued buffer at once, on the thread that queues/starts it
    kPaced,    // deliver sound in real time (1 ms chunks) on a thread per started stream
    kManual,   // deliver only what Feed() is asked for
  };
  // Sample `sample_index` (counted from the stream's open) of the signal at `rate` samples/s.
  using Signal = std::function<std::int16_t(std::uint64_t sample_index, std::uint32_t rate)>;

  struct OpenRecord {
    std::uint32_t device;
    std::uint32_t rate;  // samples per second
  };

  // `device_names`: raw name bytes of devices 0..n-1 (any length; the layer keeps 32 bytes).
  explicit ScriptedBackend(std::vector<std::string> device_names = {"Scripted input"},
                           Fill fill = Fill::kInstant);
  ~ScriptedBackend() override;

  void SetDevices(std::vector<std::string> device_names);
  void SetFill(Fill fill);  // applies to streams opened afterwards
  // The signal; the default is silence. SetSamples plays the vector cyclically.
  void SetSignal(Signal signal);
  void SetSamples(std::vector<std::int16_t> samples);
  // Rates (samples/s) the devices accept; the default accepts every rate the layer lets through.
  void SetRateAccepted(std::function<bool(std::uint32_t rate)> accepts);
  // Makes every later call named `call` ("waveInOpen", "waveInPrepareHeader", "waveInStart",
  // "waveInAddBuffer", "waveInReset", "waveInStop", "waveInUnprepareHeader", "waveInClose",
  // "waveInGetDevCapsA", "waveInGetNumDevs", "waveInGetErrorTextA", ...) fail with `code`
  // without effect; code 0 removes the failure.
  void FailCall(std::string call, MMRESULT code);

  // Manual fill: produces `count` samples now, on the calling thread, for every open stream; a
  // stream that is not started or has no buffer queued drops them. Returns the samples taken.
  std::size_t Feed(std::size_t count);
  // Manual fill: `count` samples of the signal go by on every open stream without being
  // delivered, as an input overflow loses them,
  // and reports the overflow to every started stream. Returns `count` when a stream is open, else 0.
  std::size_t Skip(std::size_t count);
  // Reports lost input now, on the calling thread, to every started stream (as a real device
  // does when its buffers overflow).
  void ReportOverflow();
  // Reports `code` now, on the calling thread, to every open stream as a failure found after its
  // open had returned, as a backend that opens in the background does (WaveSink::Failed).
  void FailInBackground(MMRESULT code);

  std::vector<std::string> Calls() const;  // names of the wave input calls made, in order
  void ClearCalls();
  std::vector<OpenRecord> Opens() const;   // every successful open, in order
  std::size_t OpenStreams() const;         // streams open now
  std::uint64_t OpenCount() const;         // successful opens so far, recorded or not
  // Whether Calls() and Opens() keep growing (on by default); off for runs of many blocks, whose
  // memory must stay flat.
  void SetRecording(bool on);

  // WaveInBackend
  std::uint32_t DeviceCount() override;
  std::string DeviceName(std::uint32_t device) override;
  MMRESULT Open(std::uint32_t device, std::uint32_t rate, WaveSink* sink,
                std::unique_ptr<WaveStream>& stream) override;
  MMRESULT BeforeCall(std::string_view call) override;

  struct State;  // shared with the streams

 private:
  std::shared_ptr<State> state_;
};

}  // namespace quorvel::platform

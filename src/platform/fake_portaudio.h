// A stand-in for the PortAudio library (portaudio_api.h) for the PortAudio backend's tests; in
// quorvel_test_support only, never in an installed program. It has a device list, streams whose
// callback runs on an audio thread of their own at about real time, and the faults a sound server
// brings: any call made to hang until released or to fail with a chosen error, and streams that
// end by themselves (their finished callback called from their audio thread, as PortAudio does
// when a server goes away). Releasing a hang and clearing a failure bring it back to normal.
//
// Every call is logged ("Initialize", "OpenStream 0 48000", "StartStream s1@48000", ...; streams
// are named s1, s2, ... in the order they were opened, with their rate). What the real library
// would refuse or suffer from is noted in Misuses(): two calls at once (a call that hung is exempt:
// the backend moves on without it by design), a call before Initialize or after Terminate,
// Initialize twice, Terminate with streams open, a call on a stream that is not open, a start of a
// started stream or of one that ended by itself (the real start then never returns). Stats() counts
// what it handed out, so a test sees that every stream was closed and every audio thread ended.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/portaudio_api.h"

namespace quorvel::platform {

class FakePortAudio final : public PortAudioApi {
 public:
  enum class Call {
    kInitialize,
    kTerminate,
    kGetDeviceCount,
    kGetDefaultInputDevice,
    kGetDeviceInfo,
    kOpenStream,
    kSetStreamFinishedCallback,
    kStartStream,
    kIsStreamActive,
    kGetStreamTime,
    kAbortStream,
    kCloseStream,
  };

  struct Device {
    std::string name;
    int input_channels = 1;  // 0: an output-only device
  };

  struct Counts {
    int initialized = 0;          // Initialize calls that succeeded
    int terminated = 0;           // Terminate calls that ended an initialisation
    int opened = 0;               // streams opened
    int closed = 0;               // streams closed (CloseStream, or Terminate)
    int open = 0;                 // streams open now
    int running = 0;              // audio threads running now
    int ended = 0;                // streams that ended by themselves (EndStreams)
    int finished = 0;             // finished callbacks made
    int inside = 0;               // calls inside the fake now, hanging ones included
    int hanging = 0;              // calls held by a hang now
    std::uint64_t callbacks = 0;  // stream callbacks made
  };

  // Sample `index` (counted from the stream's start) of every stream's sound: a ramp that steps
  // by 1 and wraps from 14999 to -15000, so a run of samples shows a gap or a repeat.
  static std::int16_t Sample(std::uint64_t index);

  explicit FakePortAudio(std::vector<Device> devices = {{"Fake input", 1}},
                         PaDeviceIndex default_input = 0);
  // Releases every hang and ends every audio thread (without their finished callbacks).
  ~FakePortAudio() override;
  FakePortAudio(const FakePortAudio&) = delete;
  FakePortAudio& operator=(const FakePortAudio&) = delete;

  // The devices and the default input (paNoDevice: none) that the next Initialize finds.
  void SetDevices(std::vector<Device> devices, PaDeviceIndex default_input);
  // The next `times` calls of `call` (-1: every one until cleared) fail with `code`, and do
  // nothing else: GetDeviceCount returns the code, GetDefaultInputDevice paNoDevice and
  // GetDeviceInfo nullptr. paNoError clears the failure.
  void Fail(Call call, PaError code, int times = -1);
  // The next `times` calls of `call` (-1: every one until released) wait inside until
  // Release(call), then go on as usual.
  void Hang(Call call, int times = -1);
  // Lets every held call of `call` go on, and holds no later one.
  void Release(Call call);
  // Every running stream ends by itself, as when its server dies: its audio thread stops and calls
  // the finished callback; IsStreamActive gives 0 from now on.
  void EndStreams();
  // Every running stream's callbacks stop (true) or go on (false) while the stream stays active,
  // as when its server is frozen, or when its audio thread is stuck inside the sound library.
  void StallStreams(bool stalled);
  // The next callback of every running stream reports lost input (paInputOverflow).
  void ReportOverflow();

  Counts Stats() const;
  // Waits until `holds` is true of the counts, at most `limit`; false when it never was.
  bool Await(const std::function<bool(const Counts&)>& holds,
             std::chrono::milliseconds limit) const;
  std::vector<std::string> Calls() const;
  int CallCount(Call call) const;
  std::vector<std::string> Misuses() const;

  // PortAudioApi
  PaError Initialize() override;
  PaError Terminate() override;
  PaDeviceIndex GetDeviceCount() override;
  PaDeviceIndex GetDefaultInputDevice() override;
  const PaDeviceInfo* GetDeviceInfo(PaDeviceIndex device) override;
  PaError OpenStream(PaStream** stream, const PaStreamParameters* input, double rate,
                     unsigned long frames_per_buffer, PaStreamFlags flags,
                     PaStreamCallback* callback, void* user) override;
  PaError SetStreamFinishedCallback(PaStream* stream, PaStreamFinishedCallback* finished) override;
  PaError StartStream(PaStream* stream) override;
  PaError IsStreamActive(PaStream* stream) override;
  PaTime GetStreamTime(PaStream* stream) override;
  PaError AbortStream(PaStream* stream) override;
  PaError CloseStream(PaStream* stream) override;

 private:
  struct Stream;
  class Scope;
  using Lock = std::unique_lock<std::mutex>;

  template <class Body>
  PaError StreamCall(Call call, const char* name, PaStream* stream, Body body);
  Stream* Find(PaStream* stream, const char* call);
  void StopAudio(Lock& lock, Stream& s);
  void AudioThread(Stream* s);
  void Misuse(std::string what);
  bool Uninitialised(const char* call);  // notes the misuse

  struct Failure {
    PaError code = paNoError;
    int times = 0;  // -1: until cleared
  };
  struct Hold {
    int times = 0;               // calls still to hold; -1: every one
    std::uint64_t releases = 0;  // Release calls so far: a held call waits for the next one
  };

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;  // every change of the state below
  bool stalled_ = false;                     // StallStreams
  std::vector<Device> devices_;
  PaDeviceIndex default_input_ = 0;
  std::vector<std::string> names_;  // the names and records as the last Initialize read them
  std::vector<PaDeviceInfo> infos_;
  PaDeviceIndex listed_default_ = paNoDevice;
  bool initialized_ = false;
  std::map<Call, Failure> failures_;
  std::map<Call, Hold> holds_;
  std::map<PaStream*, std::unique_ptr<Stream>> streams_;
  int next_stream_ = 1;
  int working_ = 0;  // calls doing their work now (not held by a hang)
  bool dying_ = false;
  Counts counts_;
  std::map<Call, int> call_counts_;
  std::vector<std::string> calls_;
  std::vector<std::string> misuses_;
};

}  // namespace quorvel::platform

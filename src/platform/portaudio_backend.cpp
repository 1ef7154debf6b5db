#include "platform/portaudio_backend.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <portaudio.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorvel::platform {
namespace {

using Clock = std::chrono::steady_clock;

// One PortAudio input stream. The callback reaches the layer's sink through `sink`, which the
// window side detaches (waiting for a running callback to end) on stop and close.
struct Capture {
  PaStream* stream = nullptr;
  PaDeviceIndex device = paNoDevice;
  double rate = 0;
  bool started = false;  // Pa_StartStream done
  CallbackSlot<WaveSink> sink;
  std::atomic<std::uint64_t>* overflows = nullptr;

  static int Callback(const void* input, void* /*output*/, unsigned long frames,
                      const PaStreamCallbackTimeInfo* /*time*/, PaStreamCallbackFlags status,
                      void* user) {
    auto* self = static_cast<Capture*>(user);
    const bool overflow = (status & paInputOverflow) != 0;
    if (overflow) self->overflows->fetch_add(1, std::memory_order_relaxed);
    CallbackSlot<WaveSink>::Use use(self->sink);
    if (WaveSink* s = use.get()) {
      if (overflow) s->InputOverflow();
      if (input != nullptr) s->Deliver(static_cast<const std::int16_t*>(input), frames);
    }
    return paContinue;
  }
};

// Probing the sound system makes ALSA and JACK report every card, plug-in and server they do not
// find; on a terminal that is dozens of lines of noise before the window appears. Their messages
// are shown only with QUORVEL_DEBUG_AUDIO set. Real failures still reach the user as the error
// codes of the wave input calls.
bool DebugAudio() {
  const char* v = std::getenv("QUORVEL_DEBUG_AUDIO");
  return v != nullptr && *v != '\0' && std::string(v) != "0";
}

void AlsaMessage(const char* file, int line, const char* function, int err, const char* fmt, ...) {
  if (!DebugAudio()) return;
  std::fprintf(stderr, "ALSA %s:%d (%s) ", file, line, function);
  va_list args;
  va_start(args, fmt);
  std::vfprintf(stderr, fmt, args);
  va_end(args);
  if (err != 0) std::fprintf(stderr, ": %s", snd_strerror(err));
  std::fputc('\n', stderr);
}

void JackMessage(const char* message) {
  if (DebugAudio()) std::fprintf(stderr, "JACK %s\n", message);
}

// Before PortAudio starts: route the messages, and never let the JACK probe start a server.
void QuietSoundSystem() {
  snd_lib_error_set_handler(&AlsaMessage);
  jack_set_error_function(&JackMessage);
  jack_set_info_function(&JackMessage);
  setenv("JACK_NO_START_SERVER", "1", 0);
  setenv("JACK_NO_AUDIO_RESERVATION", "1", 0);
}

MMRESULT FromPaError(PaError e) {
  switch (e) {
    case paNoError: return MMSYSERR_NOERROR;
    case paInvalidSampleRate:
    case paSampleFormatNotSupported:
    case paInvalidChannelCount: return WAVERR_BADFORMAT;
    case paDeviceUnavailable: return MMSYSERR_ALLOCATED;
    case paInsufficientMemory: return MMSYSERR_NOMEM;
    case paInvalidDevice: return MMSYSERR_BADDEVICEID;
    case paNotInitialized: return MMSYSERR_NODRIVER;
    default: return MMSYSERR_ERROR;
  }
}

class PortAudioBackend;

// What the layer holds for an open device. Closing parks the PortAudio stream in the backend.
class PortAudioStream final : public WaveStream {
 public:
  PortAudioStream(std::shared_ptr<PortAudioBackend> backend, std::unique_ptr<Capture> capture,
                  WaveSink* sink)
      : backend_(std::move(backend)), capture_(std::move(capture)), sink_(sink) {}
  ~PortAudioStream() override;
  MMRESULT Start() override;
  MMRESULT Stop() override {
    capture_->sink.Take();
    return MMSYSERR_NOERROR;
  }

 private:
  std::shared_ptr<PortAudioBackend> backend_;
  std::unique_ptr<Capture> capture_;
  WaveSink* sink_;
};

class PortAudioBackend final : public WaveInBackend,
                               public std::enable_shared_from_this<PortAudioBackend> {
 public:
  PortAudioBackend() : reaper_([this] { Reap(); }) {}

  ~PortAudioBackend() override {
    {
      std::lock_guard lock(mutex_);
      quitting_ = true;
    }
    cv_.notify_all();
    reaper_.join();
    std::lock_guard lock(mutex_);
    if (parked_) CloseLocked(std::move(parked_));
    if (initialized_) Pa_Terminate();
  }

  std::uint32_t DeviceCount() override {
    std::lock_guard lock(mutex_);
    InitLocked();
    return static_cast<std::uint32_t>(inputs_.size());
  }

  std::string DeviceName(std::uint32_t device) override {
    std::lock_guard lock(mutex_);
    InitLocked();
    return device < names_.size() ? names_[device] : std::string();
  }

  MMRESULT Open(std::uint32_t device, std::uint32_t rate, WaveSink* sink,
                std::unique_ptr<WaveStream>& stream) override {
    std::unique_ptr<Capture> capture;
    {
      std::lock_guard lock(mutex_);
      InitLocked();
      if (inputs_.empty()) return MMSYSERR_NODRIVER;
      if (device >= inputs_.size()) return MMSYSERR_BADDEVICEID;
      const PaDeviceIndex index = inputs_[device];
      if (parked_ && parked_->device == index && parked_->rate == rate) {
        capture = std::move(parked_);
        stats_.streams_reused++;
      } else {
        if (parked_) CloseLocked(std::move(parked_));
        capture = std::make_unique<Capture>();
        capture->device = index;
        capture->rate = rate;
        capture->overflows = &overflows_;
        const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
        PaStreamParameters params{};
        params.device = index;
        params.channelCount = 1;
        params.sampleFormat = paInt16;
        params.suggestedLatency = info ? info->defaultLowInputLatency : 0.02;
        PaError e = Pa_OpenStream(&capture->stream, &params, nullptr, rate,
                                  paFramesPerBufferUnspecified, paClipOff, &Capture::Callback,
                                  capture.get());
        if (e != paNoError) return FromPaError(e);
        stats_.streams_opened++;
      }
    }
    stream = std::make_unique<PortAudioStream>(shared_from_this(), std::move(capture), sink);
    return MMSYSERR_NOERROR;
  }

  // Starts the PortAudio stream if it is not running (a reused stream usually is).
  MMRESULT StartCapture(Capture& c) {
    std::lock_guard lock(mutex_);
    if (c.started && Pa_IsStreamActive(c.stream) == 1) return MMSYSERR_NOERROR;
    if (c.started) Pa_AbortStream(c.stream);  // stopped by itself (device error): restart it
    c.started = false;
    PaError e = Pa_StartStream(c.stream);
    if (e != paNoError) return FromPaError(e);
    c.started = true;
    return MMSYSERR_NOERROR;
  }

  // Keeps a closed stream running without a sink for a prompt reopen; the reaper closes it.
  void Park(std::unique_ptr<Capture> c) {
    std::lock_guard lock(mutex_);
    if (parked_) CloseLocked(std::move(parked_));
    parked_ = std::move(c);
    parked_since_ = Clock::now();
    cv_.notify_all();
  }

  PortAudioStats Stats() const {
    std::lock_guard lock(mutex_);
    PortAudioStats s = stats_;
    s.input_overflows = overflows_.load(std::memory_order_relaxed);
    return s;
  }

 private:
  void InitLocked() {
    if (initialized_ || init_failed_) return;
    QuietSoundSystem();
    if (Pa_Initialize() != paNoError) {
      init_failed_ = true;
      return;
    }
    initialized_ = true;
    const PaDeviceIndex default_input = Pa_GetDefaultInputDevice();
    auto add = [this](PaDeviceIndex i) {
      const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
      if (info == nullptr || info->maxInputChannels < 1) return;
      inputs_.push_back(i);
      std::string name = info->name ? info->name : "";
      if (name.size() > 31) name.resize(31);  // the name field holds 31 bytes and a NUL
      names_.push_back(std::move(name));
    };
    if (default_input != paNoDevice) add(default_input);
    for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i)
      if (i != default_input) add(i);
  }

  void CloseLocked(std::unique_ptr<Capture> c) {
    c->sink.Take();
    if (c->started) Pa_AbortStream(c->stream);
    Pa_CloseStream(c->stream);
    stats_.streams_closed++;
  }

  // Closes a parked stream once it has been idle for kParkMillis.
  void Reap() {
    std::unique_lock lock(mutex_);
    while (!quitting_) {
      if (!parked_) {
        cv_.wait(lock);
        continue;
      }
      const auto deadline = parked_since_ + std::chrono::milliseconds(kParkMillis);
      if (Clock::now() >= deadline) {
        CloseLocked(std::move(parked_));
        continue;
      }
      cv_.wait_until(lock, deadline);
    }
  }

  mutable std::mutex mutex_;  // guards everything below and every PortAudio call but the callback
  bool initialized_ = false;
  bool init_failed_ = false;
  std::vector<PaDeviceIndex> inputs_;  // our device number -> PortAudio's
  std::vector<std::string> names_;
  std::unique_ptr<Capture> parked_;
  Clock::time_point parked_since_;
  PortAudioStats stats_;
  std::atomic<std::uint64_t> overflows_{0};
  std::condition_variable cv_;
  bool quitting_ = false;
  std::thread reaper_;  // declared last: starts after everything it uses exists
};

PortAudioStream::~PortAudioStream() {
  capture_->sink.Take();
  backend_->Park(std::move(capture_));
}

MMRESULT PortAudioStream::Start() {
  if (MMRESULT r = backend_->StartCapture(*capture_)) return r;
  capture_->sink.Publish(sink_);
  return MMSYSERR_NOERROR;
}

}  // namespace

std::shared_ptr<WaveInBackend> CreatePortAudioBackend() {
  return std::make_shared<PortAudioBackend>();
}

std::shared_ptr<WaveInBackend> CreateSystemBackend() { return CreatePortAudioBackend(); }

PortAudioStats GetPortAudioStats(const WaveInBackend& backend) {
  if (const auto* pa = dynamic_cast<const PortAudioBackend*>(&backend)) return pa->Stats();
  return {};
}

}  // namespace quorvel::platform

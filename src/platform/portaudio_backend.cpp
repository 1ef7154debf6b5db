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
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/pa_thread.h"

// PortAudio's own messages (linked statically for this; no installed header declares it).
extern "C" void PaUtil_SetDebugPrintFunction(void (*print)(const char* message));

namespace quorvel::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Where the recorded sound went, counted on the audio threads (see PortAudioStats).
struct BlockTiming {
  std::atomic<std::uint64_t> samples_recorded{0};
  std::atomic<std::uint64_t> samples_between{0};
  std::atomic<std::int64_t> input_delay_ns{0};
  std::atomic<std::uint64_t> callback_frames{0};
};

// One PortAudio input stream. The callback reaches the layer's sink through `sink`, which the
// window side detaches (waiting for a running callback to end) on stop and close.
struct Capture {
  PaStream* stream = nullptr;
  PaDeviceIndex device = paNoDevice;
  double rate = 0;
  bool started = false;  // Pa_StartStream done
  bool stuck = false;    // Pa_StartStream never returned: never touched again
  CallbackSlot<WaveSink> sink;
  std::atomic<std::uint64_t>* overflows = nullptr;
  BlockTiming* timing = nullptr;  // the backend's, shared by its streams

  // Audio thread only: the stream's sample count so far, whether a buffer was still filling after
  // the last callback, and where the last finished buffer ended (stream sample index).
  std::uint64_t frames_seen = 0;
  bool filling = false;
  bool any_finished = false;
  std::uint64_t finished_end = 0;

  static int Callback(const void* input, void* /*output*/, unsigned long frames,
                      const PaStreamCallbackTimeInfo* time, PaStreamCallbackFlags status,
                      void* user) {
    auto* self = static_cast<Capture*>(user);
    const bool overflow = (status & paInputOverflow) != 0;
    if (overflow) self->overflows->fetch_add(1, std::memory_order_relaxed);
    const std::uint64_t first = self->frames_seen;
    self->frames_seen += frames;
    self->timing->callback_frames.store(frames, std::memory_order_relaxed);
    if (time != nullptr && time->currentTime > time->inputBufferAdcTime) {
      self->timing->input_delay_ns.store(
          static_cast<std::int64_t>((time->currentTime - time->inputBufferAdcTime) * 1e9),
          std::memory_order_relaxed);
    }
    CallbackSlot<WaveSink>::Use use(self->sink);
    WaveSink* s = use.get();
    if (s == nullptr) {
      self->filling = false;
      return paContinue;
    }
    if (overflow) s->InputOverflow();
    if (input == nullptr) return paContinue;
    const std::size_t taken = s->Deliver(static_cast<const std::int16_t*>(input), frames);
    if (taken == 0) return paContinue;
    BlockTiming& t = *self->timing;
    t.samples_recorded.fetch_add(taken, std::memory_order_relaxed);
    // A buffer's first samples: the sound since the last finished buffer went nowhere.
    if (!self->filling && self->any_finished)
      t.samples_between.fetch_add(first - self->finished_end, std::memory_order_relaxed);
    self->filling = s->WantsSamples();
    if (!self->filling) {
      self->any_finished = true;
      self->finished_end = first + taken;
    }
    return paContinue;
  }
};

// Probing the sound system makes ALSA and JACK report every card, plug-in and server they do not
// find; on a terminal that is dozens of lines of noise before the window appears. A dying server
// makes PortAudio report each ALSA call that failed. These messages are shown only with
// QUORVEL_DEBUG_AUDIO set. Real failures still reach the user as the error codes of the wave input
// calls.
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

// PortAudio's lines end in their own newline.
void PortAudioMessage(const char* message) {
  if (DebugAudio()) std::fprintf(stderr, "PortAudio %s", message);
}

// Before PortAudio starts: route the messages, and never let the JACK probe start a server.
void QuietSoundSystem() {
  PaUtil_SetDebugPrintFunction(&PortAudioMessage);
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

// Streams whose start never returned. Their callback may still run one day, so they are never
// closed or freed.
void KeepForever(std::shared_ptr<Capture> c) {
  static auto* stuck = new std::vector<std::shared_ptr<Capture>>;
  stuck->push_back(std::move(c));
}

class PortAudioBackend;

// What the layer holds for an open device. Closing parks the PortAudio stream in the backend.
class PortAudioStream final : public WaveStream {
 public:
  PortAudioStream(std::shared_ptr<PortAudioBackend> backend, std::shared_ptr<Capture> capture,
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
  std::shared_ptr<Capture> capture_;
  WaveSink* sink_;
};

// The device list as PortAudio gives it when it starts.
struct DeviceList {
  bool initialized = false;
  std::vector<PaDeviceIndex> inputs;  // our device number -> PortAudio's
  std::vector<std::string> names;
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
    // Terminating would close a stream whose start is still stuck inside PortAudio.
    if (initialized_ && !wedged_) CallLocked([] { Pa_Terminate(); });
  }

  std::uint32_t DeviceCount() override {
    std::lock_guard lock(mutex_);
    RefreshLocked();
    return static_cast<std::uint32_t>(inputs_.size());
  }

  std::string DeviceName(std::uint32_t device) override {
    std::lock_guard lock(mutex_);
    RefreshLocked();
    return device < names_.size() ? names_[device] : std::string();
  }

  MMRESULT Open(std::uint32_t device, std::uint32_t rate, WaveSink* sink,
                std::unique_ptr<WaveStream>& stream) override {
    std::shared_ptr<Capture> capture;
    {
      std::lock_guard lock(mutex_);
      // A parked stream that stopped by itself lost its device or its server: close it.
      if (parked_ && parked_->started && !RunningLocked(*parked_)) {
        stats_.dead_streams++;
        CloseLocked(std::move(parked_));
        stale_ = true;
      }
      RefreshLocked();
      if (inputs_.empty()) return MMSYSERR_NODRIVER;
      if (device >= inputs_.size()) return MMSYSERR_BADDEVICEID;
      if (parked_ && parked_->device == inputs_[device] && parked_->rate == rate) {
        capture = std::move(parked_);
        stats_.streams_reused++;
      } else {
        if (parked_) CloseLocked(std::move(parked_));
        MMRESULT r = OpenLocked(inputs_[device], rate, capture);
        if (r != MMSYSERR_NOERROR && r != WAVERR_BADFORMAT && open_streams_ == 0) {
          // The list may be out of date (the server went away or came back, the microphone was
          // unplugged): ask the system afresh once.
          stale_ = true;
          RefreshLocked();
          if (inputs_.empty()) return MMSYSERR_NODRIVER;
          if (device >= inputs_.size()) return MMSYSERR_BADDEVICEID;
          r = OpenLocked(inputs_[device], rate, capture);
        }
        if (r != MMSYSERR_NOERROR) return r;
      }
      open_streams_++;
    }
    stream = std::make_unique<PortAudioStream>(shared_from_this(), std::move(capture), sink);
    return MMSYSERR_NOERROR;
  }

  // Starts the PortAudio stream if it is not running (a reused stream usually is).
  MMRESULT StartCapture(const std::shared_ptr<Capture>& c) {
    std::lock_guard lock(mutex_);
    if (c->stuck) return MMSYSERR_NODRIVER;
    if (c->started) {
      if (RunningLocked(*c)) return MMSYSERR_NOERROR;
      // Stopped by itself since it was handed out: its device or server is gone, and starting it
      // again would never return.
      stats_.dead_streams++;
      stale_ = true;
      return MMSYSERR_NODRIVER;
    }
    auto result = std::make_shared<PaError>(paNoError);
    if (!CallLocked([c, result] { *result = Pa_StartStream(c->stream); })) {
      // A stream opened just before its server died never returns from its start (its callback
      // thread ends holding the lock the start waits for). Leave it there for good; PortAudio is
      // never terminated under it, and the other calls go on on a new thread.
      c->stuck = true;
      KeepForever(c);
      wedged_ = true;
      pa_.Abandon();
      return MMSYSERR_NODRIVER;
    }
    if (*result != paNoError) return FromPaError(*result);
    c->started = true;
    return MMSYSERR_NOERROR;
  }

  // Keeps a closed stream running without a sink for a prompt reopen; the reaper closes it.
  void Park(std::shared_ptr<Capture> c) {
    std::lock_guard lock(mutex_);
    open_streams_--;
    if (c->stuck) return;
    if (parked_) CloseLocked(std::move(parked_));
    parked_ = std::move(c);
    parked_since_ = Clock::now();
    cv_.notify_all();
  }

  PortAudioStats Stats() const {
    std::lock_guard lock(mutex_);
    PortAudioStats s = stats_;
    s.input_overflows = overflows_.load(std::memory_order_relaxed);
    s.samples_recorded = timing_.samples_recorded.load(std::memory_order_relaxed);
    s.samples_between_buffers = timing_.samples_between.load(std::memory_order_relaxed);
    s.input_delay_ns = timing_.input_delay_ns.load(std::memory_order_relaxed);
    s.callback_frames = timing_.callback_frames.load(std::memory_order_relaxed);
    return s;
  }

 private:
  // Runs one PortAudio call on its thread; false when it overran the bound.
  bool CallLocked(std::function<void()> call,
                  std::chrono::milliseconds limit = std::chrono::milliseconds(kCallLimitMillis)) {
    if (pa_.Run(std::move(call), limit)) return true;
    stats_.calls_given_up++;
    return false;
  }

  bool RunningLocked(const Capture& c) {
    auto active = std::make_shared<PaError>(0);
    PaStream* stream = c.stream;
    if (!CallLocked([stream, active] { *active = Pa_IsStreamActive(stream); })) return false;
    return *active == 1;
  }

  MMRESULT OpenLocked(PaDeviceIndex index, std::uint32_t rate, std::shared_ptr<Capture>& out) {
    auto capture = std::make_shared<Capture>();
    capture->device = index;
    capture->rate = rate;
    capture->overflows = &overflows_;
    capture->timing = &timing_;
    auto result = std::make_shared<PaError>(paNoError);
    // A stream that opens after its caller gave up is left open and unused (never started).
    if (!CallLocked([capture, result] {
          const PaDeviceInfo* info = Pa_GetDeviceInfo(capture->device);
          PaStreamParameters params{};
          params.device = capture->device;
          params.channelCount = 1;
          params.sampleFormat = paInt16;
          params.suggestedLatency = info ? info->defaultLowInputLatency : 0.02;
          *result = Pa_OpenStream(&capture->stream, &params, nullptr, capture->rate,
                                  paFramesPerBufferUnspecified, paClipOff, &Capture::Callback,
                                  capture.get());
        }))
      return MMSYSERR_ERROR;
    if (*result != paNoError) return FromPaError(*result);
    stats_.streams_opened++;
    out = std::move(capture);
    return MMSYSERR_NOERROR;
  }

  // Starts PortAudio, or starts it again when its list may be out of date. Terminating closes
  // every stream, so never while the layer holds one; a parked one is closed first.
  void RefreshLocked() {
    if (initialized_ && !stale_) return;
    if (open_streams_ > 0 || wedged_) return;
    if (parked_) CloseLocked(std::move(parked_));
    if (initialized_) {
      initialized_ = false;
      if (!CallLocked([] { Pa_Terminate(); })) return;
    }
    inputs_.clear();
    names_.clear();
    auto list = std::make_shared<DeviceList>();
    // Reading the list probes every card and server: on a loaded machine that takes longer than
    // a stream call.
    if (!CallLocked([list] { *list = ReadDevices(); }, std::chrono::milliseconds(kListLimitMillis)))
      return;
    initialized_ = list->initialized;
    if (initialized_) stats_.initializations++;
    inputs_ = std::move(list->inputs);
    names_ = std::move(list->names);
    stale_ = inputs_.empty();
  }

  // On the PortAudio thread: Pa_Initialize and the input devices, the default one first.
  static DeviceList ReadDevices() {
    DeviceList list;
    if (Pa_Initialize() != paNoError) return list;
    list.initialized = true;
    const PaDeviceIndex default_input = Pa_GetDefaultInputDevice();
    auto add = [&list](PaDeviceIndex i) {
      const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
      if (info == nullptr || info->maxInputChannels < 1) return;
      list.inputs.push_back(i);
      std::string name = info->name ? info->name : "";
      if (name.size() > 31) name.resize(31);  // the name field holds 31 bytes and a NUL
      list.names.push_back(std::move(name));
    };
    if (default_input != paNoDevice) add(default_input);
    for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i)
      if (i != default_input) add(i);
    return list;
  }

  // Closes a stream without waiting: the next call waits for it in turn.
  void CloseLocked(std::shared_ptr<Capture> c) {
    c->sink.Take();
    pa_.Post([c = std::move(c)] {
      if (c->started) Pa_AbortStream(c->stream);
      Pa_CloseStream(c->stream);
    });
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

  // Probing the sound system's messages are routed before the first start, on the creating thread
  // (setenv is not safe beside other threads' getenv).
  const bool quiet_ = (QuietSoundSystem(), true);
  PaThread pa_;               // every PortAudio call but the callback; outlives the reaper
  mutable std::mutex mutex_;  // guards everything below
  bool initialized_ = false;
  bool stale_ = true;    // the list must be read (again) before it is used
  bool wedged_ = false;  // a start is stuck inside PortAudio: never terminate it
  int open_streams_ = 0;  // streams the layer holds (the parked one not counted)
  std::vector<PaDeviceIndex> inputs_;  // our device number -> PortAudio's
  std::vector<std::string> names_;
  std::shared_ptr<Capture> parked_;
  Clock::time_point parked_since_;
  PortAudioStats stats_;
  std::atomic<std::uint64_t> overflows_{0};
  BlockTiming timing_;
  std::condition_variable cv_;
  bool quitting_ = false;
  std::thread reaper_;  // declared last: starts after everything it uses exists
};

PortAudioStream::~PortAudioStream() {
  capture_->sink.Take();
  backend_->Park(std::move(capture_));
}

MMRESULT PortAudioStream::Start() {
  if (MMRESULT r = backend_->StartCapture(capture_)) return r;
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

#include "platform/portaudio_backend.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/pa_thread.h"
#include "platform/portaudio_api.h"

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

// What the backend shares with its streams, whose callbacks may outlive it (a stream left behind,
// a close still queued at the end): the counters, and the lock and wake-up of the coordinator,
// which a stream that ends by itself uses to tell it.
struct Shared {
  std::atomic<std::uint64_t> overflows{0};
  BlockTiming timing;
  std::mutex mutex;
  std::condition_variable cv;
};

// One PortAudio input stream. The callback reaches the layer's sink through `sink`, which the
// window side detaches (waiting for a running callback to end) on stop and close.
struct Capture {
  PaStream* stream = nullptr;
  PaDeviceIndex device = paNoDevice;
  double rate = 0;
  bool started = false;  // Pa_StartStream done (written by the coordinator under its lock)
  bool stuck = false;    // Pa_StartStream never returned: never touched again
  CallbackSlot<WaveSink> sink;
  std::shared_ptr<Shared> shared;
  // The callback thread ended (PortAudio stops a stream by itself when its server goes away).
  std::atomic<bool> ended{false};
  // When the callback last ran (steady clock, ns), set by the start too; and when the coordinator
  // last asked a silent stream for its time (coordinator only).
  std::atomic<std::int64_t> last_callback_ns{0};
  Clock::time_point last_probe{};

  static std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
  }
  Clock::duration SinceCallback() const {
    return Clock::now().time_since_epoch() -
           std::chrono::nanoseconds(last_callback_ns.load(std::memory_order_relaxed));
  }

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
    self->last_callback_ns.store(NowNs(), std::memory_order_relaxed);
    const bool overflow = (status & paInputOverflow) != 0;
    BlockTiming& t = self->shared->timing;
    if (overflow) self->shared->overflows.fetch_add(1, std::memory_order_relaxed);
    const std::uint64_t first = self->frames_seen;
    self->frames_seen += frames;
    t.callback_frames.store(frames, std::memory_order_relaxed);
    if (time != nullptr && time->currentTime > time->inputBufferAdcTime) {
      t.input_delay_ns.store(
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

  // PortAudio's callback thread has ended: stopped by us, or by itself when its device or server
  // went away. Not real-time: it may take the lock.
  static void Finished(void* user) {
    auto* self = static_cast<Capture*>(user);
    self->ended.store(true, std::memory_order_release);
    // Taking the lock once orders the store before the coordinator's next look, which it makes
    // under the lock, so the wake-up below is never lost.
    { std::lock_guard lock(self->shared->mutex); }
    self->shared->cv.notify_all();
  }
};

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

// What the window wants of one stream it opened: guarded by the backend's mutex. The window's
// thread only writes what it wants; the coordinator does the PortAudio work and attaches the
// capture.
struct Request {
  std::uint32_t device = 0;
  std::uint32_t rate = 0;
  WaveSink* sink = nullptr;   // the layer's; valid while !closed
  bool want_started = false;  // between the layer's Start and Stop
  bool closed = false;        // the layer let go of the stream
  bool refreshed = false;     // the device list was read afresh for this open
  MMRESULT failed = MMSYSERR_NOERROR;
  std::shared_ptr<Capture> capture;  // open (and maybe started); detached while the coordinator
                                     // works on it
  bool published = false;            // the sink is in capture->sink
};

class PortAudioBackend;

// What the layer holds for an open device. Every call only records what is wanted.
class PortAudioStream final : public WaveStream {
 public:
  PortAudioStream(std::shared_ptr<PortAudioBackend> backend, std::shared_ptr<Request> request)
      : backend_(std::move(backend)), request_(std::move(request)) {}
  ~PortAudioStream() override;
  MMRESULT Start() override;
  MMRESULT Stop() override;

 private:
  std::shared_ptr<PortAudioBackend> backend_;
  std::shared_ptr<Request> request_;
};

// The device list as PortAudio gives it when it starts.
struct DeviceList {
  bool initialized = false;
  std::vector<PaDeviceIndex> inputs;  // our device number -> PortAudio's
  std::vector<std::string> names;
};

// The coordinator: one thread that owns every PortAudio call (through the call thread pa_, so that
// a start that never returns can be left behind) and works toward what the open streams want now.
// The window's thread and the coordinator share only the state under mutex_, which neither holds
// across a PortAudio call, so the window never waits on PortAudio. Wishes that came and went while
// the coordinator was busy (a Stop and a Start while a call hung on a frozen server) cost nothing:
// it serves the latest.
class PortAudioBackend final : public WaveInBackend,
                               public std::enable_shared_from_this<PortAudioBackend> {
 public:
  explicit PortAudioBackend(std::shared_ptr<PortAudioApi> api)
      : api_(std::move(api)), coordinator_([this] { Coordinate(); }) {}

  ~PortAudioBackend() override {
    {
      std::lock_guard lock(mutex_);
      quitting_ = true;
    }
    cv_.notify_all();
    coordinator_.join();
    // The layer has closed every stream; what is parked or waits to close goes now. A call the
    // coordinator left running (a frozen server) keeps the queue: then PortAudio is not
    // terminated, and the call thread is left to itself.
    if (parked_) closing_.push_back(std::move(parked_));
    for (auto& c : closing_) pa_.Post([api = api_, c] { CloseNow(*api, *c); });
    if (initialized_ && !wedged_ && !busy_)
      pa_.Run([api = api_] { api->Terminate(); }, std::chrono::milliseconds(kCallLimitMillis));
  }

  bool OpensInBackground() const override { return true; }

  // The list read last. Only the first one is waited for (bounded), so that the window can show the
  // device's name at start-up; a list that may be out of date is read again in the background.
  std::uint32_t DeviceCount() override {
    std::unique_lock lock(mutex_);
    WaitFirstList(lock);
    return static_cast<std::uint32_t>(inputs_.size());
  }

  std::string DeviceName(std::uint32_t device) override {
    std::unique_lock lock(mutex_);
    WaitFirstList(lock);
    return device < names_.size() ? names_[device] : std::string();
  }

  MMRESULT Open(std::uint32_t device, std::uint32_t rate, WaveSink* sink,
                std::unique_ptr<WaveStream>& stream) override {
    auto request = std::make_shared<Request>();
    request->device = device;
    request->rate = rate;
    request->sink = sink;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    cv_.notify_all();
    stream = std::make_unique<PortAudioStream>(shared_from_this(), std::move(request));
    return MMSYSERR_NOERROR;
  }

  void WantStarted(const std::shared_ptr<Request>& r, bool started) {
    {
      std::lock_guard lock(mutex_);
      r->want_started = started;
      if (!started && r->published) {
        r->capture->sink.Take();  // waits out a callback still inside the sink
        r->published = false;
      }
    }
    if (started) cv_.notify_all();
  }

  void Close(const std::shared_ptr<Request>& r) {
    {
      std::lock_guard lock(mutex_);
      r->closed = true;
      r->want_started = false;
      if (r->capture) {
        r->capture->sink.Take();
        r->published = false;
        DisposeLocked(std::move(r->capture));
      }
      std::erase(requests_, r);
    }
    cv_.notify_all();
  }

  PortAudioStats Stats() const {
    std::lock_guard lock(mutex_);
    PortAudioStats s = stats_;
    s.input_overflows = shared_->overflows.load(std::memory_order_relaxed);
    const BlockTiming& t = shared_->timing;
    s.samples_recorded = t.samples_recorded.load(std::memory_order_relaxed);
    s.samples_between_buffers = t.samples_between.load(std::memory_order_relaxed);
    s.input_delay_ns = t.input_delay_ns.load(std::memory_order_relaxed);
    s.callback_frames = t.callback_frames.load(std::memory_order_relaxed);
    return s;
  }

 private:
  using Lock = std::unique_lock<std::mutex>;

  void WaitFirstList(Lock& lock) {
    // An empty or outdated list is read (again) as soon as no stream is open.
    if (stale_ && !list_wanted_) {
      list_wanted_ = true;
      cv_.notify_all();
    }
    cv_.wait_for(lock, std::chrono::milliseconds(kListLimitMillis), [this] { return list_read_; });
  }

  void Coordinate() {
    Lock lock(mutex_);
    while (!quitting_) {
      if (StepLocked(lock)) continue;
      // A recording stream is looked at now and then: its callbacks may stop with no word.
      Clock::time_point wake = Clock::time_point::max();
      if (parked_) wake = parked_since_ + std::chrono::milliseconds(kParkMillis);
      if (AnyRecordingLocked())
        wake = std::min(wake, Clock::now() + std::chrono::milliseconds(kStallMillis / 2));
      if (wake == Clock::time_point::max())
        cv_.wait(lock);
      else
        cv_.wait_until(lock, wake);
    }
  }

  // Does one piece of work toward what is wanted; false when nothing is left to do.
  bool StepLocked(Lock& lock) {
    if (!closing_.empty()) {
      std::shared_ptr<Capture> c = std::move(closing_.front());
      closing_.erase(closing_.begin());
      if (Call(lock, [api = api_, c] { CloseNow(*api, *c); })) stats_.streams_closed++;
      return true;
    }
    if (parked_ && (parked_->ended ||
                    Clock::now() >= parked_since_ + std::chrono::milliseconds(kParkMillis))) {
      // A parked stream runs on without a sink; a silent one may be stuck, and its close with it.
      if (!parked_->ended && Silent(*parked_)) {
        ProbeLocked(lock, parked_);
        return true;
      }
      if (parked_->ended) MarkDeadLocked();
      closing_.push_back(std::move(parked_));
      return true;
    }
    // A stream that stopped by itself lost its device or its server: close it, and its request
    // opens afresh (the list first), which records again or reports the failure.
    for (const auto& r : requests_) {
      if (r->capture && r->capture->ended) {
        if (r->published) r->capture->sink.Take();
        r->published = false;
        MarkDeadLocked();
        closing_.push_back(std::move(r->capture));
        return true;
      }
    }
    for (const auto& r : requests_) {
      if (r->published && !r->capture->ended && Silent(*r->capture)) {
        ProbeLocked(lock, r->capture);
        return true;
      }
    }
    for (std::size_t i = 0; i < requests_.size(); ++i) {
      std::shared_ptr<Request> r = requests_[i];
      if (r->failed != MMSYSERR_NOERROR) continue;
      if (!r->capture) {
        OpenLocked(lock, r);
        return true;
      }
      if (r->want_started && !r->published) {
        StartLocked(lock, r);
        return true;
      }
    }
    if (list_wanted_ && CanRefreshLocked()) {
      if (parked_) {
        closing_.push_back(std::move(parked_));
        return true;
      }
      RefreshLocked(lock);
      return true;
    }
    return false;
  }

  // Runs one PortAudio call on the call thread with the lock released, and waits for it: for
  // `limit` at most, or without a bound (only the backend's end stops the wait). False when it did
  // not return.
  bool Call(Lock& lock, std::function<void()> call,
            std::optional<std::chrono::milliseconds> limit = std::nullopt) {
    busy_ = true;
    lock.unlock();
    const std::shared_ptr<PaThread::Ticket> ticket = pa_.Submit(std::move(call));
    bool done = false;
    const auto step = std::chrono::milliseconds(50);
    const auto deadline = Clock::now() + limit.value_or(std::chrono::milliseconds(0));
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      done = ticket->Wait(limit ? std::clamp(left, std::chrono::milliseconds(0), step) : step);
      if (done || (limit && Clock::now() >= deadline) || quitting_.load()) break;
    }
    lock.lock();
    busy_ = !done;
    if (!done) stats_.calls_given_up++;
    return done;
  }

  bool AnyRecordingLocked() const {
    return std::any_of(requests_.begin(), requests_.end(),
                       [](const auto& r) { return r->published; });
  }

  // No callback for kStallMillis, and not asked about for as long.
  static bool Silent(const Capture& c) {
    const auto stall = std::chrono::milliseconds(kStallMillis);
    return c.SinceCallback() >= stall && Clock::now() - c.last_probe >= stall;
  }

  // A recording or parked stream whose callbacks stopped: asked for its time, which goes through
  // to the device. A stream waiting on a frozen server answers, and is left to go on once the
  // server does. One whose audio thread is stuck inside the sound library (libpulse deadlocks on
  // the connection of a server killed while it held a block) never answers, and would hang its
  // abort and close as well: it is left behind like a start that never returned, and a recording
  // on it reported failed.
  void ProbeLocked(Lock& lock, std::shared_ptr<Capture> c) {
    // The stream stays where it is while it is asked: a late callback still records.
    c->last_probe = Clock::now();
    const auto time = std::make_shared<PaTime>(0);
    if (Call(lock, [api = api_, stream = c->stream, time] { *time = api->GetStreamTime(stream); },
             std::chrono::milliseconds(kProbeLimitMillis)) ||
        quitting_) {
      return;
    }
    // Wherever it is now (the window may have let go of it or taken it back meanwhile).
    for (const auto& r : requests_) {
      if (r->capture != c) continue;
      if (r->published) c->sink.Take();
      r->published = false;
      r->capture.reset();
      FailLocked(r, MMSYSERR_NODRIVER);
    }
    if (parked_ == c) parked_.reset();
    std::erase(closing_, c);
    stats_.dead_streams++;
    LeaveStuckLocked(std::move(c));
  }

  // A stream inside a call that never returns: never touched again, PortAudio never terminated
  // under it, and the other calls go on on a new call thread.
  void LeaveStuckLocked(std::shared_ptr<Capture> c) {
    c->stuck = true;
    KeepForever(std::move(c));
    wedged_ = true;
    busy_ = false;
    pa_.Abandon();
  }

  void MarkDeadLocked() {
    stats_.dead_streams++;
    stale_ = true;
  }

  // Ends a capture no request holds: a started one waits parked for a prompt reopen, any other is
  // closed by the coordinator.
  void DisposeLocked(std::shared_ptr<Capture> c) {
    if (c->stuck) return;
    if (!c->started) {
      closing_.push_back(std::move(c));
    } else {
      if (parked_) closing_.push_back(std::move(parked_));
      parked_ = std::move(c);
      parked_since_ = Clock::now();
    }
    cv_.notify_all();
  }

  // Hands the capture the coordinator worked on back to its request, or disposes of it when the
  // request was closed meanwhile.
  void AttachLocked(const std::shared_ptr<Request>& r, std::shared_ptr<Capture> c) {
    if (r->closed) {
      DisposeLocked(std::move(c));
      return;
    }
    r->capture = std::move(c);
    if (r->want_started && r->capture->started) {
      r->capture->sink.Publish(r->sink);
      r->published = true;
    }
  }

  void FailLocked(const std::shared_ptr<Request>& r, MMRESULT code) {
    r->failed = code;
    if (!r->closed) r->sink->Failed(code);
  }

  // Streams the coordinator holds or could hand out; PortAudio may start again only without any.
  bool CanRefreshLocked() const {
    if (wedged_) return false;
    for (const auto& r : requests_)
      if (r->capture) return false;
    return true;
  }

  bool IsActive(Lock& lock, const std::shared_ptr<Capture>& c) {
    auto active = std::make_shared<PaError>(0);
    PaStream* stream = c->stream;
    if (!Call(lock, [api = api_, stream, active] { *active = api->IsStreamActive(stream); }))
      return false;
    return *active == 1;
  }

  // Finds a stream for `r`: the parked one if it fits and still runs, else a new one. The list is
  // read afresh first when it may be out of date and no stream is open.
  void OpenLocked(Lock& lock, const std::shared_ptr<Request>& r) {
    const bool listed = initialized_ && r->device < inputs_.size();
    if (parked_ && listed && parked_->device == inputs_[r->device] && parked_->rate == r->rate) {
      std::shared_ptr<Capture> c = std::move(parked_);
      if (IsActive(lock, c) && !c->ended) {
        stats_.streams_reused++;
        AttachLocked(r, std::move(c));
      } else {
        // Stopped by itself: its device or server is gone, and starting it again would never
        // return.
        MarkDeadLocked();
        closing_.push_back(std::move(c));
      }
      return;
    }
    if ((stale_ || !initialized_) && !r->refreshed && CanRefreshLocked()) {
      if (parked_) {
        closing_.push_back(std::move(parked_));
        return;
      }
      r->refreshed = true;
      RefreshLocked(lock);
      return;
    }
    if (inputs_.empty()) return FailLocked(r, MMSYSERR_NODRIVER);
    if (r->device >= inputs_.size()) return FailLocked(r, MMSYSERR_BADDEVICEID);
    if (parked_) {
      closing_.push_back(std::move(parked_));
      return;
    }
    auto c = std::make_shared<Capture>();
    c->device = inputs_[r->device];
    c->rate = r->rate;
    c->shared = shared_;
    auto result = std::make_shared<PaError>(paNoError);
    const bool returned = Call(lock, [api = api_, c, result] {
      const PaDeviceInfo* info = api->GetDeviceInfo(c->device);
      PaStreamParameters params{};
      params.device = c->device;
      params.channelCount = 1;
      params.sampleFormat = paInt16;
      params.suggestedLatency = info ? info->defaultLowInputLatency : 0.02;
      *result = api->OpenStream(&c->stream, &params, c->rate, paFramesPerBufferUnspecified,
                                paClipOff, &Capture::Callback, c.get());
      if (*result == paNoError) api->SetStreamFinishedCallback(c->stream, &Capture::Finished);
    });
    // Only the backend's end gives up on an open. The stream it may still make is closed by the
    // close queued behind it on the call thread.
    if (!returned) {
      closing_.push_back(std::move(c));
      return;
    }
    if (*result == paNoError) {
      stats_.streams_opened++;
      AttachLocked(r, std::move(c));
      return;
    }
    const MMRESULT code = FromPaError(*result);
    // The list may be out of date (the server went away or came back, the microphone was
    // unplugged): read it afresh once, then try again.
    if (code != WAVERR_BADFORMAT && !r->refreshed && CanRefreshLocked()) {
      stale_ = true;
      return;
    }
    // With a stream left stuck, PortAudio cannot start again to read the list afresh: a listed
    // device that fails for no reason PortAudio knows has most likely gone with its server.
    FailLocked(r, wedged_ && code == MMSYSERR_ERROR ? MMSYSERR_NODRIVER : code);
  }

  // Starts the request's stream if it is not running, or checks that a running one still runs,
  // then attaches the sink.
  void StartLocked(Lock& lock, const std::shared_ptr<Request>& r) {
    std::shared_ptr<Capture> c = std::move(r->capture);
    if (c->started) {
      if (IsActive(lock, c) && !c->ended) return AttachLocked(r, std::move(c));
      // Stopped by itself since it was handed out: open afresh (the list first).
      MarkDeadLocked();
      closing_.push_back(std::move(c));
      return;
    }
    auto result = std::make_shared<PaError>(paNoError);
    if (!Call(lock, [api = api_, c, result] { *result = api->StartStream(c->stream); },
              std::chrono::milliseconds(kCallLimitMillis))) {
      if (quitting_) {
        // The backend ends: the close queued behind the start stops the stream if the start
        // returns after all, before the capture its callback uses is freed.
        closing_.push_back(std::move(c));
        return;
      }
      // A stream opened just before its server died never returns from its start (its callback
      // thread ends holding the lock the start waits for).
      LeaveStuckLocked(std::move(c));
      return FailLocked(r, MMSYSERR_NODRIVER);
    }
    if (*result != paNoError) {
      closing_.push_back(std::move(c));
      return FailLocked(r, FromPaError(*result));
    }
    c->started = true;
    c->last_callback_ns.store(Capture::NowNs(), std::memory_order_relaxed);
    AttachLocked(r, std::move(c));
  }

  // Starts PortAudio, or starts it again when its list may be out of date. Terminating closes
  // every stream, so only when none is open (CanRefreshLocked, the parked one closed first).
  void RefreshLocked(Lock& lock) {
    list_wanted_ = false;
    if (initialized_) {
      initialized_ = false;
      if (!Call(lock, [api = api_] { api->Terminate(); })) return;
    }
    auto list = std::make_shared<DeviceList>();
    if (!Call(lock, [api = api_, list] { *list = ReadDevices(*api); })) return;
    initialized_ = list->initialized;
    if (initialized_) stats_.initializations++;
    inputs_ = std::move(list->inputs);
    names_ = std::move(list->names);
    stale_ = inputs_.empty();
    list_read_ = true;
    cv_.notify_all();
  }

  // On the PortAudio thread: Pa_Initialize and the input devices, the default one first.
  static DeviceList ReadDevices(PortAudioApi& api) {
    DeviceList list;
    if (api.Initialize() != paNoError) return list;
    list.initialized = true;
    const PaDeviceIndex default_input = api.GetDefaultInputDevice();
    auto add = [&api, &list](PaDeviceIndex i) {
      const PaDeviceInfo* info = api.GetDeviceInfo(i);
      if (info == nullptr || info->maxInputChannels < 1) return;
      list.inputs.push_back(i);
      std::string name = info->name ? info->name : "";
      if (name.size() > 31) name.resize(31);  // the name field holds 31 bytes and a NUL
      list.names.push_back(std::move(name));
    };
    if (default_input != paNoDevice) add(default_input);
    for (PaDeviceIndex i = 0, n = api.GetDeviceCount(); i < n; ++i)
      if (i != default_input) add(i);
    return list;
  }

  // On the PortAudio thread. A capture whose open did not succeed has no stream.
  static void CloseNow(PortAudioApi& api, Capture& c) {
    c.sink.Take();
    if (c.stream == nullptr) return;
    if (c.started) api.AbortStream(c.stream);
    api.CloseStream(c.stream);
  }

  // Every call goes through it; the calls queued on pa_ hold it too, since they may outlive the
  // backend (a call left running at the end).
  const std::shared_ptr<PortAudioApi> api_;
  PaThread pa_;               // every PortAudio call but the callback; outlives the coordinator
  const std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  std::mutex& mutex_ = shared_->mutex;  // guards everything below; never held
                                        // across a PortAudio call
  std::condition_variable& cv_ = shared_->cv;
  std::vector<std::shared_ptr<Request>> requests_;  // streams the layer holds, oldest first
  std::shared_ptr<Capture> parked_;
  Clock::time_point parked_since_;
  std::vector<std::shared_ptr<Capture>> closing_;  // to be closed by the coordinator
  std::vector<PaDeviceIndex> inputs_;  // our device number -> PortAudio's
  std::vector<std::string> names_;
  bool initialized_ = false;
  bool stale_ = true;        // the list must be read (again) before it is relied on
  bool list_wanted_ = false;  // read it when no stream is open
  bool list_read_ = false;   // a first list is there (or could not be read)
  bool wedged_ = false;      // a start is stuck inside PortAudio: never terminate it
  bool busy_ = false;        // a call is running on pa_ (or was left running at the end)
  std::atomic<bool> quitting_ = false;
  PortAudioStats stats_;
  std::thread coordinator_;  // declared last: starts after everything it uses exists
};

PortAudioStream::~PortAudioStream() { backend_->Close(request_); }

MMRESULT PortAudioStream::Start() {
  backend_->WantStarted(request_, true);
  return MMSYSERR_NOERROR;
}

MMRESULT PortAudioStream::Stop() {
  backend_->WantStarted(request_, false);
  return MMSYSERR_NOERROR;
}

}  // namespace

std::shared_ptr<WaveInBackend> CreatePortAudioBackend(std::shared_ptr<PortAudioApi> api) {
  return std::make_shared<PortAudioBackend>(std::move(api));
}

std::shared_ptr<WaveInBackend> CreatePortAudioBackend() {
  return CreatePortAudioBackend(CreatePortAudioApi());
}

std::shared_ptr<WaveInBackend> CreateSystemBackend() { return CreatePortAudioBackend(); }

PortAudioStats GetPortAudioStats(const WaveInBackend& backend) {
  if (const auto* pa = dynamic_cast<const PortAudioBackend*>(&backend)) return pa->Stats();
  return {};
}

}  // namespace quorvel::platform

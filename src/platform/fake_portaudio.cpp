/*
 * Scripts a PortAudio library for tests, under one mutex and one condition variable. Every API
 * call builds a Scope, which takes the lock, logs and counts the call, may block it on a hang,
 * notes overlapping calls as misuse, and picks up any scripted failure. Stream calls go through
 * StreamCall, which looks up the stream and runs a body while the lock is held. StartStream spawns
 * an AudioThread that makes the ramp at about real time and calls the user callback with the lock
 * released. StopAudio sets stop and joins that thread, also with the lock released. The test
 * controls change shared state and notify changed_, which Await, held calls and audio threads all
 * wait on.
 */
#include "platform/fake_portaudio.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <utility>

namespace quorvel::platform {

// Owned by streams_ and keyed by its own address, which is the PaStream handle given out. The
// audio thread holds a raw pointer to it, so Terminate and CloseStream join the thread before
// erasing the record.
struct FakePortAudio::Stream {
  std::string name;  // "s1", ...
  PaStreamCallback* callback = nullptr;
  PaStreamFinishedCallback* finished = nullptr;
  void* user = nullptr;
  double rate = 0;
  bool started = false;      // StartStream done, not yet aborted
  bool stop = false;         // AbortStream or CloseStream asks the audio thread to end
  bool end = false;          // ended by itself (EndStreams)
  bool overflow = false;     // the next callback reports lost input
  bool running = false;      // the audio thread has not ended yet
  std::uint64_t frames = 0;  // frames delivered since the start
  // Joinable only until StopAudio moves it out to join it.
  std::thread audio;
};

// One call: logged, held while its call is hung, counted while inside; holds the fake's lock
// except where the call lets it go (to wait for an audio thread).
class FakePortAudio::Scope {
 public:
  // `stream`: the stream the call is about, named in the log.
  Scope(FakePortAudio& fake, Call call, std::string entry, PaStream* stream = nullptr)
      : fake_(fake), lock_(fake.mutex_) {
    // An unknown handle is logged as "?"; Find notes the misuse later.
    if (stream != nullptr) {
      auto it = fake_.streams_.find(stream);
      entry += " " + (it != fake_.streams_.end() ? it->second->name : std::string("?"));
    }
    fake_.calls_.push_back(std::move(entry));
    fake_.call_counts_[call]++;
    fake_.counts_.inside++;
    // operator[] adds a Hold with times 0 for a call never scripted, so that call is not held.
    // std::map references stay valid while others are added.
    Hold& hold = fake_.holds_[call];
    if (hold.times != 0 && !fake_.dying_) {
      // -1 is never counted down, so every call is held until Release.
      if (hold.times > 0) hold.times--;
      held_ = true;
      fake_.counts_.hanging++;
      fake_.changed_.notify_all();
      // The call waits for the release count to change, so a Release made before it arrived does
      // not free it, and spurious wakeups are ignored. Setting dying_ frees it too.
      const std::uint64_t round = hold.releases;
      fake_.changed_.wait(lock_, [&] { return hold.releases != round || fake_.dying_; });
      fake_.counts_.hanging--;
    }
    // A held call neither joins working_ nor checks for overlap, and the destructor uses the same
    // held_ flag, so working_ stays balanced.
    if (!held_) {
      // A call can find another at work only while that one has let go of the lock, as in
      // StopAudio's join.
      if (fake_.working_ > 0) fake_.Misuse("two calls at once: " + fake_.calls_.back());
      fake_.working_++;
    }
    auto f = fake_.failures_.find(call);
    // Failures are applied after any hang, so a released call can still fail. A code of paNoError,
    // or a count of 0, means no failure; -1 fails every time.
    if (f != fake_.failures_.end() && f->second.code != paNoError && f->second.times != 0) {
      failure_ = f->second.code;
      if (f->second.times > 0) f->second.times--;
    }
    fake_.changed_.notify_all();
  }
  ~Scope() {
    // Takes the lock again if a body left it released, so the counters change under the mutex.
    if (!lock_.owns_lock()) lock_.lock();
    if (!held_) fake_.working_--;
    fake_.counts_.inside--;
    fake_.changed_.notify_all();
  }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

  PaError failure() const { return failure_; }
  Lock& lock() { return lock_; }

 private:
  FakePortAudio& fake_;
  Lock lock_;
  bool held_ = false;
  PaError failure_ = paNoError;
};

std::int16_t FakePortAudio::Sample(std::uint64_t index) {
  // For example, index 0 gives -15000, 29999 gives 14999 and 30001 gives -14999.
  return static_cast<std::int16_t>(static_cast<std::int64_t>(index % 30000) - 15000);
}

FakePortAudio::FakePortAudio(std::vector<Device> devices, PaDeviceIndex default_input)
    : devices_(std::move(devices)), default_input_(default_input) {}

FakePortAudio::~FakePortAudio() {
  Lock lock(mutex_);
  // Frees every held call through the wait predicate, stops new holds and makes audio threads skip
  // their finished callbacks. StopAudio then joins each thread.
  dying_ = true;
  changed_.notify_all();
  // A call the backend left behind holds a reference to the fake, so none can still be inside.
  for (auto& [handle, s] : streams_) StopAudio(lock, *s);
}

void FakePortAudio::SetDevices(std::vector<Device> devices, PaDeviceIndex default_input) {
  std::lock_guard lock(mutex_);
  devices_ = std::move(devices);
  default_input_ = default_input;
}

void FakePortAudio::Fail(Call call, PaError code, int times) {
  std::lock_guard lock(mutex_);
  // Replaces any earlier failure of that call, remaining count included.
  failures_[call] = Failure{code, times};
}

void FakePortAudio::Hang(Call call, int times) {
  std::lock_guard lock(mutex_);
  // Leaves releases unchanged, so calls already held still wait for the next Release.
  holds_[call].times = times;
}

void FakePortAudio::Release(Call call) {
  std::lock_guard lock(mutex_);
  Hold& hold = holds_[call];
  hold.times = 0;
  // A new count wakes every call of this kind that is held now.
  hold.releases++;
  changed_.notify_all();
}

void FakePortAudio::EndStreams() {
  std::lock_guard lock(mutex_);
  for (auto& [handle, s] : streams_)
    if (s->running && !s->end) {
      s->end = true;
      counts_.ended++;
    }
  changed_.notify_all();
}

void FakePortAudio::StallStreams(bool stalled) {
  std::lock_guard lock(mutex_);
  stalled_ = stalled;
  changed_.notify_all();
}

void FakePortAudio::ReportOverflow() {
  std::lock_guard lock(mutex_);
  for (auto& [handle, s] : streams_)
    if (s->running) s->overflow = true;
}

FakePortAudio::Counts FakePortAudio::Stats() const {
  std::lock_guard lock(mutex_);
  return counts_;
}

bool FakePortAudio::Await(const std::function<bool(const Counts&)>& holds,
                          std::chrono::milliseconds limit) const {
  Lock lock(mutex_);
  // The predicate is checked under the lock at every notify of changed_.
  return changed_.wait_for(lock, limit, [&] { return holds(counts_); });
}

std::vector<std::string> FakePortAudio::Calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

int FakePortAudio::CallCount(Call call) const {
  std::lock_guard lock(mutex_);
  auto it = call_counts_.find(call);
  return it == call_counts_.end() ? 0 : it->second;
}

std::vector<std::string> FakePortAudio::Misuses() const {
  std::lock_guard lock(mutex_);
  return misuses_;
}

// Callers already hold mutex_: each call is made inside a Scope.
void FakePortAudio::Misuse(std::string what) { misuses_.push_back(std::move(what)); }

bool FakePortAudio::Uninitialised(const char* call) {
  if (initialized_) return false;
  Misuse(std::string(call) + " while not initialised");
  return true;
}

FakePortAudio::Stream* FakePortAudio::Find(PaStream* stream, const char* call) {
  auto it = streams_.find(stream);
  if (it != streams_.end()) return it->second.get();
  Misuse(std::string(call) + " of a stream that is not open");
  return nullptr;
}

// Ends the stream's audio thread and waits for it (its finished callback included), with the lock
// let go meanwhile.
void FakePortAudio::StopAudio(Lock& lock, Stream& s) {
  // stop must be set before the join: the audio thread's wait predicate reads it to leave its
  // loop.
  s.stop = true;
  s.started = false;
  changed_.notify_all();
  // A stream never started, or already stopped, has no thread. The call returns with the lock
  // still held.
  if (!s.audio.joinable()) return;
  // Moving the thread out first means a second StopAudio on the same stream, as from the
  // destructor after Terminate, finds nothing to join.
  std::thread audio = std::move(s.audio);
  // The audio thread takes mutex_ in its loop and before it ends, so joining while holding it
  // would never return.
  lock.unlock();
  audio.join();
  lock.lock();
}

void FakePortAudio::AudioThread(Stream* s) {
  Lock lock(mutex_);
  // About 1 ms of audio per callback, at least 1 frame. 48000 Hz gives 48 frames; 44100 Hz gives
  // 44 frames, about 0.998 ms; 500 Hz gives 1 frame every 2 ms.
  const auto frames = static_cast<unsigned long>(std::max(1.0, s->rate / 1000));
  const auto period = std::chrono::duration<double>(static_cast<double>(frames) / s->rate);
  std::vector<std::int16_t> input(frames);
  const auto t0 = std::chrono::steady_clock::now();
  auto next = t0;
  for (;;) {
    // Deadlines step from t0 by a fixed period, so a late wakeup does not push later callbacks
    // back.
    next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
    // True means stop or end was seen; a timeout means a callback is due.
    if (changed_.wait_until(lock, next, [&] { return s->stop || s->end; })) break;
    if (stalled_) {
      changed_.wait(lock, [&] { return !stalled_ || s->stop || s->end; });
      // Starts timing again from now, so the thread does not rush through the periods missed while
      // stalled.
      next = std::chrono::steady_clock::now();
      continue;
    }
    // Counting from s->frames continues the ramp across callbacks; StartStream resets it to 0.
    for (unsigned long i = 0; i < frames; ++i) input[i] = Sample(s->frames + i);
    s->frames += frames;
    const PaStreamCallbackFlags flags = s->overflow ? paInputOverflow : 0;
    s->overflow = false;
    counts_.callbacks++;
    changed_.notify_all();
    const double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // These are the input ADC time, the current time and the output DAC time, which is 0 since
    // there is no output.
    const PaStreamCallbackTimeInfo time{now - period.count(), now, 0};
    // Copied under the lock, because the callback runs after the lock is released.
    PaStreamCallback* const callback = s->callback;
    void* const user = s->user;
    // The callback may call back into the API, which takes mutex_.
    lock.unlock();
    const int go_on = callback(input.data(), nullptr, frames, &time, flags, user);
    lock.lock();
    // Any value other than paContinue, such as paComplete or paAbort, ends the thread as PortAudio
    // does.
    if (go_on != paContinue) break;
  }
  PaStreamFinishedCallback* const finished = dying_ ? nullptr : s->finished;
  void* const user = s->user;
  lock.unlock();
  if (finished != nullptr) finished(user);
  lock.lock();
  // Counted only after the callback returns, so Await on finished also proves the callback
  // completed.
  if (finished != nullptr) counts_.finished++;
  s->running = false;
  // Decremented once for each thread that StartStream spawned.
  counts_.running--;
  changed_.notify_all();
}

PaError FakePortAudio::Initialize() {
  Scope call(*this, Call::kInitialize, "Initialize");
  if (call.failure() != paNoError) return call.failure();
  if (initialized_) Misuse("Initialize while initialised");
  initialized_ = true;
  counts_.initialized++;
  // All names go in before any c_str is taken, so growing names_ cannot leave a record pointing at
  // moved text.
  names_.clear();
  infos_.clear();
  for (const Device& d : devices_) names_.push_back(d.name);
  for (std::size_t i = 0; i < devices_.size(); ++i) {
    PaDeviceInfo info{};
    info.structVersion = 2;
    info.name = names_[i].c_str();
    info.maxInputChannels = devices_[i].input_channels;
    info.defaultLowInputLatency = 0.01;
    info.defaultSampleRate = 48000;
    infos_.push_back(info);
  }
  // A snapshot: SetDevices after Initialize changes nothing until the next Initialize.
  listed_default_ = default_input_;
  return paNoError;
}

PaError FakePortAudio::Terminate() {
  Scope call(*this, Call::kTerminate, "Terminate");
  if (call.failure() != paNoError) return call.failure();
  if (Uninitialised("Terminate")) return paNotInitialized;
  if (!streams_.empty()) Misuse("Terminate with streams open: " + std::to_string(streams_.size()));
  // As the library does: every stream still open is closed.
  while (!streams_.empty()) {
    PaStream* const handle = streams_.begin()->first;
    StopAudio(call.lock(), *streams_.begin()->second);
    streams_.erase(handle);
    counts_.closed++;
    counts_.open--;
  }
  initialized_ = false;
  counts_.terminated++;
  return paNoError;
}

PaDeviceIndex FakePortAudio::GetDeviceCount() {
  Scope call(*this, Call::kGetDeviceCount, "GetDeviceCount");
  if (call.failure() != paNoError) return call.failure();
  if (Uninitialised("GetDeviceCount")) return paNotInitialized;
  // On failure, the count is the negative error code.
  return static_cast<PaDeviceIndex>(infos_.size());
}

PaDeviceIndex FakePortAudio::GetDefaultInputDevice() {
  Scope call(*this, Call::kGetDefaultInputDevice, "GetDefaultInputDevice");
  if (call.failure() != paNoError) return paNoDevice;
  if (Uninitialised("GetDefaultInputDevice")) return paNoDevice;
  return listed_default_;
}

const PaDeviceInfo* FakePortAudio::GetDeviceInfo(PaDeviceIndex device) {
  Scope call(*this, Call::kGetDeviceInfo, "GetDeviceInfo " + std::to_string(device));
  if (call.failure() != paNoError) return nullptr;
  if (Uninitialised("GetDeviceInfo")) return nullptr;
  if (device < 0 || device >= static_cast<PaDeviceIndex>(infos_.size())) return nullptr;
  return &infos_[static_cast<std::size_t>(device)];
}

PaError FakePortAudio::OpenStream(PaStream** stream, const PaStreamParameters* input, double rate,
                                  unsigned long /*frames_per_buffer*/, PaStreamFlags /*flags*/,
                                  PaStreamCallback* callback, void* user) {
  // Found before the Scope so that the log line can name the device, or paNoDevice when input is
  // null.
  const PaDeviceIndex device = input != nullptr ? input->device : paNoDevice;
  Scope call(*this, Call::kOpenStream,
             "OpenStream " + std::to_string(device) + " " + std::to_string(std::lround(rate)));
  if (call.failure() != paNoError) return call.failure();
  if (Uninitialised("OpenStream")) return paNotInitialized;
  if (stream == nullptr || input == nullptr || callback == nullptr) {
    Misuse("OpenStream without a stream, input parameters or callback");
    return paBadStreamPtr;
  }
  if (device < 0 || device >= static_cast<PaDeviceIndex>(infos_.size())) {
    Misuse("OpenStream of device " + std::to_string(device) + ", which is not listed");
    return paInvalidDevice;
  }
  if (input->channelCount < 1 ||
      input->channelCount > infos_[static_cast<std::size_t>(device)].maxInputChannels) {
    Misuse("OpenStream of " + std::to_string(input->channelCount) + " input channels on device " +
           std::to_string(device));
    return paInvalidChannelCount;
  }
  if (input->sampleFormat != paInt16) {
    Misuse("OpenStream of a sample format other than 16-bit");
    return paSampleFormatNotSupported;
  }
  // The negated test also refuses NaN; no misuse is noted for it.
  if (!(rate > 0)) return paInvalidSampleRate;
  auto s = std::make_unique<Stream>();
  s->name = "s" + std::to_string(next_stream_++) + "@" + std::to_string(std::lround(rate));
  s->callback = callback;
  s->user = user;
  s->rate = rate;
  *stream = s.get();
  streams_.emplace(*stream, std::move(s));
  counts_.opened++;
  counts_.open++;
  return paNoError;
}

// A call about one stream: logged, held and counted as every call; it fails as asked, or with
// paBadStreamPtr (and a misuse) when the stream is not open; else `body` does the work.
template <class Body>
PaError FakePortAudio::StreamCall(Call call, const char* name, PaStream* stream, Body body) {
  Scope scope(*this, call, name, stream);
  if (scope.failure() != paNoError) return scope.failure();
  Stream* s = Find(stream, name);
  if (s == nullptr) return paBadStreamPtr;
  return body(scope.lock(), *s);
}

PaError FakePortAudio::SetStreamFinishedCallback(PaStream* stream,
                                                 PaStreamFinishedCallback* finished) {
  return StreamCall(Call::kSetStreamFinishedCallback, "SetStreamFinishedCallback", stream,
                    [&](Lock&, Stream& s) {
                      // The misuse is noted, but the callback is still stored.
                      if (s.running) Misuse("SetStreamFinishedCallback of a running stream");
                      s.finished = finished;
                      return paNoError;
                    });
}

PaError FakePortAudio::StartStream(PaStream* stream) {
  return StreamCall(Call::kStartStream, "StartStream", stream, [&](Lock&, Stream& s) -> PaError {
    if (s.end) {
      Misuse("StartStream of " + s.name + ", which ended by itself");
      return paInternalError;
    }
    if (s.started) {
      Misuse("StartStream of " + s.name + ", which runs");
      return paStreamIsNotStopped;
    }
    s.started = true;
    s.stop = false;
    s.running = true;
    // A restart after AbortStream begins the ramp and the stream time at 0 again.
    s.frames = 0;
    counts_.running++;
    // The record lives behind a unique_ptr, so the raw pointer given to the thread stays valid
    // while the map changes.
    s.audio = std::thread(&FakePortAudio::AudioThread, this, &s);
    return paNoError;
  });
}

PaError FakePortAudio::IsStreamActive(PaStream* stream) {
  return StreamCall(Call::kIsStreamActive, "IsStreamActive", stream,
                    [](Lock&, Stream& s) { return s.started && !s.end ? 1 : 0; });
}

PaTime FakePortAudio::GetStreamTime(PaStream* stream) {
  PaTime time = 0;
  StreamCall(Call::kGetStreamTime, "GetStreamTime", stream, [&](Lock&, Stream& s) {
    // For example, 4800 frames at 48000 Hz give 0.1 s. A failed call or an unknown stream leaves
    // 0.
    time = static_cast<double>(s.frames) / s.rate;
    return paNoError;
  });
  return time;
}

PaError FakePortAudio::AbortStream(PaStream* stream) {
  return StreamCall(Call::kAbortStream, "AbortStream", stream, [&](Lock& lock, Stream& s) {
    // A stream that ended by itself is still marked started, so its thread is joined here.
    if (!s.started && !s.audio.joinable()) return paStreamIsStopped;
    StopAudio(lock, s);
    return paNoError;
  });
}

PaError FakePortAudio::CloseStream(PaStream* stream) {
  return StreamCall(Call::kCloseStream, "CloseStream", stream, [&](Lock& lock, Stream& s) {
    // The thread must be joined before erase, since it still points at this record.
    StopAudio(lock, s);  // as the library does with a stream still running
    streams_.erase(stream);
    counts_.closed++;
    counts_.open--;
    return paNoError;
  });
}

}  // namespace quorvel::platform

/*
 * Implements a scripted wave-input backend for tests. A list of names stands for the devices, and
 * each opened stream produces samples from a settable signal function, or silence when none is
 * set. Open checks the device index and rate against the script, logs the open, and copies the
 * current fill mode and signal into a ScriptedStream. RegisteredStream wraps that stream and lists
 * it in the shared State for as long as it lives. The backend's Feed, Skip, ReportOverflow and
 * FailInBackground walk that list under the state mutex, so they drive every open stream at once.
 * Samples reach a sink in one of three ways: in instant fill as soon as a buffer is queued, in
 * paced fill from a thread on a 1 ms clock, and in any mode when the test calls Feed.
 */
#include "platform/scripted_backend.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace quorvel::platform {

class ScriptedStream;

// Held through a shared_ptr by the backend and by every stream, so a stream keeps the state alive
// even if it outlives the backend.
struct ScriptedBackend::State {
  mutable std::mutex mutex;
  std::vector<std::string> names;
  Fill fill = Fill::kInstant;
  Signal signal;
  std::function<bool(std::uint32_t)> rate_accepted;
  // The transparent comparator lets BeforeCall look up a string_view without building a
  // std::string.
  std::map<std::string, MMRESULT, std::less<>> failures;
  std::vector<std::string> calls;
  std::vector<OpenRecord> opens;
  std::uint64_t open_count = 0;
  // Gates only the calls and opens logs; open_count still counts every open that passes its
  // checks.
  bool recording = true;
  // Raw pointers to the inner streams; only RegisteredStream adds and removes them, under the
  // mutex.
  std::vector<ScriptedStream*> streams;
};

namespace {
constexpr std::size_t kChunk = 256;  // samples produced per delivery
}  // namespace

class ScriptedStream final : public WaveStream {
 public:
  ScriptedStream(std::shared_ptr<ScriptedBackend::State> state, WaveSink* sink,
                 std::uint32_t rate, ScriptedBackend::Fill fill, ScriptedBackend::Signal signal)
      : state_(std::move(state)), sink_(sink), rate_(rate), fill_(fill),
        signal_(std::move(signal)) {}

  // Stopping here joins the pacer thread before the members it reads are destroyed.
  ~ScriptedStream() override { Stop(); }

  // A second Start while the pacer runs starts no second thread. A Start after Stop launches a new
  // pacer whose clock restarts at zero, while index_ carries on.
  MMRESULT Start() override {
    started_.store(true);
    if (fill_ == ScriptedBackend::Fill::kPaced && !pacer_.joinable()) {
      stop_pacer_ = false;
      pacer_ = std::thread([this] { Pace(); });
    }
    return MMSYSERR_NOERROR;
  }

  // The pacer holds pacer_mutex_ while it delivers, so Stop waits for the current round to finish.
  // After the join, this stream's pacer delivers nothing more.
  MMRESULT Stop() override {
    started_.store(false);
    if (pacer_.joinable()) {
      {
        std::lock_guard lock(pacer_mutex_);
        stop_pacer_ = true;
      }
      pacer_cv_.notify_all();
      pacer_.join();
    }
    return MMSYSERR_NOERROR;
  }

  void BufferQueued() override {
    if (fill_ != ScriptedBackend::Fill::kInstant || !started_.load()) return;
    // Fill exactly what the buffer takes, so consecutive buffers hold consecutive samples.
    while (sink_->WantsSamples()) {
      std::int16_t chunk[kChunk];
      Generate(chunk, kChunk);
      const std::size_t taken = sink_->Deliver(chunk, kChunk);
      // The index advances only by what the sink took, so the untaken samples open the next
      // buffer.
      index_ += taken;
      // Ends the loop when the sink still wants samples but accepts none, which would otherwise
      // spin forever.
      if (taken == 0) break;
    }
  }

  // Manual fill: the sound goes by whether or not it is taken.
  void ReportOverflow() {
    if (started_.load()) sink_->InputOverflow();
  }

  void ReportFailure(MMRESULT code) { sink_->Failed(code); }

  // Generates count samples in chunks of at most kChunk, for example 600 as 256, 256 and 88. It
  // returns what the sink took, which is 0 for a stream that is not started.
  std::size_t Feed(std::size_t count) {
    std::size_t taken_total = 0;
    while (count > 0) {
      std::int16_t chunk[kChunk];
      const std::size_t n = std::min(count, kChunk);
      Generate(chunk, n);
      if (started_.load()) taken_total += sink_->Deliver(chunk, n);
      index_ += n;
      count -= n;
    }
    return taken_total;
  }

 private:
  void Generate(std::int16_t* out, std::size_t n) const {
    // Without a signal the output is silence; otherwise the signal gets the absolute sample index
    // from the open, and the rate.
    for (std::size_t i = 0; i < n; ++i) out[i] = signal_ ? signal_(index_ + i, rate_) : 0;
  }

  // Delivers the samples due by the clock every millisecond, whether a buffer is queued or not.
  void Pace() {
    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    std::uint64_t produced = 0;
    std::unique_lock lock(pacer_mutex_);
    // Deadlines step 1 ms from t0 rather than from the wake-up time, so late wake-ups do not make
    // the schedule drift.
    for (auto next = t0 + std::chrono::milliseconds(1);; next += std::chrono::milliseconds(1)) {
      if (pacer_cv_.wait_until(lock, next, [this] { return stop_pacer_; })) return;
      const auto elapsed =
          std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count();
      // At 16000 Hz and 2.5 ms elapsed: 2500000 * 16000 / 1000000000 = 40 samples due. After a
      // late wake-up, the loop below catches up in chunks of at most kChunk.
      const std::uint64_t due = static_cast<std::uint64_t>(elapsed) * rate_ / 1000000000u;
      while (produced < due) {
        std::int16_t chunk[kChunk];
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(due - produced, kChunk));
        Generate(chunk, n);
        // The return value is ignored: the clock's samples count as produced whether or not the
        // sink takes them.
        sink_->Deliver(chunk, n);
        index_ += n;
        produced += n;
      }
    }
  }

  std::shared_ptr<ScriptedBackend::State> state_;
  WaveSink* sink_;
  const std::uint32_t rate_;
  const ScriptedBackend::Fill fill_;
  const ScriptedBackend::Signal signal_;
  std::uint64_t index_ = 0;  // next sample of the signal, counted from the open
  std::atomic<bool> started_{false};

  std::thread pacer_;
  std::mutex pacer_mutex_;
  std::condition_variable pacer_cv_;
  bool stop_pacer_ = false;

  friend class ScriptedBackend;
};

namespace {
// Registers a stream with the backend's state for its lifetime (Feed and OpenStreams use it).
class RegisteredStream final : public WaveStream {
 public:
  RegisteredStream(std::shared_ptr<ScriptedBackend::State> state,
                   std::unique_ptr<ScriptedStream> inner)
      : state_(std::move(state)), inner_(std::move(inner)) {
    std::lock_guard lock(state_->mutex);
    state_->streams.push_back(inner_.get());
  }
  // The stream is unlisted first, so no backend call can reach it while it is destroyed. The inner
  // stream, whose Stop joins the pacer, is destroyed after the state lock is released.
  ~RegisteredStream() override {
    {
      std::lock_guard lock(state_->mutex);
      std::erase(state_->streams, inner_.get());
    }
    inner_.reset();
  }
  MMRESULT Start() override { return inner_->Start(); }
  MMRESULT Stop() override { return inner_->Stop(); }
  void BufferQueued() override { inner_->BufferQueued(); }

 private:
  std::shared_ptr<ScriptedBackend::State> state_;
  std::unique_ptr<ScriptedStream> inner_;
};
}  // namespace

ScriptedBackend::ScriptedBackend(std::vector<std::string> device_names, Fill fill)
    : state_(std::make_shared<State>()) {
  state_->names = std::move(device_names);
  state_->fill = fill;
}

ScriptedBackend::~ScriptedBackend() = default;

void ScriptedBackend::SetDevices(std::vector<std::string> device_names) {
  std::lock_guard lock(state_->mutex);
  state_->names = std::move(device_names);
}

void ScriptedBackend::SetFill(Fill fill) {
  std::lock_guard lock(state_->mutex);
  state_->fill = fill;
}

void ScriptedBackend::SetSignal(Signal signal) {
  std::lock_guard lock(state_->mutex);
  state_->signal = std::move(signal);
}

void ScriptedBackend::SetSamples(std::vector<std::int16_t> samples) {
  // An empty vector clears the signal, so streams opened afterwards produce silence.
  if (samples.empty()) return SetSignal(nullptr);
  // The samples repeat by index: with {5, 6, 7}, index 4 gives s[1], which is 6.
  SetSignal([s = std::move(samples)](std::uint64_t i, std::uint32_t) { return s[i % s.size()]; });
}

void ScriptedBackend::SetRateAccepted(std::function<bool(std::uint32_t)> accepts) {
  std::lock_guard lock(state_->mutex);
  state_->rate_accepted = std::move(accepts);
}

// MMSYSERR_NOERROR removes a scripted failure; any other code replaces an earlier one for the same
// call name.
void ScriptedBackend::FailCall(std::string call, MMRESULT code) {
  std::lock_guard lock(state_->mutex);
  if (code == MMSYSERR_NOERROR)
    state_->failures.erase(call);
  else
    state_->failures[std::move(call)] = code;
}

// The state mutex stays held while the sinks take samples, so no stream can unregister mid-loop.
// Each stream gets the same count, and the return is the sum taken.
std::size_t ScriptedBackend::Feed(std::size_t count) {
  std::lock_guard lock(state_->mutex);
  std::size_t taken = 0;
  for (ScriptedStream* s : state_->streams) taken += s->Feed(count);
  return taken;
}

// Advances every listed stream's index, started or not, as if count samples went by unseen. Only
// started streams report an overflow. Returns count when any stream is listed, otherwise 0.
std::size_t ScriptedBackend::Skip(std::size_t count) {
  std::lock_guard lock(state_->mutex);
  for (ScriptedStream* s : state_->streams) {
    s->index_ += count;
    s->ReportOverflow();
  }
  return state_->streams.empty() ? 0 : count;
}

void ScriptedBackend::ReportOverflow() {
  std::lock_guard lock(state_->mutex);
  for (ScriptedStream* s : state_->streams) s->ReportOverflow();
}

void ScriptedBackend::FailInBackground(MMRESULT code) {
  std::lock_guard lock(state_->mutex);
  for (ScriptedStream* s : state_->streams) s->ReportFailure(code);
}

std::vector<std::string> ScriptedBackend::Calls() const {
  std::lock_guard lock(state_->mutex);
  return state_->calls;
}

void ScriptedBackend::ClearCalls() {
  std::lock_guard lock(state_->mutex);
  state_->calls.clear();
}

std::vector<ScriptedBackend::OpenRecord> ScriptedBackend::Opens() const {
  std::lock_guard lock(state_->mutex);
  return state_->opens;
}

std::size_t ScriptedBackend::OpenStreams() const {
  std::lock_guard lock(state_->mutex);
  return state_->streams.size();
}

std::uint64_t ScriptedBackend::OpenCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->open_count;
}

void ScriptedBackend::SetRecording(bool on) {
  std::lock_guard lock(state_->mutex);
  state_->recording = on;
}

std::uint32_t ScriptedBackend::DeviceCount() {
  std::lock_guard lock(state_->mutex);
  return static_cast<std::uint32_t>(state_->names.size());
}

std::string ScriptedBackend::DeviceName(std::uint32_t device) {
  std::lock_guard lock(state_->mutex);
  // An index out of range yields an empty string.
  return device < state_->names.size() ? state_->names[device] : std::string();
}

// A bad device or refused rate returns before anything is counted or created. Fill and signal are
// copied here, so later SetFill and SetSignal calls affect only later opens.
MMRESULT ScriptedBackend::Open(std::uint32_t device, std::uint32_t rate, WaveSink* sink,
                               std::unique_ptr<WaveStream>& stream) {
  Fill fill;
  Signal signal;
  {
    std::lock_guard lock(state_->mutex);
    if (device >= state_->names.size()) return MMSYSERR_BADDEVICEID;
    if (state_->rate_accepted && !state_->rate_accepted(rate)) return WAVERR_BADFORMAT;
    if (state_->recording) state_->opens.push_back({device, rate});
    ++state_->open_count;
    fill = state_->fill;
    signal = state_->signal;
  }
  stream = std::make_unique<RegisteredStream>(
      state_, std::make_unique<ScriptedStream>(state_, sink, rate, fill, std::move(signal)));
  return MMSYSERR_NOERROR;
}

// Logs the call while recording, then returns the code scripted for that name, or MMSYSERR_NOERROR
// when none is.
MMRESULT ScriptedBackend::BeforeCall(std::string_view call) {
  std::lock_guard lock(state_->mutex);
  if (state_->recording) state_->calls.emplace_back(call);
  auto it = state_->failures.find(call);
  return it == state_->failures.end() ? MMSYSERR_NOERROR : it->second;
}

}  // namespace quorvel::platform

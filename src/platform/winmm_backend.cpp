#include "platform/winmm_backend.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace quorvel::platform {
namespace {

// Longest wait for the completion event before the delivery thread looks again; the event
// normally ends the wait.
constexpr std::uint32_t kWaitMillis = 100;

class WinmmStream final : public WaveStream {
 public:
  WinmmStream(std::shared_ptr<WinmmApi> api, WinmmApi::Device device,
              std::vector<std::int16_t> storage, std::uint32_t buffer_samples, WaveSink* sink)
      : api_(std::move(api)), device_(device), storage_(std::move(storage)),
        buffer_samples_(buffer_samples), sink_(sink), deliverer_([this] { Deliver(); }) {}

  // Ends delivery first, so nothing queues a buffer again; then every buffer comes back and the
  // device closes.
  ~WinmmStream() override {
    sink_slot_.Take();
    quitting_.store(true);
    api_->Wake(device_);
    deliverer_.join();
    api_->Reset(device_);
    for (std::size_t i = 0; i < kWinmmBuffers; ++i) api_->Unprepare(device_, i);
    api_->Close(device_);
  }

  MMRESULT Start() override {
    if (!recording_) {
      if (MMRESULT r = api_->Start(device_)) return r;
      recording_ = true;
    }
    sink_slot_.Publish(sink_);
    return MMSYSERR_NOERROR;
  }

  // The device keeps recording into its ring; only the sink is let go, so a prompt Start costs
  // nothing and the sound in between is dropped.
  MMRESULT Stop() override {
    sink_slot_.Take();
    return MMSYSERR_NOERROR;
  }

 private:
  // Delivery thread: buffers complete in the order they were queued.
  void Deliver() {
    std::size_t next = 0;
    while (!quitting_.load()) {
      api_->Wait(device_, kWaitMillis);
      while (!quitting_.load()) {
        const std::optional<std::uint32_t> recorded = api_->Done(device_, next);
        if (!recorded) break;
        {
          CallbackSlot<WaveSink>::Use use(sink_slot_);
          if (WaveSink* s = use.get())
            s->Deliver(storage_.data() + next * buffer_samples_,
                       std::min(*recorded, buffer_samples_));
        }
        api_->Add(device_, next);
        next = (next + 1) % kWinmmBuffers;
      }
    }
  }

  std::shared_ptr<WinmmApi> api_;
  WinmmApi::Device device_;
  std::vector<std::int16_t> storage_;  // kWinmmBuffers buffers of buffer_samples_ each
  std::uint32_t buffer_samples_;
  WaveSink* sink_;
  CallbackSlot<WaveSink> sink_slot_;   // the sink while started
  bool recording_ = false;             // waveInStart done (window thread only)
  std::atomic<bool> quitting_{false};
  std::thread deliverer_;              // declared last: starts after everything it uses exists
};

class WinmmBackend final : public WaveInBackend {
 public:
  explicit WinmmBackend(std::shared_ptr<WinmmApi> api) : api_(std::move(api)) {}

  std::uint32_t DeviceCount() override { return api_->NumDevs(); }

  std::string DeviceName(std::uint32_t device) override {
    std::string name;
    if (api_->DeviceName(device, name) != MMSYSERR_NOERROR) return std::string();
    return name;
  }

  MMRESULT Open(std::uint32_t device, std::uint32_t rate, WaveSink* sink,
                std::unique_ptr<WaveStream>& stream) override {
    WinmmApi::Device handle = 0;
    if (MMRESULT r = api_->Open(device, rate, kWinmmBuffers, &handle)) return r;
    const std::uint32_t samples = WinmmBufferSamples(rate);
    std::vector<std::int16_t> storage(kWinmmBuffers * samples);
    // Every buffer is queued before recording starts; on a failure the ones already prepared
    // come back and the device closes again.
    std::size_t prepared = 0;
    MMRESULT r = MMSYSERR_NOERROR;
    for (; prepared < kWinmmBuffers && r == MMSYSERR_NOERROR; ++prepared) {
      r = api_->Prepare(handle, prepared, storage.data() + prepared * samples, samples);
      if (r != MMSYSERR_NOERROR) break;
      r = api_->Add(handle, prepared);
    }
    if (r != MMSYSERR_NOERROR) {
      api_->Reset(handle);
      for (std::size_t i = 0; i < prepared; ++i) api_->Unprepare(handle, i);
      api_->Close(handle);
      return r;
    }
    stream = std::make_unique<WinmmStream>(api_, handle, std::move(storage), samples, sink);
    return MMSYSERR_NOERROR;
  }

 private:
  std::shared_ptr<WinmmApi> api_;
};

}  // namespace

std::uint32_t WinmmBufferSamples(std::uint32_t rate) {
  return std::clamp<std::uint32_t>(rate / 100, 32, 16384);
}

std::shared_ptr<WaveInBackend> CreateWinmmBackend(std::shared_ptr<WinmmApi> api) {
  return std::make_shared<WinmmBackend>(std::move(api));
}

}  // namespace quorvel::platform

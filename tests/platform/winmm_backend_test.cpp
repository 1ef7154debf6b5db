// The Windows backend against a fake of the system's wave input calls: which calls it makes in
// which order, and that what the "driver" records reaches the sink, here and through the layer.
#include "platform/wave_format.h"
#include "platform/winmm_backend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "platform/wave_in.h"

using namespace quorvel::platform;

namespace {

using Clock = std::chrono::steady_clock;

// Waits until `pred` holds; gives up after a few seconds so a fault fails instead of hanging.
template <class Pred>
bool Eventually(Pred pred) {
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (!pred()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The system's wave input as the backend sees it. The test plays the driver with Complete. Every
// call is logged ("Open 1 5512 8", "Prepare 0 55", "Add 0", "Start", ...; Done, Wait and Wake
// are not), and every misuse the real system would refuse or suffer from is noted in Misuses().
class FakeWinmm final : public WinmmApi {
 public:
  // NumDevs reports this list's size and DeviceName indexes into it, so a test can change the
  // device set by editing it before asking the backend.
  std::vector<std::string> names = {"Mic A", "Line B"};

  // Makes the `nth` (0 = next) later call named `call` ("Open", "Prepare", "Add", ...) fail.
  void FailOn(std::string call, int nth, std::uint32_t code) {
    std::lock_guard lock(mutex_);
    // Only one pending failure is kept per call name, so a second FailOn for the same call
    // replaces the first.
    failures_[call] = {nth, code};
  }

  // Driver side: records `samples` (at most its length) into the oldest queued buffer of the
  // open device, marks it done and sets the event. False when no buffer is queued.
  bool Complete(const std::vector<std::int16_t>& samples) {
    std::lock_guard lock(mutex_);
    // Only() yields null unless exactly one device is open, so Complete also returns false when
    // none or several are open.
    Dev* d = Only();
    if (d == nullptr || d->queue.empty()) return false;
    Buf& b = d->bufs[d->queue.front()];
    d->queue.pop_front();
    // A short block fills part of the buffer and a long one is cut to the buffer's size, e.g. 100
    // samples into a 55-sample buffer records 55.
    const std::size_t n = std::min<std::size_t>(samples.size(), b.count);
    std::copy_n(samples.begin(), n, b.data);
    // The backend learns the recorded count only through Done, which now reports n instead of
    // nullopt.
    b.done = static_cast<std::uint32_t>(n);
    // The event is raised and waiters notified under the same lock, so a Wait already blocking
    // sees the flag when it wakes.
    d->event = true;
    cv_.notify_all();
    return true;
  }

  // Returns a copy, so a test can inspect the log while the backend's thread keeps making calls.
  std::vector<std::string> Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  void ClearCalls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
  }
  std::vector<std::string> Misuses() const {
    std::lock_guard lock(mutex_);
    return misuses_;
  }
  std::size_t Queued() const {
    std::lock_guard lock(mutex_);
    const Dev* d = Only();
    // Like Complete, reports 0 unless exactly one device is open.
    return d ? d->queue.size() : 0;
  }
  std::size_t OpenDevices() const {
    std::lock_guard lock(mutex_);
    return devs_.size();
  }

  // WinmmApi
  std::uint32_t NumDevs() override { return static_cast<std::uint32_t>(names.size()); }
  std::uint32_t DeviceName(std::uint32_t device, std::string& name) override {
    std::lock_guard lock(mutex_);
    // The injected failure is checked before the range test, so it wins even for a valid id and
    // leaves `name` untouched.
    if (std::uint32_t r = Fail("DeviceName")) return r;
    if (device >= names.size()) return MMSYSERR_BADDEVICEID;
    name = names[device];
    return MMSYSERR_NOERROR;
  }
  std::uint32_t Open(std::uint32_t device, std::uint32_t rate, std::size_t buffers,
                     Device* out) override {
    std::lock_guard lock(mutex_);
    // Logged before the failure check, so a refused Open still shows as the last call.
    Log("Open " + std::to_string(device) + " " + std::to_string(rate) + " " +
        std::to_string(buffers));
    if (std::uint32_t r = Fail("Open")) return r;
    *out = ++last_;
    // One unprepared slot per requested buffer; Prepare, Unprepare, Add and Done index these with
    // at(), so an index at or past `buffers` throws.
    devs_[*out].bufs.resize(buffers);
    return MMSYSERR_NOERROR;
  }
  std::uint32_t Close(Device device) override {
    std::lock_guard lock(mutex_);
    Log("Close");
    Dev* d = Find(device);
    if (d == nullptr) return MMSYSERR_INVALHANDLE;
    // These misuses are only noted; the device is closed anyway.
    if (!d->queue.empty()) Misuse("Close with buffers queued");
    for (const Buf& b : d->bufs)
      if (b.prepared) Misuse("Close with a buffer prepared");
    devs_.erase(device);
    return MMSYSERR_NOERROR;
  }
  // Start and Stop change no state here, so Complete fills buffers whether or not Start was
  // called.
  std::uint32_t Start(Device device) override { return Simple("Start", device); }
  std::uint32_t Stop(Device device) override { return Simple("Stop", device); }
  std::uint32_t Reset(Device device) override {
    std::lock_guard lock(mutex_);
    Log("Reset");
    Dev* d = Find(device);
    if (d == nullptr) return MMSYSERR_INVALHANDLE;
    // Each queued buffer comes back with done = 0, i.e. finished with nothing recorded, which is
    // what lets Unprepare accept it afterwards.
    for (std::size_t i : d->queue) d->bufs[i].done = 0;  // handed back empty
    d->queue.clear();
    // Raised so a thread in Wait wakes and collects the returned buffers.
    d->event = true;
    cv_.notify_all();
    return MMSYSERR_NOERROR;
  }
  std::uint32_t Prepare(Device device, std::size_t index, std::int16_t* samples,
                        std::uint32_t count) override {
    std::lock_guard lock(mutex_);
    Log("Prepare " + std::to_string(index) + " " + std::to_string(count));
    if (std::uint32_t r = Fail("Prepare")) return r;
    Dev* d = Find(device);
    if (d == nullptr) return MMSYSERR_INVALHANDLE;
    // The slot is replaced whole, so done goes back to nullopt until the buffer is queued and
    // returned.
    d->bufs.at(index) = Buf{samples, count, true, std::nullopt};
    return MMSYSERR_NOERROR;
  }
  std::uint32_t Unprepare(Device device, std::size_t index) override {
    std::lock_guard lock(mutex_);
    Log("Unprepare " + std::to_string(index));
    Dev* d = Find(device);
    if (d == nullptr) return MMSYSERR_INVALHANDLE;
    // A buffer still queued cannot be unprepared; the backend has to Reset first, as the closing
    // test expects.
    if (std::find(d->queue.begin(), d->queue.end(), index) != d->queue.end()) {
      Misuse("Unprepare of a queued buffer");
      return WAVERR_STILLPLAYING;
    }
    d->bufs.at(index).prepared = false;
    return MMSYSERR_NOERROR;
  }
  std::uint32_t Add(Device device, std::size_t index) override {
    std::lock_guard lock(mutex_);
    Log("Add " + std::to_string(index));
    // As in Prepare, an injected failure comes before any validation, so the call is logged and
    // refused without touching the queue.
    if (std::uint32_t r = Fail("Add")) return r;
    Dev* d = Find(device);
    if (d == nullptr) return MMSYSERR_INVALHANDLE;
    Buf& b = d->bufs.at(index);
    if (!b.prepared) {
      Misuse("Add of an unprepared buffer");
      return WAVERR_UNPREPARED;
    }
    if (std::find(d->queue.begin(), d->queue.end(), index) != d->queue.end()) {
      Misuse("Add of a queued buffer");
      return WAVERR_STILLPLAYING;
    }
    // Cleared so Done reports nullopt while the buffer waits; the oldest queued one is filled
    // first by Complete.
    b.done.reset();
    d->queue.push_back(index);
    return MMSYSERR_NOERROR;
  }
  std::optional<std::uint32_t> Done(Device device, std::size_t index) override {
    std::lock_guard lock(mutex_);
    Dev* d = Find(device);
    // Nullopt both for an unknown handle and for a buffer not yet handed back.
    return d ? d->bufs.at(index).done : std::nullopt;
  }
  void Wait(Device device, std::uint32_t millis) override {
    std::unique_lock lock(mutex_);
    // Returns early once the event is set or the device is gone, otherwise after `millis`.
    cv_.wait_for(lock, std::chrono::milliseconds(millis), [&] {
      Dev* d = Find(device);
      return d == nullptr || d->event;
    });
    // The event is reset on every return, woken or timed out, so the next Wait blocks until
    // another Complete, Reset or Wake.
    if (Dev* d = Find(device)) d->event = false;
  }
  void Wake(Device device) override {
    std::lock_guard lock(mutex_);
    // Sets the event like a completion but hands back no buffer.
    if (Dev* d = Find(device)) d->event = true;
    cv_.notify_all();
  }

 private:
  struct Buf {
    // Points into the backend's memory; Complete writes recorded samples through it.
    std::int16_t* data = nullptr;
    std::uint32_t count = 0;
    bool prepared = false;
    std::optional<std::uint32_t> done;  // samples recorded, once handed back
  };
  struct Dev {
    std::vector<Buf> bufs;
    std::deque<std::size_t> queue;  // queued buffers, oldest first
    // Set by Complete, Reset and Wake; cleared by Wait.
    bool event = false;
  };

  Dev* Find(Device device) {
    auto it = devs_.find(device);
    return it == devs_.end() ? nullptr : &it->second;
  }
  const Dev* Only() const { return devs_.size() == 1 ? &devs_.begin()->second : nullptr; }
  Dev* Only() { return devs_.size() == 1 ? &devs_.begin()->second : nullptr; }
  void Log(std::string call) { calls_.push_back(std::move(call)); }
  void Misuse(std::string what) { misuses_.push_back(std::move(what)); }
  // Called only with mutex_ held. Zero means no failure, so a code of 0 cannot be injected.
  std::uint32_t Fail(const std::string& call) {
    auto it = failures_.find(call);
    if (it == failures_.end()) return 0;
    // Counts down per matching call: with nth = 3 the calls at indexes 0, 1 and 2 pass (3→2→1→0)
    // and the one at index 3 fails.
    if (it->second.nth-- > 0) return 0;
    const std::uint32_t code = it->second.code;
    // Erased once it fires, so exactly one call fails and the next test case starts clean.
    failures_.erase(it);
    return code;
  }
  std::uint32_t Simple(const char* call, Device device) {
    std::lock_guard lock(mutex_);
    Log(call);
    if (std::uint32_t r = Fail(call)) return r;
    return Find(device) ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
  }

  struct Failure {
    int nth;
    std::uint32_t code;
  };
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::map<Device, Dev> devs_;
  // Last handle issued by Open; Open pre-increments it.
  Device last_ = 0;
  std::vector<std::string> calls_;
  std::vector<std::string> misuses_;
  std::map<std::string, Failure> failures_;
};

// Collects everything delivered, as the layer's sink would take it.
class CollectingSink final : public WaveSink {
 public:
  std::size_t Deliver(const std::int16_t* samples, std::size_t count) override {
    std::lock_guard lock(mutex_);
    // Locked because Got is read by the test while deliveries can still arrive from another
    // thread.
    got_.insert(got_.end(), samples, samples + count);
    return count;
  }
  bool WantsSamples() const override { return true; }
  std::vector<std::int16_t> Got() const {
    std::lock_guard lock(mutex_);
    return got_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::int16_t> got_;
};

std::vector<std::int16_t> Ramp(std::int16_t first, std::size_t count) {
  std::vector<std::int16_t> v(count);
  // Consecutive values from `first`, e.g. Ramp(1, 55) is 1..55 and Ramp(56, 55) is 56..110.
  std::iota(v.begin(), v.end(), first);
  return v;
}

std::vector<std::string> OpenSequence(std::uint32_t device, std::uint32_t rate) {
  // Open names the buffer count, then each buffer is prepared and added in index order, e.g. rate
  // 5512 gives "Prepare 0 55", "Add 0", "Prepare 1 55", ...
  std::vector<std::string> calls = {"Open " + std::to_string(device) + " " +
                                    std::to_string(rate) + " " + std::to_string(kWinmmBuffers)};
  for (std::size_t i = 0; i < kWinmmBuffers; ++i) {
    calls.push_back("Prepare " + std::to_string(i) + " " +
                    std::to_string(WinmmBufferSamples(rate)));
    calls.push_back("Add " + std::to_string(i));
  }
  return calls;
}

struct Fixture : ::testing::Test {
  std::shared_ptr<FakeWinmm> api = std::make_shared<FakeWinmm>();
  // A fresh fake and backend per test, so logs, failures and handles never carry over between
  // tests.
  std::shared_ptr<WaveInBackend> backend = CreateWinmmBackend(api);
  CollectingSink sink;
  // Filled by Open; resetting it closes the device, which the closing test traces call by call.
  std::unique_ptr<WaveStream> stream;
};

using WinmmBackend = Fixture;

TEST(WinmmBufferSamples, AboutTenMillisecondsWithinLimits) {
  // The expected sizes follow rate / 100 rounded down, held between 32 and 16384: 5512 gives 55, 1
  // and 3200 both give 32, 3300 gives 33, and 1638400 and above give 16384.
  struct Case { std::uint32_t rate, samples; } cases[] = {
      {5512, 55}, {48000, 480}, {44100, 441}, {1, 32}, {3200, 32}, {3300, 33},
      {1638400, 16384}, {1073741823, 16384},
  };
  for (const auto& c : cases) EXPECT_EQ(WinmmBufferSamples(c.rate), c.samples) << c.rate;
}

TEST_F(WinmmBackend, DevicesAndNamesAreTheSystems) {
  EXPECT_EQ(backend->DeviceCount(), 2u);
  EXPECT_EQ(backend->DeviceName(0), "Mic A");
  EXPECT_EQ(backend->DeviceName(1), "Line B");
  // Index 2 is past the two names, so the fake answers MMSYSERR_BADDEVICEID and the backend yields
  // an empty name.
  EXPECT_EQ(backend->DeviceName(2), "");
  api->FailOn("DeviceName", 0, MMSYSERR_NODRIVER);
  EXPECT_EQ(backend->DeviceName(0), "");
}

TEST_F(WinmmBackend, OpeningQueuesEveryBufferBeforeRecordingStarts) {
  // Rate 100 exercises the lower limit: 100 / 100 is 1, so each buffer holds 32 samples.
  struct Case { std::uint32_t device, rate; } cases[] = {{0, 5512}, {1, 48000}, {0, 100}};
  for (const auto& c : cases) {
    // Cleared per case so the comparison sees only this open, not the previous case's close.
    api->ClearCalls();
    ASSERT_EQ(backend->Open(c.device, c.rate, &sink, stream), MMSYSERR_NOERROR);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(api->Calls(), OpenSequence(c.device, c.rate)) << c.rate;
    EXPECT_EQ(api->Queued(), kWinmmBuffers);
    ASSERT_EQ(stream->Start(), MMSYSERR_NOERROR);
    // Start must follow the whole sequence, so the device never records with fewer than all
    // buffers queued.
    EXPECT_EQ(api->Calls().back(), "Start");
    // Closing before the next case keeps exactly one device open, which Queued and Complete need.
    stream.reset();
  }
  EXPECT_EQ(api->Misuses(), std::vector<std::string>{});
}

// More completions than buffers, one of them only partly filled: the sink gets exactly the
// recorded samples in order, and each buffer goes back into the queue.
TEST_F(WinmmBackend, CompletedBuffersReachTheSinkInOrderAndAreQueuedAgain) {
  ASSERT_EQ(backend->Open(0, 5512, &sink, stream), MMSYSERR_NOERROR);
  ASSERT_EQ(stream->Start(), MMSYSERR_NOERROR);
  // 5512 Hz gives 55-sample buffers, so the k = 5 block holds 27 samples.
  const std::size_t n = WinmmBufferSamples(5512);
  std::vector<std::int16_t> expected;
  // Three rounds of the ring, so every buffer is filled, delivered and queued again at least
  // twice.
  for (int k = 0; k < 3 * static_cast<int>(kWinmmBuffers); ++k) {
    const std::size_t count = k == 5 ? n / 2 : n;
    // Each block starts 1000 above the previous one from -9000, so a swapped or repeated block
    // shows in the comparison.
    const auto block = Ramp(static_cast<std::int16_t>(1000 * k - 9000), count);
    ASSERT_TRUE(api->Complete(block)) << k;
    expected.insert(expected.end(), block.begin(), block.end());
    // Wait until the buffer is back in the queue, so the ring never runs dry here.
    ASSERT_TRUE(Eventually([&] { return api->Queued() == kWinmmBuffers; })) << k;
  }
  EXPECT_EQ(sink.Got(), expected);
  EXPECT_EQ(api->Misuses(), std::vector<std::string>{});
}

// Stop lets go of the sink only: the device keeps recording and the sound meanwhile is dropped.
TEST_F(WinmmBackend, NothingReachesTheSinkWhileStoppedAndDeliveryResumesOnStart) {
  ASSERT_EQ(backend->Open(0, 8000, &sink, stream), MMSYSERR_NOERROR);
  // 80 samples per buffer at 8000 Hz.
  const std::size_t n = WinmmBufferSamples(8000);
  const auto a = Ramp(100, n), b = Ramp(-500, n), c = Ramp(2000, n);
  ASSERT_EQ(stream->Start(), MMSYSERR_NOERROR);
  ASSERT_TRUE(api->Complete(a));
  ASSERT_TRUE(Eventually([&] { return sink.Got().size() == n; }));
  ASSERT_EQ(stream->Stop(), MMSYSERR_NOERROR);
  ASSERT_TRUE(api->Complete(b));
  ASSERT_TRUE(Eventually([&] { return api->Queued() == kWinmmBuffers; }));  // b was handled
  // Block b was recorded and its buffer queued again, but none of it was delivered.
  EXPECT_EQ(sink.Got(), a);
  ASSERT_EQ(stream->Start(), MMSYSERR_NOERROR);
  ASSERT_TRUE(api->Complete(c));
  ASSERT_TRUE(Eventually([&] { return sink.Got().size() == 2 * n; }));
  std::vector<std::int16_t> expected = a;
  expected.insert(expected.end(), c.begin(), c.end());
  EXPECT_EQ(sink.Got(), expected);
  const auto calls = api->Calls();
  // Only the first stream Start reaches the system and Stop never does; the restart only resumes
  // delivery.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "Start"), 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "Stop"), 0);
}

TEST_F(WinmmBackend, ClosingTakesEveryBufferBackBeforeTheDeviceCloses) {
  ASSERT_EQ(backend->Open(1, 11025, &sink, stream), MMSYSERR_NOERROR);
  ASSERT_EQ(stream->Start(), MMSYSERR_NOERROR);
  ASSERT_TRUE(api->Complete(Ramp(0, 10)));
  ASSERT_TRUE(Eventually([&] { return sink.Got().size() == 10; }));
  // Cleared so only the calls made by closing are compared.
  api->ClearCalls();
  stream.reset();
  // Reset first hands back the queued buffers, since Unprepare refuses queued ones; then each
  // buffer is unprepared in index order, and Close comes last.
  std::vector<std::string> expected = {"Reset"};
  for (std::size_t i = 0; i < kWinmmBuffers; ++i)
    expected.push_back("Unprepare " + std::to_string(i));
  expected.push_back("Close");
  EXPECT_EQ(api->Calls(), expected);
  EXPECT_EQ(api->OpenDevices(), 0u);
  // The device is gone, so Complete finds nothing to fill and the sink keeps its 10 samples.
  EXPECT_FALSE(api->Complete(Ramp(0, 10)));
  EXPECT_EQ(sink.Got().size(), 10u);
  EXPECT_EQ(api->Misuses(), std::vector<std::string>{});
}

// A failing call during the open hands its code on, and whatever was prepared is taken back.
TEST_F(WinmmBackend, AFailedOpenPassesTheSystemsCodeAndLeavesNothingOpen) {
  // `unprepared` counts the buffers whose Prepare succeeded: a failing fourth Prepare leaves 3,
  // and a failing sixth Add comes after Prepare 5 succeeded, so 6.
  struct Case { const char* call; int nth; MMRESULT code; std::size_t unprepared; } cases[] = {
      {"Open", 0, WAVERR_BADFORMAT, 0},
      {"Open", 0, MMSYSERR_ALLOCATED, 0},
      {"Prepare", 0, MMSYSERR_NOMEM, 0},
      {"Prepare", 3, MMSYSERR_NOMEM, 3},
      {"Add", 5, MMSYSERR_INVALPARAM, 6},
  };
  for (const auto& c : cases) {
    api->ClearCalls();
    // Each case's failure fires once and is erased, so it cannot leak into the next case.
    api->FailOn(c.call, c.nth, c.code);
    EXPECT_EQ(backend->Open(0, 5512, &sink, stream), c.code) << c.call << " " << c.nth;
    EXPECT_EQ(stream, nullptr);
    EXPECT_EQ(api->OpenDevices(), 0u);
    const auto calls = api->Calls();
    const auto unprepares = std::count_if(calls.begin(), calls.end(), [](const std::string& s) {
      return s.rfind("Unprepare", 0) == 0;
    });
    EXPECT_EQ(static_cast<std::size_t>(unprepares), c.unprepared) << c.call << " " << c.nth;
    // Close is the last call exactly when the device was opened, i.e. when a later call failed; a
    // refused Open is itself the last call.
    EXPECT_EQ(calls.back() == "Close", std::string(c.call) != "Open") << c.call;
  }
  // Any Unprepare of a buffer still queued after a failing Add would show up here.
  EXPECT_EQ(api->Misuses(), std::vector<std::string>{});
}

// The capture module's sequence on the layer, with the system's calls underneath.
TEST_F(WinmmBackend, TheLayerRecordsABlockThroughTheSystemsCalls) {
  // Routes the wave_in functions to this backend; cleared at the end so other tests do not see the
  // fake.
  SetWaveInBackend(backend);
  const WAVEFORMATEX format = quorvel::testing::Mono16(5512);
  HWAVEIN handle = 0;
  ASSERT_EQ(waveInOpen(&handle, 1, &format, 0, 0, 0), MMSYSERR_NOERROR);
  // The layer opens the backend with the format's rate and the device number passed to waveInOpen.
  EXPECT_EQ(api->Calls().front(), "Open 1 5512 " + std::to_string(kWinmmBuffers));

  std::vector<std::int16_t> block(100);
  WAVEHDR header;
  header.lpData = reinterpret_cast<char*>(block.data());
  // 200 bytes is the 100 16-bit samples of `block`.
  header.dwBufferLength = 200;
  ASSERT_EQ(waveInPrepareHeader(handle, &header, sizeof header), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInAddBuffer(handle, &header, sizeof header), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInStart(handle), MMSYSERR_NOERROR);
  // Two system buffers of 55 samples give 110; the header takes only the first 100, so it ends
  // full with 1..100.
  const auto first = Ramp(1, 55), second = Ramp(56, 55);
  ASSERT_TRUE(api->Complete(first));
  ASSERT_TRUE(api->Complete(second));
  // dwFlags is read atomically because the done flag is set from another thread.
  ASSERT_TRUE(Eventually([&] { return (header.dwFlags.load() & WHDR_DONE) != 0; }));
  EXPECT_EQ(header.dwBytesRecorded, 200u);
  EXPECT_EQ(block, Ramp(1, 100));

  // Reset before Unprepare and Close, the order the system requires for a buffer that may still be
  // queued.
  EXPECT_EQ(waveInReset(handle), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInUnprepareHeader(handle, &header, sizeof header), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInClose(handle), MMSYSERR_NOERROR);
  EXPECT_EQ(api->OpenDevices(), 0u);
  EXPECT_EQ(api->Misuses(), std::vector<std::string>{});
  SetWaveInBackend(nullptr);
}

}  // namespace

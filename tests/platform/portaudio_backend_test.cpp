// The PortAudio backend (its coordinator, the parked stream, the bounded start, the stream-finished
// callback) through the wave input layer, against the fake PortAudio: the window's calls return at
// once whatever PortAudio does, the latest wish is the one served, failures come back as the real
// library's would, and at the end every stream is closed and every thread has ended.
#include "platform/portaudio_backend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/fake_portaudio.h"
#include "platform/threads.h"
#include "platform/wave_backend.h"
#include "platform/wave_format.h"
#include "platform/wave_in.h"

namespace quorvel::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Call = FakePortAudio::Call;
using Counts = FakePortAudio::Counts;
using testing::Eventually;
using testing::ThreadCount;

constexpr std::uint32_t kHdr = sizeof(WAVEHDR);

// The cases of the tables below print as their names (PrintTo) and name their tests (CaseName).
template <class Case>
requires requires(const Case& c) { c.name; }
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

struct CaseName {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return info.param.name;
  }
};

// One capture buffer, as the capture module holds it.
struct Block {
  explicit Block(std::size_t samples) : data(2 * samples, '\x5A') {
    header.lpData = data.data();
    header.dwBufferLength = static_cast<std::uint32_t>(data.size());
  }
  std::uint32_t Flags() const { return header.dwFlags.load(std::memory_order_acquire); }
  bool Done() const { return (Flags() & WHDR_DONE) != 0; }
  std::int16_t Sample(std::size_t i) const {
    std::int16_t s;
    std::memcpy(&s, data.data() + 2 * i, 2);
    return s;
  }
  // The samples are one run of the fake's ramp: nothing lost, repeated or foreign inside it.
  bool Unbroken() const {
    for (std::size_t i = 1; i < data.size() / 2; ++i) {
      const int step = (Sample(i) - Sample(i - 1) + 30000) % 30000;
      if (step != 1) return false;
    }
    return true;
  }
  std::vector<char> data;
  WAVEHDR header;
};

// How often the layer woke the window: every finished buffer and every failure found later.
std::atomic<int> wakes{0};
void CountWake(void* /*context*/) { wakes.fetch_add(1); }
const WaveDoneNotifier kCountWakes{&CountWake, nullptr};

// The fixture's helpers are public: the tables of cases below use them.
class PortAudioBackendTest : public ::testing::Test {
 public:
  void SetUp() override {
    threads_before_ = ThreadCount();
    backend_ = CreatePortAudioBackend(fake_);
    SetWaveInBackend(backend_);
    wakes = 0;
    waveInSetDoneNotifier(&kCountWakes);
  }

  void TearDown() override {
    if (backend_) EndBackend();
    ExpectNothingLeft();
  }

  // The layer lets go of the backend, closing every device still open, and the backend ends.
  void EndBackend() {
    waveInSetDoneNotifier(nullptr);
    SetWaveInBackend(nullptr);
    backend_.reset();
  }

  // Every stream closed (but `streams_left_open_`), every audio thread, call and thread ended, and
  // PortAudio terminated as often as it was started (unless `terminated_` is false).
  void ExpectNothingLeft() {
    EXPECT_TRUE(fake_->Await([](const Counts& c) { return c.inside == 0 && c.running == 0; }, 10s))
        << "a PortAudio call or an audio thread is still running";
    EXPECT_TRUE(Eventually([&] { return ThreadCount() == threads_before_; }))
        << ThreadCount() << " threads, " << threads_before_ << " before";
    const Counts c = fake_->Stats();
    EXPECT_EQ(c.open, streams_left_open_);
    if (terminated_) {
      EXPECT_EQ(c.terminated, c.initialized);
    }
    EXPECT_EQ(fake_->Misuses(), std::vector<std::string>{});
  }

  // The window's start-up reads the device list once (to show the device's name), so later opens
  // find it read.
  static void StartUp() { waveInGetNumDevs(); }

  Block& NewBlock(std::size_t samples) {
    return *blocks_.emplace_back(std::make_unique<Block>(samples));
  }

  // The capture module's StartInput: open, prepare, start, queue. Every call answers at once.
  HWAVEIN Record(std::uint32_t rate, Block& b, std::uintptr_t device = 0) {
    const WAVEFORMATEX format = testing::Mono16(rate);
    HWAVEIN h = 0;
    EXPECT_EQ(waveInOpen(&h, device, &format, 0, 0, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInPrepareHeader(h, &b.header, kHdr), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInStart(h), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInAddBuffer(h, &b.header, kHdr), MMSYSERR_NOERROR);
    return h;
  }

  // The capture module's StopInput: reset (the buffer comes back marked done), stop, unprepare,
  // close.
  static void Stop(HWAVEIN h, Block& b) {
    EXPECT_EQ(waveInReset(h), MMSYSERR_NOERROR);
    EXPECT_EQ(b.Flags() & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE)
        << "the buffer was not handed back";
    EXPECT_EQ(waveInStop(h), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInUnprepareHeader(h, &b.header, kHdr), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInClose(h), MMSYSERR_NOERROR);
  }

  static bool AwaitDone(const Block& b) {
    return Eventually([&] { return b.Done(); });
  }

  // The failure the backend found for the device after its calls returned; 0 if none came.
  static MMRESULT AwaitDeviceError(HWAVEIN h) {
    MMRESULT e = MMSYSERR_NOERROR;
    Eventually([&] { return (e = waveInGetDeviceError(h)) != MMSYSERR_NOERROR; });
    return e;
  }

  bool AwaitCounts(const std::function<bool(const Counts&)>& holds) const {
    return fake_->Await(holds, 10s);
  }

  std::vector<std::string> CallsStartingWith(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& c : fake_->Calls())
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
  }

  PortAudioStats Stats() const { return GetPortAudioStats(*backend_); }

  std::shared_ptr<FakePortAudio> fake_ = std::make_shared<FakePortAudio>();
  std::shared_ptr<WaveInBackend> backend_;
  std::deque<std::unique_ptr<Block>> blocks_;  // outlive every device that may hold them
  long threads_before_ = 0;
  int streams_left_open_ = 0;
  bool terminated_ = true;
};

using PortAudioBackend = PortAudioBackendTest;

// --- the device list and a recording -------------------------------------------------------------

TEST_F(PortAudioBackend, ListsTheDefaultInputFirstThenTheOtherInputsAndOpensTheRightOne) {
  const std::string long_name = "A microphone whose name is longer than the field";
  fake_->SetDevices({{"Speakers", 0}, {"Line in", 2}, {"USB microphone", 1}, {long_name, 1}}, 2);
  ASSERT_EQ(waveInGetNumDevs(), 3u);
  const std::vector<std::string> expected = {"USB microphone", "Line in", long_name.substr(0, 31)};
  for (std::uint32_t d = 0; d < 3; ++d) {
    WAVEINCAPSA caps;
    ASSERT_EQ(waveInGetDevCapsA(d, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_EQ(std::string(caps.szPname), expected[d]);
  }
  // Our device numbers map to PortAudio's: 0 -> 2 (the default), 1 -> 1, 2 -> 3.
  struct Case {
    std::uintptr_t device;
    const char* opened;
  } cases[] = {{0, "OpenStream 2 8000"}, {1, "OpenStream 1 8000"}, {2, "OpenStream 3 8000"}};
  for (const auto& c : cases) {
    Block& b = NewBlock(80);
    const HWAVEIN h = Record(8000, b, c.device);
    ASSERT_TRUE(AwaitDone(b)) << c.device;
    Stop(h, b);
    EXPECT_EQ(CallsStartingWith("OpenStream").back(), c.opened);
  }
}

TEST_F(PortAudioBackend, ABlockIsRecordedUnbrokenFromTheStreamsAudioThread) {
  Block& b = NewBlock(480);
  const HWAVEIN h = Record(48000, b);
  ASSERT_TRUE(AwaitDone(b));
  EXPECT_EQ(b.header.dwBytesRecorded, 960u);
  EXPECT_TRUE(b.Unbroken());
  EXPECT_GE(wakes.load(), 1);
  Stop(h, b);
  const PortAudioStats s = Stats();
  EXPECT_EQ(s.streams_opened, 1u);
  EXPECT_GE(s.samples_recorded, 480u);
  EXPECT_EQ(CallsStartingWith("StartStream"), std::vector<std::string>{"StartStream s1@48000"});
}

TEST_F(PortAudioBackend, LostInputReportedByTheCallbackIsCounted) {
  Block& b = NewBlock(48000);  // a second: still filling when the input is lost
  const HWAVEIN h = Record(48000, b);
  ASSERT_TRUE(AwaitCounts([](const Counts& c) { return c.callbacks >= 1; }));
  const std::uint64_t before = waveInGetOverflowCount();
  fake_->ReportOverflow();
  EXPECT_TRUE(Eventually([&] { return waveInGetOverflowCount() == before + 1; }));
  EXPECT_EQ(Stats().input_overflows, 1u);
  Stop(h, b);
}

// The window's start-up waits for the first list, but only so long.
TEST_F(PortAudioBackend, TheFirstDeviceListIsWaitedForAtMostItsLimit) {
  fake_->Hang(Call::kInitialize);
  const auto t0 = Clock::now();
  EXPECT_EQ(waveInGetNumDevs(), 0u);
  const auto waited = Clock::now() - t0;
  EXPECT_GE(waited, std::chrono::milliseconds(kListLimitMillis));
  EXPECT_LT(waited, std::chrono::milliseconds(kListLimitMillis) + 8s);
  fake_->Release(Call::kInitialize);
  EXPECT_TRUE(Eventually([] { return waveInGetNumDevs() == 1; }));
}

// A microphone or a server that appears after start-up is found by the next open.
TEST_F(PortAudioBackend, AnInputThatAppearsLaterIsFoundByTheNextOpen) {
  fake_->SetDevices({{"Speakers", 0}}, paNoDevice);
  Block& none = NewBlock(80);
  const HWAVEIN h1 = Record(8000, none);
  EXPECT_EQ(AwaitDeviceError(h1), MMSYSERR_NODRIVER);
  Stop(h1, none);
  fake_->SetDevices({{"Speakers", 0}, {"Microphone", 1}}, 1);
  Block& b = NewBlock(80);
  const HWAVEIN h2 = Record(8000, b);
  EXPECT_TRUE(AwaitDone(b));
  EXPECT_EQ(waveInGetDeviceError(h2), MMSYSERR_NOERROR);
  Stop(h2, b);
  EXPECT_EQ(fake_->CallCount(Call::kInitialize), 2);
}

// --- a PortAudio call that hangs (a frozen server) -----------------------------------------------

// One PortAudio call the coordinator is made to wait in, and what brings it there.
struct Hold {
  const char* name;
  Call call;
  std::function<void(PortAudioBackendTest&)> provoke;
};

class HangingCall : public PortAudioBackendTest, public ::testing::WithParamInterface<Hold> {};

// Records a block and closes the device: the stream is parked.
void RecordAndPark(PortAudioBackendTest& t) {
  Block& b = t.NewBlock(480);
  const HWAVEIN h = t.Record(48000, b);
  ASSERT_TRUE(PortAudioBackendTest::AwaitDone(b));
  PortAudioBackendTest::Stop(h, b);
}

const Hold kHolds[] = {
    {"TheFirstDeviceList", Call::kInitialize,
     [](PortAudioBackendTest& t) { t.Record(48000, t.NewBlock(480)); }},
    {"AnOpen", Call::kOpenStream,
     [](PortAudioBackendTest& t) { t.Record(48000, t.NewBlock(480)); }},
    {"TheCheckOfAParkedStreamBeforeItIsTakenBack", Call::kIsStreamActive,
     [](PortAudioBackendTest& t) {
       RecordAndPark(t);
       t.Record(48000, t.NewBlock(480));
     }},
    {"TheCloseOfAParkedStream", Call::kAbortStream, &RecordAndPark},
    {"TheRestartOfPortAudioAfterAStreamDied", Call::kTerminate,
     [](PortAudioBackendTest& t) {
       PortAudioBackendTest::StartUp();
       t.Record(48000, t.NewBlock(48000));
       ASSERT_TRUE(t.AwaitCounts([](const Counts& c) { return c.callbacks >= 1; }));
       t.fake_->EndStreams();
     }},
};

// Releases the hang if the test has not done so after `limit`, so that a window call that waits on
// PortAudio fails the test instead of hanging it.
class Watchdog {
 public:
  Watchdog(FakePortAudio& fake, Call call, std::chrono::seconds limit)
      : thread_([&fake, call, limit, this](std::stop_token stop) {
          std::mutex m;
          std::unique_lock lock(m);
          std::condition_variable_any cv;
          if (!cv.wait_for(lock, stop, limit, [] { return false; }) && !stop.stop_requested()) {
            fired_ = true;
            fake.Release(call);
          }
        }) {}
  bool Cancel() {
    thread_.request_stop();
    thread_.join();
    return fired_;
  }

 private:
  std::atomic<bool> fired_{false};
  std::jthread thread_;
};

TEST_P(HangingCall, TheWindowsCallsAnswerWhileItHangsAndTheLatestWishIsServedOnceItReturns) {
  const Hold& hold = GetParam();
  fake_->Hang(hold.call);
  hold.provoke(*this);
  ASSERT_TRUE(AwaitCounts([](const Counts& c) { return c.hanging == 1; }));

  // Blocks of the capture loop, at two rates, then one left recording.
  Watchdog watchdog(*fake_, hold.call, 20s);
  auto longest = Clock::duration::zero();
  const std::uint32_t rates[] = {48000, 44100, 48000};
  for (std::uint32_t rate : rates) {
    Block& b = NewBlock(480);
    const auto t0 = Clock::now();
    const HWAVEIN h = Record(rate, b);
    Stop(h, b);
    longest = std::max(longest, Clock::now() - t0);
  }
  Block& last = NewBlock(480);
  const HWAVEIN h = Record(48000, last);
  EXPECT_EQ(fake_->Stats().hanging, 1) << "a window call waited for the PortAudio call";
  EXPECT_FALSE(last.Done());
  EXPECT_FALSE(watchdog.Cancel()) << "the window's calls returned only once the hang was released";
  std::printf("longest StartInput + StopInput while %s hung: %.3f ms\n", hold.name,
              std::chrono::duration<double, std::milli>(longest).count());

  fake_->Release(hold.call);
  EXPECT_TRUE(AwaitDone(last)) << "the pending open and start were not served";
  EXPECT_EQ(waveInGetDeviceError(h), MMSYSERR_NOERROR);
}

// The backend ends (the window closes) while the call hangs: the end is bounded, and once the call
// returns what it made is closed and its thread ends. PortAudio is not terminated under a call that
// was still running.
TEST_P(HangingCall, TheBackendEndsWithinABoundWhileItHangsAndLeavesNothingOnceItReturns) {
  const Hold& hold = GetParam();
  fake_->Hang(hold.call);
  hold.provoke(*this);
  ASSERT_TRUE(AwaitCounts([](const Counts& c) { return c.hanging == 1; }));
  const auto t0 = Clock::now();
  EndBackend();
  EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(kCallLimitMillis) + 5s);
  fake_->Release(hold.call);
  terminated_ = false;
}

INSTANTIATE_TEST_SUITE_P(Calls, HangingCall, ::testing::ValuesIn(kHolds), CaseName());

// --- the latest wish wins ------------------------------------------------------------------------

// What the window asks for while the open of its first device hangs, and which streams PortAudio
// then starts.
struct Wishes {
  const char* name;
  std::function<void(PortAudioBackendTest&, HWAVEIN first, Block& queued)> meanwhile;
  std::vector<std::string> started;  // the fake's StartStream calls, sorted
};

class LatestWish : public PortAudioBackendTest, public ::testing::WithParamInterface<Wishes> {};

const Wishes kWishes[] = {
    {"StartStopStartIsOneStart",
     [](PortAudioBackendTest&, HWAVEIN h, Block&) {
       EXPECT_EQ(waveInStop(h), MMSYSERR_NOERROR);
       EXPECT_EQ(waveInStart(h), MMSYSERR_NOERROR);
     },
     {"StartStream s1@8000", "StartStream s2@44100"}},
    {"StartThenStopStartsNothing",
     [](PortAudioBackendTest&, HWAVEIN h, Block&) { EXPECT_EQ(waveInStop(h), MMSYSERR_NOERROR); },
     {"StartStream s2@44100"}},
    {"ADeviceClosedMeanwhileIsNeverStarted",
     [](PortAudioBackendTest&, HWAVEIN h, Block& b) { PortAudioBackendTest::Stop(h, b); },
     {"StartStream s2@44100"}},
    {"ManyBlocksEndingInARecordingAreOneStart",
     [](PortAudioBackendTest& t, HWAVEIN h, Block& b) {
       PortAudioBackendTest::Stop(h, b);
       for (int i = 0; i < 50; ++i) {
         Block& next = t.NewBlock(80);
         PortAudioBackendTest::Stop(t.Record(8000, next), next);
       }
       t.Record(8000, t.NewBlock(80));
     },
     {"StartStream s2@8000", "StartStream s3@44100"}},
};

// The coordinator serves the devices oldest first, so once a device opened after the wishes
// records, every wish before it has been served.
TEST_P(LatestWish, OnlyTheLatestWishIsServedOnceTheHungOpenReturns) {
  fake_->Hang(Call::kOpenStream, 1);
  Block& first = NewBlock(80);
  const HWAVEIN h = Record(8000, first);
  ASSERT_TRUE(AwaitCounts([](const Counts& c) { return c.hanging == 1; }));
  GetParam().meanwhile(*this, h, first);
  Block& later = NewBlock(441);
  const HWAVEIN h2 = Record(44100, later);
  fake_->Release(Call::kOpenStream);
  ASSERT_TRUE(AwaitDone(later));
  Stop(h2, later);
  std::vector<std::string> started = CallsStartingWith("StartStream");
  std::sort(started.begin(), started.end());
  EXPECT_EQ(started, GetParam().started);
}

INSTANTIATE_TEST_SUITE_P(Wishes, LatestWish, ::testing::ValuesIn(kWishes), CaseName());

// --- the bounded start ---------------------------------------------------------------------------

// A start that never returns (a stream opened just before its server died) is given up after
// kCallLimitMillis and reported through the device's error, as a failed start; the calls after it
// go on on a new call thread, and the stuck stream is never touched again.
TEST_F(PortAudioBackend, AStartThatNeverReturnsIsGivenUpInTimeAndReportedAsADeviceError) {
  fake_->Hang(Call::kStartStream, 1);
  Block& stuck = NewBlock(480);
  const auto t0 = Clock::now();
  const HWAVEIN h = Record(48000, stuck);
  EXPECT_EQ(AwaitDeviceError(h), MMSYSERR_NODRIVER);
  const auto took = Clock::now() - t0;
  EXPECT_GE(took, std::chrono::milliseconds(kCallLimitMillis));
  EXPECT_LT(took, std::chrono::milliseconds(kCallLimitMillis) + 5s);
  EXPECT_GE(wakes.load(), 1) << "the window was not woken for the failure";
  EXPECT_EQ(Stats().calls_given_up, 1u);
  Stop(h, stuck);
  std::printf("start given up after %.1f ms\n",
              std::chrono::duration<double, std::milli>(took).count());

  Block& b = NewBlock(480);
  const HWAVEIN h2 = Record(48000, b);
  EXPECT_TRUE(AwaitDone(b)) << "nothing recorded after the stuck start";
  Stop(h2, b);
  EXPECT_EQ(fake_->Stats().hanging, 1);

  EndBackend();
  // The stuck start returns at last, failing: its stream stays as it was, open and unused.
  fake_->Fail(Call::kStartStream, paInternalError, 1);
  fake_->Release(Call::kStartStream);
  streams_left_open_ = 1;
  terminated_ = false;  // never under a stuck start
  const std::vector<std::string> calls = fake_->Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "StartStream s1@48000"), 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "AbortStream s1@48000"), 0);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "CloseStream s1@48000"), 0);
  EXPECT_EQ(fake_->CallCount(Call::kTerminate), 0);
}

// The window closes while a start hangs, before it is given up: the stream is closed behind the
// start once that returns, so its callback never outlives the capture it writes to.
TEST_F(PortAudioBackend, AStartStillRunningAtTheEndIsFollowedByTheStreamsClose) {
  fake_->Hang(Call::kStartStream);
  Record(48000, NewBlock(480));
  ASSERT_TRUE(AwaitCounts([](const Counts& c) { return c.hanging == 1; }));
  EndBackend();
  fake_->Release(Call::kStartStream);
  EXPECT_TRUE(AwaitCounts([](const Counts& c) { return c.closed == 1; }));
  terminated_ = false;
}

// --- the parked stream ---------------------------------------------------------------------------

TEST_F(PortAudioBackend, AParkedStreamRunsWithoutWritingTheBufferAndIsClosedAfterItsTime) {
  Block& b = NewBlock(480);
  const HWAVEIN h = Record(48000, b);
  ASSERT_TRUE(AwaitDone(b));
  const auto t0 = Clock::now();
  Stop(h, b);
  const std::vector<char> handed_back = b.data;
  const std::uint64_t callbacks = fake_->Stats().callbacks;
  ASSERT_TRUE(
      AwaitCounts([&](const Counts& c) { return c.callbacks >= callbacks + 20 || c.closed > 0; }));
  EXPECT_EQ(b.data, handed_back) << "a parked stream wrote into a buffer handed back";
  ASSERT_TRUE(AwaitCounts([](const Counts& c) { return c.closed == 1; }));
  const auto parked_for = Clock::now() - t0;
  EXPECT_GE(parked_for, std::chrono::milliseconds(kParkMillis));
  EXPECT_EQ(CallsStartingWith("AbortStream"), std::vector<std::string>{"AbortStream s1@48000"});
  EXPECT_TRUE(Eventually([&] { return Stats().streams_closed == 1; }));
  std::printf("parked stream closed after %.1f ms\n",
              std::chrono::duration<double, std::milli>(parked_for).count());
}

// What a reopen after a block does with the parked stream.
struct Reopen {
  const char* name;
  std::function<void(FakePortAudio&)> meanwhile;  // after the park, before the reopen
  std::uint32_t rate;
  std::vector<std::string> opened;  // the fake's OpenStream calls
  std::uint64_t reused;
  std::uint64_t dead;
};

class ParkedStream : public PortAudioBackendTest, public ::testing::WithParamInterface<Reopen> {};

const Reopen kReopens[] = {
    {"APromptReopenAtTheSameRateTakesItBack",
     [](FakePortAudio&) {},
     48000,
     {"OpenStream 0 48000"},
     1,
     0},
    {"AReopenAtAnotherRateClosesItAndOpensAfresh",
     [](FakePortAudio&) {},
     44100,
     {"OpenStream 0 48000", "OpenStream 0 44100"},
     0,
     0},
    {"AParkedStreamThatEndedByItselfIsNotTakenBack",
     [](FakePortAudio& f) {
       f.EndStreams();
       ASSERT_TRUE(f.Await([](const Counts& c) { return c.running == 0; }, 10s));
     },
     48000,
     {"OpenStream 0 48000", "OpenStream 0 48000"},
     0,
     1},
    {"AParkedStreamWhoseCheckFailsIsNotTakenBack",
     [](FakePortAudio& f) { f.Fail(Call::kIsStreamActive, paUnanticipatedHostError, 1); },
     48000,
     {"OpenStream 0 48000", "OpenStream 0 48000"},
     0,
     1},
};

TEST_P(ParkedStream, TheNextBlockRecords) {
  const Reopen& r = GetParam();
  Block& first = NewBlock(480);
  const HWAVEIN h1 = Record(48000, first);
  ASSERT_TRUE(AwaitDone(first));
  Stop(h1, first);
  r.meanwhile(*fake_);
  Block& next = NewBlock(480);
  const HWAVEIN h2 = Record(r.rate, next);
  ASSERT_TRUE(AwaitDone(next));
  EXPECT_TRUE(next.Unbroken());
  Stop(h2, next);
  EXPECT_EQ(CallsStartingWith("OpenStream"), r.opened);
  const PortAudioStats s = Stats();
  EXPECT_EQ(s.streams_reused, r.reused);
  EXPECT_EQ(s.dead_streams, r.dead);
}

INSTANTIATE_TEST_SUITE_P(Reopens, ParkedStream, ::testing::ValuesIn(kReopens), CaseName());

TEST_F(PortAudioBackend, AParkedStreamWhoseAbortFailsIsClosedAllTheSame) {
  fake_->Fail(Call::kAbortStream, paUnanticipatedHostError, 1);
  Block& b = NewBlock(480);
  const HWAVEIN h = Record(48000, b);
  ASSERT_TRUE(AwaitDone(b));
  Stop(h, b);
  EXPECT_TRUE(AwaitCounts([](const Counts& c) { return c.closed == 1 && c.running == 0; }));
}

// --- a stream that ends by itself (its server died) ----------------------------------------------

TEST_F(PortAudioBackend, ARecordingWhoseStreamEndsGoesOnByItselfOnAFreshStream) {
  StartUp();
  Block& b = NewBlock(24000);  // half a second: the stream ends while it fills
  const HWAVEIN h = Record(48000, b);
  ASSERT_TRUE(AwaitCounts([](const Counts& c) { return c.callbacks >= 1; }));
  fake_->EndStreams();
  EXPECT_TRUE(AwaitDone(b)) << "the recording did not go on";
  EXPECT_EQ(waveInGetDeviceError(h), MMSYSERR_NOERROR);
  Stop(h, b);
  EXPECT_EQ(Stats().dead_streams, 1u);
  EXPECT_EQ(CallsStartingWith("StartStream"),
            (std::vector<std::string>{"StartStream s1@48000", "StartStream s2@48000"}));
  // PortAudio was started again in between, so a server that came back is found.
  EXPECT_EQ(fake_->CallCount(Call::kInitialize), 2);
}

TEST_F(PortAudioBackend, ARecordingWhoseServerStaysAwayReportsTheFailureByItself) {
  StartUp();
  Block& b = NewBlock(24000);
  const HWAVEIN h = Record(48000, b);
  ASSERT_TRUE(AwaitCounts([](const Counts& c) { return c.callbacks >= 1; }));
  fake_->SetDevices({}, paNoDevice);
  const int woken = wakes.load();
  fake_->EndStreams();
  EXPECT_EQ(AwaitDeviceError(h), MMSYSERR_NODRIVER);
  EXPECT_GT(wakes.load(), woken);
  EXPECT_FALSE(b.Done());
  Stop(h, b);
}

// waveInStop keeps the stream running without a sink; one that dies then is opened afresh on the
// next start, never started again (a real start of a dead stream never returns).
TEST_F(PortAudioBackend, AStoppedStreamThatEndedIsNotStartedAgain) {
  StartUp();
  Block& b = NewBlock(24000);
  const HWAVEIN h = Record(48000, b);
  ASSERT_TRUE(AwaitCounts([](const Counts& c) { return c.callbacks >= 1; }));
  EXPECT_EQ(waveInStop(h), MMSYSERR_NOERROR);
  fake_->EndStreams();
  ASSERT_TRUE(AwaitCounts([](const Counts& c) { return c.running == 0; }));
  EXPECT_EQ(waveInStart(h), MMSYSERR_NOERROR);
  EXPECT_TRUE(AwaitDone(b));
  Stop(h, b);
  EXPECT_EQ(Stats().dead_streams, 1u);
}

// --- a stream whose callbacks stop ---------------------------------------------------------------

// A recording stream falls silent and stays active. Asked for its time, a stream waiting on a
// frozen server answers: the recording goes on once the callbacks do, with no failure and no click.
// One whose audio thread is stuck inside the sound library (libpulse deadlocks on the connection of
// a server killed while it held a block) never answers: it is left behind like a stuck start (never
// aborted or closed, whose calls would hang too), the recording is reported failed, and a new open
// records.
TEST_F(PortAudioBackend, ARecordingStreamThatFallsSilentIsAskedForItsTimeAndLeftIfItNeverAnswers) {
  struct Case {
    const char* what;
    bool answers;
  };
  for (const Case& c : {Case{"a frozen server", true}, Case{"stuck in the library", false}}) {
    SCOPED_TRACE(c.what);
    StartUp();
    Block& b = NewBlock(24000);  // half a second: it falls silent while it fills
    const HWAVEIN h = Record(48000, b);
    ASSERT_TRUE(AwaitCounts([](const Counts& n) { return n.callbacks >= 1; }));
    if (!c.answers) fake_->Hang(Call::kGetStreamTime);
    const auto t0 = Clock::now();
    fake_->StallStreams(true);
    if (c.answers) {
      // Several periods of silence, each asked about once.
      ASSERT_TRUE(Eventually([&] { return fake_->CallCount(Call::kGetStreamTime) >= 3; }));
      EXPECT_EQ(waveInGetDeviceError(h), MMSYSERR_NOERROR);
      EXPECT_LT(fake_->CallCount(Call::kGetStreamTime), 6) << "asked more often than it fell silent";
      fake_->StallStreams(false);
      EXPECT_TRUE(AwaitDone(b)) << "the recording did not go on";
      EXPECT_EQ(waveInGetDeviceError(h), MMSYSERR_NOERROR);
      Stop(h, b);
      EXPECT_EQ(Stats().calls_given_up, 0u);
      EXPECT_EQ(Stats().dead_streams, 0u);
      continue;
    }
    EXPECT_EQ(AwaitDeviceError(h), MMSYSERR_NODRIVER);
    const auto took = Clock::now() - t0;
    EXPECT_GE(took, std::chrono::milliseconds(kStallMillis + kProbeLimitMillis));
    EXPECT_LT(took, std::chrono::milliseconds(kStallMillis + kProbeLimitMillis) + 5s);
    EXPECT_EQ(Stats().calls_given_up, 1u);
    EXPECT_FALSE(b.Done());
    Stop(h, b);
    std::printf("a silent stream that never answered was left after %.1f ms\n",
                std::chrono::duration<double, std::milli>(took).count());

    // Later streams run: the next open records.
    fake_->StallStreams(false);
    Block& next = NewBlock(480);
    const HWAVEIN h2 = Record(48000, next);
    EXPECT_TRUE(AwaitDone(next)) << "nothing recorded after the stuck stream";
    Stop(h2, next);

    EndBackend();
    const std::vector<std::string> calls = fake_->Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "AbortStream s1@48000"), 0);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "CloseStream s1@48000"), 0);
    EXPECT_EQ(fake_->CallCount(Call::kTerminate), 0) << "PortAudio terminated under a stuck stream";
    // The library lets go at last; its stream stays open, unused.
    fake_->Release(Call::kGetStreamTime);
    fake_->EndStreams();
    streams_left_open_ = 1;
    terminated_ = false;
  }
}

// Parked when it falls silent and never answers: it is left, not closed (the close would hang the
// coordinator for good), and the next open records on a new stream.
TEST_F(PortAudioBackend, AParkedStreamThatFallsSilentAndNeverAnswersIsLeftNotClosed) {
  StartUp();
  Block& b = NewBlock(480);
  const HWAVEIN h = Record(48000, b);
  ASSERT_TRUE(AwaitDone(b));
  Stop(h, b);
  fake_->Hang(Call::kGetStreamTime);
  fake_->StallStreams(true);
  ASSERT_TRUE(Eventually([&] { return Stats().calls_given_up == 1; }));
  EXPECT_EQ(CallsStartingWith("AbortStream"), std::vector<std::string>{});
  EXPECT_EQ(CallsStartingWith("CloseStream"), std::vector<std::string>{});
  fake_->StallStreams(false);
  Block& next = NewBlock(480);
  const HWAVEIN h2 = Record(48000, next);
  EXPECT_TRUE(AwaitDone(next)) << "nothing recorded after the stuck stream";
  Stop(h2, next);
  EXPECT_EQ(CallsStartingWith("StartStream"),
            (std::vector<std::string>{"StartStream s1@48000", "StartStream s2@48000"}));

  EndBackend();
  EXPECT_EQ(CallsStartingWith("CloseStream s1"), std::vector<std::string>{});
  fake_->Release(Call::kGetStreamTime);
  fake_->EndStreams();
  streams_left_open_ = 1;
  terminated_ = false;
}

// --- a failure at each call ----------------------------------------------------------------------

// One PortAudio call failing with one code, and what the window learns.
struct Failure {
  const char* name;
  Call call;
  PaError code;
  int times;            // -1: every time
  MMRESULT reported;    // waveInGetDeviceError; 0: the block records
  int initializations;  // Pa_Initialize calls by the end of the block, the start-up's included
};

class FailingCall : public PortAudioBackendTest, public ::testing::WithParamInterface<Failure> {};

const Failure kFailures[] = {
    {"InitializeFails", Call::kInitialize, paUnanticipatedHostError, -1, MMSYSERR_NODRIVER, 2},
    {"TheListHasNoDeviceInfo", Call::kGetDeviceInfo, paInternalError, -1, MMSYSERR_NODRIVER, 2},
    {"TheDefaultInputIsUnknown", Call::kGetDefaultInputDevice, paInternalError, -1, 0, 1},
    {"ARefusedRateIsAFormatError", Call::kOpenStream, paInvalidSampleRate, -1, WAVERR_BADFORMAT, 1},
    {"ARefusedSampleFormatIsAFormatError", Call::kOpenStream, paSampleFormatNotSupported, -1,
     WAVERR_BADFORMAT, 1},
    {"ABusyDeviceIsReportedAfterTheListIsReadAgain", Call::kOpenStream, paDeviceUnavailable, -1,
     MMSYSERR_ALLOCATED, 2},
    {"ADeviceBusyOnceRecordsAfterTheListIsReadAgain", Call::kOpenStream, paDeviceUnavailable, 1, 0,
     2},
    {"AnOpenWithoutMemory", Call::kOpenStream, paInsufficientMemory, -1, MMSYSERR_NOMEM, 2},
    {"AnOpenOfAnInvalidDevice", Call::kOpenStream, paInvalidDevice, -1, MMSYSERR_BADDEVICEID, 2},
    {"AnOpenOnAnUninitialisedLibrary", Call::kOpenStream, paNotInitialized, -1, MMSYSERR_NODRIVER,
     2},
    {"AnOpenFailingOtherwise", Call::kOpenStream, paUnanticipatedHostError, -1, MMSYSERR_ERROR, 2},
    {"TheFinishedCallbackIsRefused", Call::kSetStreamFinishedCallback, paInternalError, -1, 0, 1},
    {"AStartOfABusyDevice", Call::kStartStream, paDeviceUnavailable, -1, MMSYSERR_ALLOCATED, 1},
    {"AStartFailingOtherwise", Call::kStartStream, paUnanticipatedHostError, -1, MMSYSERR_ERROR, 1},
};

TEST_P(FailingCall, IsReportedForTheDeviceOrRecoveredFrom) {
  const Failure& f = GetParam();
  fake_->Fail(f.call, f.code, f.times);
  StartUp();
  Block& b = NewBlock(480);
  const HWAVEIN h = Record(48000, b);
  if (f.reported != MMSYSERR_NOERROR) {
    EXPECT_EQ(AwaitDeviceError(h), f.reported);
    EXPECT_GE(wakes.load(), 1) << "the window was not woken for the failure";
    EXPECT_FALSE(b.Done());
  } else {
    EXPECT_TRUE(AwaitDone(b));
    EXPECT_EQ(waveInGetDeviceError(h), MMSYSERR_NOERROR);
  }
  Stop(h, b);
  EXPECT_EQ(fake_->CallCount(Call::kInitialize), f.initializations);

  // Back to normal: the failure cleared, the next open records.
  fake_->Fail(f.call, paNoError);
  Block& again = NewBlock(480);
  const HWAVEIN h2 = Record(48000, again);
  EXPECT_TRUE(AwaitDone(again));
  Stop(h2, again);
}

INSTANTIATE_TEST_SUITE_P(Failures, FailingCall, ::testing::ValuesIn(kFailures), CaseName());

}  // namespace
}  // namespace quorvel::platform

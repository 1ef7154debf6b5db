// The wave input layer on the real sound server when the server dies between the open and the
// start of a stream: the start answers at once (the backend starts in the background), the backend
// gives the start up within a bound and reports the failure for the device, and once the server is
// back a new open records again. Labelled e2e; run under
// scripts/lib/sound-server.sh, which this test kills and restarts. A start that never returns stays
// inside PortAudio for the rest of the run, so this test has a program of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "platform/wave_format.h"
#include "e2e/sound_server.h"
#include "platform/portaudio_backend.h"
#include "platform/wave_backend.h"
#include "platform/wave_in.h"

namespace quorvel {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using namespace platform;

using testing::Mono16;

class StuckStart : public ::testing::Test {
 protected:
  void SetUp() override {
    QUORVEL_REQUIRE_PRIVATE_SOUND_SERVER();
    backend_ = CreatePortAudioBackend();
    SetWaveInBackend(backend_);
  }
  void TearDown() override {
    SetWaveInBackend(nullptr);
    backend_.reset();
    EXPECT_TRUE(testing::BringServerBack());
  }
  std::shared_ptr<WaveInBackend> backend_;
};

TEST_F(StuckStart, AStartAfterTheServerDiedGivesUpWithinABoundAndANewOpenRecordsOnceItIsBack) {
  const WAVEFORMATEX format = Mono16(48000);
  HWAVEIN h = 0;
  ASSERT_EQ(waveInOpen(&h, 0, &format, 0, 0, 0), MMSYSERR_NOERROR);
  // The stream is opened in the background: the kill must come after it is open.
  const auto opened_by = Clock::now() + 5s;
  while (GetPortAudioStats(*backend_).streams_opened == 0 && Clock::now() < opened_by)
    std::this_thread::sleep_for(1ms);
  ASSERT_EQ(GetPortAudioStats(*backend_).streams_opened, 1u) << "the stream did not open";
  ASSERT_TRUE(testing::KillServer());
  std::this_thread::sleep_for(30ms);
  MMRESULT started = MMSYSERR_NOERROR;
  const auto t0 = Clock::now();
  {
    testing::HangGuard guard(10s, "waveInStart after the server died");
    started = waveInStart(h);
  }
  const auto answered = Clock::now() - t0;
  EXPECT_EQ(started, MMSYSERR_NOERROR);
  EXPECT_LT(answered, 50ms) << "waveInStart waited on the sound system";
  MMRESULT failure = MMSYSERR_NOERROR;
  while ((failure = waveInGetDeviceError(h)) == MMSYSERR_NOERROR && Clock::now() < t0 + 5s)
    std::this_thread::sleep_for(1ms);
  const auto took = Clock::now() - t0;
  std::printf("waveInStart after the server died: answered in %.2f ms, failure %u after %.1f ms\n",
              std::chrono::duration<double, std::milli>(answered).count(), failure,
              std::chrono::duration<double, std::milli>(took).count());
  EXPECT_NE(failure, MMSYSERR_NOERROR) << "the failed start was never reported";
  EXPECT_LT(took, 1s);
  EXPECT_EQ(waveInReset(h), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInClose(h), MMSYSERR_NOERROR);

  ASSERT_TRUE(testing::RestartServer());
  std::vector<char> buffer(2 * 4800);
  WAVEHDR header;
  header.lpData = buffer.data();
  header.dwBufferLength = static_cast<std::uint32_t>(buffer.size());
  {
    testing::HangGuard guard(10s, "a new open, start and block once the server is back");
    ASSERT_EQ(waveInOpen(&h, 0, &format, 0, 0, 0), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInPrepareHeader(h, &header, sizeof header), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInStart(h), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInAddBuffer(h, &header, sizeof header), MMSYSERR_NOERROR);
    const auto deadline = Clock::now() + 5s;
    while (!(header.dwFlags.load(std::memory_order_acquire) & WHDR_DONE) && Clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(header.dwFlags.load() & WHDR_DONE) << "no block once the server was back";
    EXPECT_EQ(header.dwBytesRecorded, buffer.size());
    waveInReset(h);
    waveInUnprepareHeader(h, &header, sizeof header);
    EXPECT_EQ(waveInClose(h), MMSYSERR_NOERROR);
  }
  const PortAudioStats stats = GetPortAudioStats(*backend_);
  std::printf("calls given up: %llu\n", static_cast<unsigned long long>(stats.calls_given_up));
}

}  // namespace
}  // namespace quorvel

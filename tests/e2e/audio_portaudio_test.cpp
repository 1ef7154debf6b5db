// Real sound through PortAudio: records from the system's default input when there is one.
// Labelled e2e (ctest -L e2e). With QUORVEL_E2E_TONE_HZ set, a tone of that frequency is expected
// at the input (e.g. played into a null sink whose monitor is the default source). Under
// scripts/lib/sound-server.sh the tests also play their own tones into the server's sink; in CI a
// missing input or server fails the tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "audio/block_wait.h"
#include "audio/capture_module.h"
#include "e2e/portaudio_suite.h"
#include "e2e/sound_server.h"
#include "platform/portaudio_backend.h"
#include "sound/continuity.h"
#include "sound/player.h"
#include "sound/test_signals.h"

namespace quorvel {
namespace {

using Clock = std::chrono::steady_clock;

class PortAudioCapture : public testing::PortAudioSuite {
 protected:
  void SetUp() override {
    if (platform::waveInGetNumDevs() == 0) {
      if (testing::InCi()) FAIL() << "no sound input device: PortAudio lists no input";
      GTEST_SKIP() << "no sound input device: PortAudio lists no input";
    }
    Module1::ResetForTests();
    Module1::SetHooks({[this] { return rate_text_; },
                       [this](const std::string& text) { boxes_.push_back(text); }, nullptr});
  }
  void TearDown() override { Module1::ResetForTests(); }

  static bool WaitDone(std::chrono::milliseconds limit) {
    return testing::WaitForBlock(limit, std::chrono::microseconds(200));
  }

  std::string rate_text_ = "48000";
  std::vector<std::string> boxes_;
};

TEST_F(PortAudioCapture, DeviceNamesFitTheCapabilityField) {
  std::vector<std::string> names;
  const std::int32_t n = Module1::ListInputDevices(names);
  ASSERT_GT(n, 0);
  ASSERT_EQ(names.size(), static_cast<std::size_t>(n) + 1);
  for (std::int32_t i = 1; i <= n; ++i) {
    EXPECT_FALSE(names[i].empty()) << i;
    EXPECT_LE(names[i].size(), 31u) << i;
  }
}

TEST_F(PortAudioCapture, RecordsABlockAtTheRequestedRate) {
  Module1::lngBufferBytes = 2 * 24000;  // 0.5 s
  const auto t0 = Clock::now();
  ASSERT_TRUE(Module1::StartInput()) << (boxes_.empty() ? "" : boxes_[0]);
  ASSERT_TRUE(boxes_.empty()) << boxes_[0];
  ASSERT_TRUE(WaitDone(std::chrono::seconds(5)));
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  EXPECT_GT(seconds, 0.4) << "24000 samples at 48000 Hz cannot arrive sooner";
  EXPECT_EQ(Module1::whdr.dwBytesRecorded, 48000u);

  if (const char* tone = std::getenv("QUORVEL_E2E_TONE_HZ")) {
    // Frequency from the rising zero crossings, interpolated between samples.
    double prev = 0, first = -1, last = -1;
    int crossings = 0;
    Module1::ReadSample(0, prev);
    for (std::int32_t i = 1; i < 24000; ++i) {
      double v = 0;
      Module1::ReadSample(i, v);
      if (prev < 0 && v >= 0) {
        const double t = i - 1 + (-prev) / (v - prev);
        if (first < 0) first = t;
        last = t;
        ++crossings;
      }
      prev = v;
    }
    ASSERT_GT(crossings, 2) << "no tone at the input";
    const double hz = (crossings - 1) * 48000.0 / (last - first);
    EXPECT_NEAR(hz, std::atof(tone), std::atof(tone) * 0.01);
    std::printf("measured tone: %.2f Hz\n", hz);
  }
  Module1::StopInput();
}

TEST_F(PortAudioCapture, ReopeningForEveryShortBlockKeepsDelivering) {
  Module1::lngBufferBytes = 128;  // 64 samples, 1.3 ms
  const auto before = platform::GetPortAudioStats(*backend_);
  for (int block = 0; block < 200; ++block) {
    ASSERT_TRUE(Module1::StartInput());
    ASSERT_TRUE(boxes_.empty()) << boxes_[0];
    ASSERT_TRUE(WaitDone(std::chrono::seconds(5))) << "block " << block;
    Module1::StopInput();
  }
  const auto after = platform::GetPortAudioStats(*backend_);
  EXPECT_LE(after.streams_opened - before.streams_opened, 2u);
  EXPECT_GE(after.streams_reused - before.streams_reused, 198u);
}

TEST_F(PortAudioCapture, ParkedStreamIsReallyClosedAfterIdleAndNewRateOpensAfresh) {
  Module1::lngBufferBytes = 128;
  ASSERT_TRUE(Module1::StartInput());
  ASSERT_TRUE(WaitDone(std::chrono::seconds(5)));
  Module1::StopInput();
  const auto parked = platform::GetPortAudioStats(*backend_);
  std::this_thread::sleep_for(std::chrono::milliseconds(platform::kParkMillis + 300));
  const auto idle = platform::GetPortAudioStats(*backend_);
  EXPECT_EQ(idle.streams_closed, parked.streams_closed + 1);

  rate_text_ = "44100";
  ASSERT_TRUE(Module1::StartInput());
  ASSERT_TRUE(WaitDone(std::chrono::seconds(5)));
  Module1::StopInput();
  rate_text_ = "22050";
  ASSERT_TRUE(Module1::StartInput());  // another rate: the parked 44100 stream is not reused
  ASSERT_TRUE(WaitDone(std::chrono::seconds(5)));
  Module1::StopInput();
  const auto end = platform::GetPortAudioStats(*backend_);
  EXPECT_EQ(end.streams_opened, idle.streams_opened + 2);
  EXPECT_EQ(end.streams_reused, idle.streams_reused);
  EXPECT_EQ(end.streams_closed, idle.streams_closed + 1);
}

// Index of the first sample from which `samples` hold sound (a window of 10 ms with an RMS
// above 0.05), or samples.size() when there is none.
std::size_t SoundStart(const std::vector<double>& samples, int rate) {
  const auto w = static_cast<std::size_t>(rate / 100);
  for (std::size_t at = 0; at + w <= samples.size(); at += w) {
    double sum = 0;
    for (std::size_t i = at; i < at + w; ++i) sum += samples[i] * samples[i];
    if (std::sqrt(sum / static_cast<double>(w)) > 0.05) return at;
  }
  return samples.size();
}

// Blocks recorded the way the measurement loop records them (read, stop, start at once) hold
// unbroken sound: the continuity tone shows no sample lost or doubled, no silence and no dip inside
// any block, and the input reports no overflow. A second client records the same source all along
// (testing::Recorder), so a failure says where the sound went missing: in the server, before any
// client had it, when that recording breaks too; on our side of the server (ALSA's pulse plug-in,
// PortAudio, our capture) when it stays whole.
TEST_F(PortAudioCapture, EveryBlockIsUnbrokenSound) {
  QUORVEL_REQUIRE_SOUND_SERVER();
  struct Case {
    const char* rate;
    int n;
    int blocks;
  };
  for (const Case& c : {Case{"5512", 8192, 5}, Case{"48000", 16384, 16}}) {
    SCOPED_TRACE(c.rate);
    const int rate = std::atoi(c.rate);
    rate_text_ = c.rate;
    Module1::lngBufferBytes = 2 * c.n;
    testing::Recorder server(rate);
    ASSERT_TRUE(server.Running());
    const double seconds = static_cast<double>(c.blocks + 1) * c.n / rate + 3;
    testing::Player player(
        testing::ToPcm16(testing::Tones(48000, seconds, testing::ContinuityPartials(rate))), 48000);
    ASSERT_TRUE(player.Running());
    // The capture starts once the tone has reached the source: a player may take a while to
    // start on a busy machine.
    // One read per look: the recording grows between two reads, and a start looked for in the
    // first but compared with the second's length is found where there is none.
    const auto tone_reached = [&] {
      const std::vector<double> so_far = server.Samples();
      return SoundStart(so_far, rate) < so_far.size();
    };
    const auto limit = Clock::now() + std::chrono::seconds(10);
    while (!tone_reached() && Clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(tone_reached()) << "the tone did not reach the server's source within 10 s";
    const auto tone_seen = Clock::now();

    const std::uint64_t overflows_before = Module1::InputOverflows();
    std::vector<std::string> broken;  // one line per broken block
    int jumps = 0, dips = 0;
    double min_level = 1;
    ASSERT_TRUE(Module1::StartInput());
    for (int block = 0; block <= c.blocks; ++block) {
      ASSERT_TRUE(WaitDone(std::chrono::seconds(10))) << "block " << block;
      std::vector<double> samples(static_cast<std::size_t>(c.n));
      for (int i = 0; i < c.n; ++i) Module1::ReadSample(i, samples[static_cast<std::size_t>(i)]);
      Module1::StopInput();
      Module1::StartInput();
      if (block == 0) continue;  // the capture's own start
      const testing::Continuity found = testing::CheckContinuity(samples);
      double rms = 0;
      for (double v : samples) rms += v * v;
      rms = std::sqrt(rms / c.n);
      EXPECT_GT(rms, 0.1) << "block " << block << ": the tone did not arrive";
      if (!found.Unbroken()) {
        broken.push_back("block " + std::to_string(block) + ": " + std::to_string(found.jumps) +
                         " jumps, " + std::to_string(found.dips) + " dips (lowest " +
                         std::to_string(found.min_level) + " of the usual level), the first at " +
                         std::to_string(found.first_break * testing::kContinuityWindow * 1000 /
                                        rate) +
                         " ms");
      }
      jumps += found.jumps;
      dips += found.dips;
      min_level = std::min(min_level, found.min_level);
    }
    Module1::StopInput();
    const std::uint64_t overflows = Module1::InputOverflows() - overflows_before;

    // The server's recording, once it has caught up with the capture (it hands its sound on
    // with up to its 1000 ms of latency), from the tone's start (less its first 0.1 s) to the end
    // of the capture.
    const auto span = static_cast<std::size_t>(
        std::chrono::duration<double>(Clock::now() - tone_seen).count() * rate);
    const auto caught_up = [&] {
      const std::vector<double> so_far = server.Samples();
      return so_far.size() >= SoundStart(so_far, rate) + span;
    };
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (!caught_up() && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::vector<double> all = server.Stop();
    const std::size_t from = SoundStart(all, rate) + static_cast<std::size_t>(rate / 10);
    const std::size_t to = std::min(all.size(), SoundStart(all, rate) + span);
    ASSERT_GT(to, from + static_cast<std::size_t>(c.blocks * c.n)) << "the server's recording";
    const testing::Continuity at_server = testing::CheckContinuity(
        std::vector<double>(all.begin() + static_cast<std::ptrdiff_t>(from),
                            all.begin() + static_cast<std::ptrdiff_t>(to)));
    const std::string where = at_server.Unbroken()
                                  ? "lost on our side of the server: its own recording is whole"
                                  : "lost in the server: its own recording breaks too";
    for (const std::string& b : broken) ADD_FAILURE() << b << "; " << where;
    EXPECT_TRUE(at_server.Unbroken())
        << "the server's own recording: " << at_server.jumps << " jumps, " << at_server.dips
        << " dips (lowest " << at_server.min_level << " of the usual level)";
    EXPECT_EQ(overflows, 0u);
    std::printf("%s Hz, N = %d: %d blocks, %d jumps, %d dips (lowest window %.3f of the usual "
                "level), %llu overflows; the server's own recording of %.1f s: %d jumps, %d dips\n",
                c.rate, c.n, c.blocks, jumps, dips, min_level,
                static_cast<unsigned long long>(overflows),
                static_cast<double>(to - from) / rate, at_server.jumps, at_server.dips);
  }
}

}  // namespace
}  // namespace quorvel

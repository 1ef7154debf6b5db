// Real sound through the system's wave input (winmm): the capture module records one block at
// 5512 Hz from input device 0 and finds the tone that QUORVEL_E2E_TONE_HZ names in it. Under Wine
// the input is Wine's PulseAudio driver, so a tone played into a null sink whose monitor is the
// default source comes back here. scripts/test-windows runs this when a sound server is set up.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "audio/block_wait.h"
#include "audio/capture_module.h"
#include "platform/wave_in.h"

namespace quorvel {
namespace {

using Clock = std::chrono::steady_clock;
constexpr double kRate = 5512;
constexpr std::int32_t kSamples = 8192;  // 1.486 s

class SystemCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetWaveInBackend(nullptr);  // the system's backend
    Module1::ResetForTests();
    Module1::SetHooks({.rate_text = [] { return std::string("5512"); },
                       .error_box = [this](const std::string& text) { boxes_.push_back(text); },
                       .block_done = nullptr});
  }
  void TearDown() override { Module1::ResetForTests(); }

  std::vector<std::string> boxes_;
};

TEST_F(SystemCapture, ListsTheSystemsInputDevices) {
  std::vector<std::string> names;
  const std::int32_t n = Module1::ListInputDevices(names);
  ASSERT_GT(n, 0) << "the system lists no sound input";
  for (std::int32_t i = 1; i <= n; ++i) {
    std::printf("input device %d: %s\n", i - 1, names[i].c_str());
    EXPECT_FALSE(names[i].empty()) << i;
    EXPECT_LE(names[i].size(), 31u) << i;
  }
}

TEST_F(SystemCapture, RecordsABlockWithThePlayedTone) {
  const char* tone = std::getenv("QUORVEL_E2E_TONE_HZ");
  ASSERT_NE(tone, nullptr) << "QUORVEL_E2E_TONE_HZ names the tone played at the input";
  Module1::lngBufferBytes = 2 * kSamples;
  const auto t0 = Clock::now();
  ASSERT_TRUE(Module1::StartInput()) << (boxes_.empty() ? "" : boxes_[0]);
  ASSERT_TRUE(boxes_.empty()) << boxes_[0];
  ASSERT_TRUE(testing::WaitForBlock(std::chrono::seconds(10), std::chrono::milliseconds(1)));
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  EXPECT_GT(seconds, 0.9 * kSamples / kRate) << "the block cannot arrive sooner than it lasts";
  EXPECT_EQ(Module1::whdr.dwBytesRecorded, 2u * kSamples);

  // The tone's period from the rising zero crossings, interpolated between samples. The median
  // period stands for the block: on a busy machine the sound path may drop or pad a few
  // milliseconds, which spoils the periods around the gap but not the median.
  std::vector<double> periods;
  double prev = 0, last = -1;
  Module1::ReadSample(0, prev);
  for (std::int32_t i = 1; i < kSamples; ++i) {
    double v = 0;
    Module1::ReadSample(i, v);
    if (prev < 0 && v >= 0) {
      const double t = i - 1 + (-prev) / (v - prev);
      if (last >= 0) periods.push_back(t - last);
      last = t;
    }
    prev = v;
  }
  const double expected_hz = std::atof(tone);
  ASSERT_GT(periods.size(), 0.5 * expected_hz * kSamples / kRate) << "no tone at the input";
  std::vector<double> sorted = periods;
  std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
  const double median = sorted[sorted.size() / 2];
  const auto steady = std::count_if(periods.begin(), periods.end(), [&](double p) {
    return std::abs(p - median) < 0.02 * median;
  });
  const double hz = kRate / median;
  std::printf("recorded for %.3f s; measured tone: %.2f Hz; %zu of %zu periods off\n", seconds, hz,
              periods.size() - static_cast<std::size_t>(steady), periods.size());
  EXPECT_NEAR(hz, expected_hz, expected_hz * 0.01);
  EXPECT_GE(static_cast<double>(steady), 0.9 * static_cast<double>(periods.size()))
      << "the recording is broken up";
  Module1::StopInput();
}

}  // namespace
}  // namespace quorvel

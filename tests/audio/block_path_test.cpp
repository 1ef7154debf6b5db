// The block path outside the window: scaling and overload, the readout with its kept peak
// position from block to block, the peak's level and the finer estimate, and the advice on them.
#include "audio/block_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace quorvel {
namespace {

std::vector<std::int16_t> Sine(double hz, int rate, int n, double amplitude) {
  std::vector<std::int16_t> v(n);
  for (int i = 0; i < n; ++i)
    v[i] = static_cast<std::int16_t>(std::lround(amplitude * 32767 * std::sin(2 * std::numbers::pi * hz * i / rate)));
  return v;
}

TEST(ScaleSample, MapsRawSamplesOntoMinusOneToOneAndHalfScaleIsNoOverload) {
  struct Case { std::int16_t raw; double scaled; bool overload; } cases[] = {
      {0, 0.0, false},          {16384, 0.5, false},  {-16384, -0.5, false},
      {16385, 0.500030517578125, true}, {-16385, -0.500030517578125, true},
      {32767, 0.999969482421875, true}, {-32768, -1.0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(ScaleSample(c.raw), c.scaled);
    EXPECT_EQ(IsOverload(ScaleSample(c.raw)), c.overload);
  }
}

TEST(CaptureBufferBytes, HoldsTwoBytesForEverySampleOfTheLength) {
  struct Case { double bins; std::int32_t bytes; } cases[] = {
      {64, 128}, {8192, 16384}, {16384, 32768},
      {100.25, 200},  // 200.5: a half rounds to even
      {100.75, 202},  // 201.5
      {0, 0}, {2e9, 0},  // 4e9 does not fit: nothing is allocated
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bins);
    EXPECT_EQ(CaptureBufferBytes(c.bins), c.bytes);
  }
}

TEST(UpdateTime, StepsOf50MsOnTopOfTheOneMillisecondPoll) {
  struct Case { int value; int interval_ms; const char* caption; } cases[] = {
      {0, 1, "T=  0 ms"}, {1, 51, "T=  50 ms"}, {7, 351, "T=  350 ms"}, {40, 2001, "T=  2000 ms"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(TickIntervalMs(c.value), c.interval_ms);
    EXPECT_EQ(UpdateTimeCaption(c.value), c.caption);
  }
}

TEST(BlockPath, OneOverloadedSampleAnywhereTurnsOnlyItsBlockRed) {
  BlockPath path(5512, 64);
  std::vector<std::int16_t> block(64, 0);
  block[63] = 16385;
  EXPECT_EQ(path.Process(block).trace_color, kTraceRed);
  block[63] = 16384;
  EXPECT_EQ(path.Process(block).trace_color, kTraceGreen);
  block[0] = -16385;
  EXPECT_EQ(path.Process(block).trace_color, kTraceRed);
}

TEST(BlockPath, ReadsTonesInWholeHertzWithTheirLevelAndAFinerEstimate) {
  struct Case { double hz; int rate; int bins; const char* readout; } cases[] = {
      // 124 Hz lies 0.29 of a bin above bin 184 (123.80 Hz), which the window shows as 123.
      {124.0, 5512, 8192, "123"}, {110.3, 5512, 8192, "110"}, {74.0, 5512, 8192, "74"},
      {185.6, 5512, 16384, "185"}, {110.3, 11025, 4096, "110"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hz);
    BlockPath path(c.rate, c.bins);
    const BlockReading r = path.Process(Sine(c.hz, c.rate, c.bins, 0.01));
    EXPECT_EQ(r.readout, c.readout);
    const double bin_hz = static_cast<double>(c.rate) / c.bins;
    EXPECT_NEAR(r.peak_bin * bin_hz, c.hz, bin_hz);
    // A sine of amplitude a lies about 20 log10(a N / 2) dB high, less when it falls between bins.
    EXPECT_LE(r.peak_level_db, 20 * std::log10(0.01 * c.bins / 2) + 0.1);
    EXPECT_GE(r.peak_level_db, 20 * std::log10(0.01 * c.bins / 2) - 4.0);
    EXPECT_NEAR(r.estimate_hz, c.hz, 0.05);
  }
}

TEST(BlockPath, KeepsThePeakOfTheLastBlockWithOneWhileABlockHasNone) {
  BlockPath path(5512, 8192);
  const std::vector<std::int16_t> silence(8192, 0);
  // Before any peak the kept position reads 0, shown as 50.
  BlockReading r = path.Process(silence);
  EXPECT_EQ(r.readout, "50");
  EXPECT_FALSE(r.own_peak);
  EXPECT_EQ(r.estimate_hz, 0.0);
  r = path.Process(Sine(124.5, 5512, 8192, 0.01));
  EXPECT_EQ(r.readout, "124");
  EXPECT_TRUE(r.own_peak);
  // Silence lies below the bottom line everywhere: the readout stays, with no estimate of its own.
  r = path.Process(silence);
  EXPECT_EQ(r.readout, "124");
  EXPECT_FALSE(r.own_peak);
  EXPECT_EQ(r.estimate_hz, 0.0);
  EXPECT_EQ(path.Process(Sine(146.0, 5512, 8192, 0.01)).readout, "146");
}

TEST(BlockPath, AReadingOnTheFlankOfALouderSoundOutsideTheBandHasNoEstimate) {
  // The finder looks above 55 Hz and up to 200 Hz only, so a loud hum below the band is read on its
  // flank at the band's edge; the top of that slope lies outside the band and is no belt's peak.
  struct Case { double hz; const char* readout; } cases[] = {
      {22.0, "55"}, {40.0, "55"}, {215.0, "199"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hz);
    BlockPath path(5512, 8192);
    const BlockReading r = path.Process(Sine(c.hz, 5512, 8192, 0.3));
    EXPECT_EQ(r.readout, c.readout);
    EXPECT_TRUE(r.own_peak);
    EXPECT_FALSE(r.has_estimate());
    EXPECT_EQ(r.estimate_hz, 0.0);
  }
  // A belt in the band beside the hum is refined as before.
  BlockPath path(5512, 8192);
  std::vector<std::int16_t> both = Sine(40.0, 5512, 8192, 0.05);
  const std::vector<std::int16_t> belt = Sine(110.3, 5512, 8192, 0.3);
  for (std::size_t i = 0; i < both.size(); ++i) both[i] = static_cast<std::int16_t>(both[i] + belt[i]);
  const BlockReading r = path.Process(both);
  EXPECT_EQ(r.readout, "110");
  EXPECT_NEAR(r.estimate_hz, 110.3, 0.05);
}

TEST(BlockPath, AShortSpanReadsAsSilenceBeyondItsEnd) {
  BlockPath short_path(5512, 8192), full_path(5512, 8192);
  std::vector<std::int16_t> tone = Sine(124.0, 5512, 4096, 0.01);
  const BlockReading a = short_path.Process(tone);
  tone.resize(8192, 0);
  const BlockReading b = full_path.Process(tone);
  EXPECT_EQ(a.readout, b.readout);
  EXPECT_EQ(a.peak_level_db, b.peak_level_db);
  EXPECT_EQ(a.estimate_hz, b.estimate_hz);
}

// The advice follows the block: its estimate against the target as given when it has one, else
// its whole-hertz reading against the target rounded to whole hertz.
TEST(BlockAdvice, OnTheEstimateWhenTheBlockHasOneElseOnTheWholeHertzReading) {
  struct Case {
    const char* name;
    const char* readout;
    bool own_peak;
    double estimate_hz, target_hz;
    const char* advice;
  } cases[] = {
      {"estimate, whole target", "124", true, 124.26, 110,
       "124.3 Hz, target 110: 14.3 Hz above, slacken the belt"},
      {"estimate, target with decimals", "108", true, 108.26, 112.37,
       "108.3 Hz, target 112.4: 4.1 Hz below, tighten the belt"},
      {"on the flank, no estimate", "55", true, 0, 110,
       "55 Hz, target 110: 55 Hz below, tighten the belt"},
      {"no peak of its own: the kept readout", "146", false, 0, 145.6,
       "146 Hz, target 146: on target"},
      {"target rounded to whole hertz", "112", false, 0, 112.4, "112 Hz, target 112: on target"},
  };
  for (const Case& c : cases) {
    const BlockReading r{.readout = c.readout, .trace_color = kTraceGreen, .peak_bin = 0,
                         .peak_level_db = 0, .own_peak = c.own_peak, .estimate_hz = c.estimate_hz};
    EXPECT_EQ(ReadingHz(r), std::stoi(c.readout)) << c.name;
    EXPECT_EQ(BlockAdvice(r, c.target_hz), c.advice) << c.name;
  }
}

}  // namespace
}  // namespace quorvel

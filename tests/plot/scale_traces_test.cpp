// Trace scaling and the peak finder: which bins become points, their heights, the end markers,
// the peak rule and the readout, with the values the window passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "plot/recording_canvas.h"
#include "plot/spectrum_plot.h"
#include "support/conversions.h"

namespace quorvel {
namespace {

constexpr double kUntouched = -12345.0;

class ScaleTracesTest : public ::testing::Test {
 protected:
  // One pass at `rate` Hz with FFT length `n`, bins 0..n/2 as the window passes them.
  std::string Run(std::int32_t rate, double n) {
    scaling.lngSampleRate = rate;
    scaling.dblBins = n;
    scaling.count = RedrawBinCount(n);
    canvas.calls.clear();
    return ScaleTraces(canvas, scaling,
                       {trace1.data(), trace2.data(), x1.data(), y1.data(), x2.data(), y2.data()},
                       label10);
  }

  // Index of the first end marker, or -1.
  static int EndIndex(const std::vector<double>& x) {
    auto it = std::find(x.begin(), x.end(), kEndMarker);
    return it == x.end() ? -1 : static_cast<int>(it - x.begin());
  }

  // Height of a level at the start values (reference 0 dB, 10 dB per division), unclamped.
  static double StartHeight(double level_db) { return (50 - level_db) / 10 * 125; }

  // The single line a pass draws: the kept peak position.
  void ExpectPeakLine(double xm) {
    ASSERT_EQ(canvas.calls.size(), 1u);
    const float x = static_cast<float>(xm);
    EXPECT_EQ(canvas.calls[0], CanvasCall::Line(x, -20, x, 1020, 0xFFFF00));
  }

  TraceScaling scaling{false, false, 0.0f, 10.0f, 0.0f, 8192, 5512, 4096};
  std::vector<double> trace1 = std::vector<double>(kTraceArraySize, 0.0);
  std::vector<double> trace2 = std::vector<double>(kTraceArraySize, 0.0);
  std::vector<double> x1 = std::vector<double>(kTraceArraySize, kUntouched);
  std::vector<double> y1 = x1, x2 = x1, y2 = x1;
  std::string label10 = kLabel10StartText;
  RecordingCanvas canvas;
};

TEST_F(ScaleTracesTest, OneConsecutivePointPerBinInTheBand) {
  struct Case {
    std::int32_t rate;
    double n;
    int first_bin, points;
  };
  for (const Case& c : {Case{5512, 8192, 75, 223}, Case{48000, 8192, 9, 26}, Case{5512, 64, 1, 2},
                        Case{11025, 16384, 75, 223},
                        // a typed rate that puts bins on both band edges: 50 and 200 Hz count
                        Case{3200, 64, 1, 4}}) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, N = " << c.n);
    std::fill(x1.begin(), x1.end(), kUntouched);
    std::fill(x2.begin(), x2.end(), kUntouched);
    std::fill(y1.begin(), y1.end(), kUntouched);
    for (int i = 0; i < kTraceArraySize; ++i) trace1[i] = -(i % 20);  // distinct heights per bin
    Run(c.rate, c.n);

    ASSERT_EQ(EndIndex(x1), c.points);
    ASSERT_EQ(EndIndex(x2), c.points);
    for (int k = 0; k < c.points; ++k) {
      const int bin = c.first_bin + k;
      const double hz = static_cast<double>(bin) * c.rate / c.n;
      ASSERT_NEAR(x1[k], (hz - 50) * 1000 / 150, 3e-4) << "point " << k;
      ASSERT_EQ(x2[k], x1[k]);
      ASSERT_EQ(y1[k], StartHeight(trace1[bin])) << "point " << k;
    }
    // The first bin above 200 Hz leaves its height at the end marker's index and nothing beyond.
    EXPECT_EQ(y1[c.points], StartHeight(trace1[c.first_bin + c.points]));
    EXPECT_EQ(x1[c.points + 1], kUntouched);
    EXPECT_EQ(y1[c.points + 1], kUntouched);
    EXPECT_EQ(EndIndex(y2), -1);
    EXPECT_EQ(y2[0], kUntouched) << "trace 2 is hidden: its heights stay as they were";
  }
}

TEST_F(ScaleTracesTest, HeightsAreClampedToTheFrame) {
  struct Case {
    double level_db, y;
  };
  for (const Case& c : {Case{50, 0}, Case{10, 500}, Case{-30, 1000}, Case{54, -50}, Case{60, -50},
                        Case{-31, 1000}}) {
    std::fill(trace1.begin(), trace1.end(), c.level_db);
    Run(5512, 8192);
    EXPECT_EQ(y1[0], c.y) << c.level_db << " dB";
    EXPECT_EQ(y1[222], c.y) << c.level_db << " dB";
  }
}

TEST_F(ScaleTracesTest, PeakIsTheHighestBinAbove55HzLowestFrequencyFirst) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, double>> levels;  // bin, dB; every other bin at 0 dB
    const char* readout;
    double xp;
  };
  const std::vector<Case> cases = {
      {"all equal: first bin above 55 Hz", {}, "55", 34.4922},
      {"strong bin 164", {{164, 40}}, "110", 402.3179},
      {"strong bin 110", {{110, 40}}, "74", 160.0912},
      {"bin 81 lies below 55 Hz", {{81, 100}}, "55", 34.4922},
      {"bin 82 lies above 55 Hz", {{82, 40}, {164, 30}}, "55", 34.4922},
      {"equal heights: lower bin", {{164, 30}, {110, 30}}, "74", 160.0912},
      {"both clamped at the top: the louder bin", {{164, 100}, {110, 60}}, "110", 402.3179},
      {"bin 297 is the last in the band", {{297, 40}, {298, 90}}, "199", 998.9133},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::fill(trace1.begin(), trace1.end(), 0.0);
    for (auto [bin, db] : c.levels) trace1[bin] = db;
    label10 = kLabel10StartText;
    EXPECT_EQ(Run(5512, 8192), c.readout);
    EXPECT_NEAR(Val(label10), c.xp, 1e-4);
    ExpectPeakLine(Val(label10));
  }
}

// Levels far above the top of the plot still rank by level: the clamp is for drawing only.
TEST_F(ScaleTracesTest, LoudestBinWinsWhenSeveralClipAtTheTop) {
  struct Case {
    const char* what;
    std::int32_t rate;
    double n;
    bool difference;
    std::vector<std::pair<int, double>> levels;  // bin, dB (trace 1); every other bin at 0 dB
    int peak_bin;
    const char* readout;
  };
  const std::vector<Case> cases = {
      {"a full-scale tone spreads over its neighbours", 5512, 8192, false,
       {{161, 70}, {162, 78}, {163, 84}, {164, 90}, {165, 86}, {166, 79}, {167, 71}}, 164, "110"},
      {"the same at 48000 Hz, N = 16384", 48000, 16384, false,
       {{34, 60}, {35, 66}, {36, 72}, {37, 80}, {38, 83}, {39, 77}, {40, 68}, {41, 61}}, 38,
       "111"},
      {"two loud tones: the stronger, higher one", 5512, 8192, false,
       {{164, 70}, {223, 76}}, 223, "150"},
      {"two loud tones: the stronger, lower one", 5512, 8192, false,
       {{164, 80}, {223, 70}}, 164, "110"},
      // Difference mode draws trace 1 - trace 2 higher the larger it is; trace 2 is 0 dB here.
      {"difference mode: the larger difference", 5512, 8192, true,
       {{164, 30}, {223, 40}}, 223, "150"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::fill(trace1.begin(), trace1.end(), 0.0);
    std::fill(trace2.begin(), trace2.end(), 0.0);
    for (auto [bin, db] : c.levels) trace1[bin] = db;
    scaling.blnTraceMath = c.difference;
    label10 = kLabel10StartText;
    EXPECT_EQ(Run(c.rate, c.n), c.readout);
    const double hz = c.peak_bin * static_cast<double>(c.rate) / c.n;
    EXPECT_NEAR(Val(label10), (hz - 50) * 6.66667, 1e-3);
    ExpectPeakLine(Val(label10));
    // Drawn clamped all the same: the peak's point sits on the top clamp.
    const int first_in_band = static_cast<int>(std::ceil(50.0 * c.n / c.rate));
    EXPECT_EQ(y1[c.peak_bin - first_in_band], -50.0);
  }
}

// Where no bin rises above the top clamp, the pass finds exactly the peak the clamped heights
// give: every reading and every kept position text stays as it was.
TEST_F(ScaleTracesTest, WithoutClippingAtTheTopThePeakIsTheOneOfTheClampedHeights) {
  struct Case {
    std::int32_t rate;
    double n;
    float ref, db_per_div;
    bool difference;
  };
  const std::vector<Case> cases = {
      {5512, 8192, 0, 10, false},  {5512, 16384, -20, 4, false}, {11025, 4096, 10, 2, false},
      {48000, 16384, 0, 10, false}, {22050, 1024, 30, 6, false},  {5512, 8192, 20, 8, true},
      {44100, 8192, -40, 3, true},
  };
  // The peak rule applied to the heights as drawn (clamped), written out bin by bin.
  auto clamped_rule = [&](const Case& c, std::string kept) {
    double best = 1000.0;
    for (int i = 0; i <= RedrawBinCount(c.n); ++i) {
      const double v = c.difference ? (trace2[i] - trace1[i]) + c.ref
                                    : static_cast<float>(c.ref + 50.0f) - trace1[i];
      const double y = std::clamp(v / c.db_per_div * 125, -50.0, 1000.0);
      const float f =
          static_cast<float>(static_cast<double>(static_cast<float>(i)) / c.n * c.rate);
      if (f > 200.0f) break;
      if (f >= 50.0f && f > 55.0f && y < best) {
        best = y;
        kept = DoubleToText(static_cast<double>(f - 50.0f) * 6.66667, ".");
      }
    }
    return kept;
  };
  std::mt19937 random(8);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, N = " << c.n << ", ref " << c.ref << ", "
                                    << c.db_per_div << " dB/div"
                                    << (c.difference ? ", difference" : ""));
    scaling.sngRefLevel = c.ref;
    scaling.sngDbPerDiv = c.db_per_div;
    scaling.blnTraceMath = c.difference;
    // The highest a level may go without rising above the top clamp, and the bottom line.
    const double top = c.ref + 50 + 0.4 * c.db_per_div;
    const double bottom = c.ref + 50 - 8 * c.db_per_div;
    std::uniform_int_distribution<int> whole_db(static_cast<int>(std::floor(bottom)) - 20,
                                                static_cast<int>(std::floor(top)));
    label10 = kLabel10StartText;
    for (int spectrum = 0; spectrum < 40; ++spectrum) {
      // Whole decibels make equal heights (ties) common; every fifth spectrum lies wholly below
      // the bottom line, so no bin passes and the kept text must carry over.
      const bool all_below = spectrum % 5 == 4;
      for (int i = 0; i < kTraceArraySize; ++i) {
        const double level = all_below ? bottom - 1 - (i % 7) : whole_db(random);
        // Difference mode: trace 1 - trace 2 = level - 50 gives the same height as `level`.
        if (c.difference) {
          trace2[i] = 0;
          trace1[i] = level - 50;
        } else {
          trace1[i] = level;
        }
      }
      const std::string expected = clamped_rule(c, label10);
      const std::string readout = Run(c.rate, c.n);
      ASSERT_EQ(label10, expected) << "spectrum " << spectrum;
      ASSERT_EQ(readout, DoubleToText(std::floor(Val(expected) / 6.6667 + 50), "."))
          << "spectrum " << spectrum;
    }
  }
}

TEST_F(ScaleTracesTest, PeakReadoutWithFewBins) {
  trace1[1] = 20;
  EXPECT_EQ(Run(5512, 64), "86");
  trace1[1] = 0;
  trace1[2] = 20;
  EXPECT_EQ(Run(5512, 64), "172");
  // A bin at exactly 55 Hz (a typed rate of 3520 Hz) is never the peak. The next one lies at
  // exactly 110 Hz and reads 109: the stored and the read-back factors differ, and the readout
  // rounds down.
  std::fill(trace1.begin(), trace1.end(), 0.0);
  trace1[1] = 40;
  trace1[2] = 10;
  EXPECT_EQ(Run(3520, 64), "109");
}

// With no point passing the peak test the kept position stays and the readout comes from it.
TEST_F(ScaleTracesTest, WithoutAPeakTheKeptPositionStays) {
  struct Case {
    const char* label;
    const char* readout;
    double xm;
  };
  for (const Case& c : {Case{"Label10", "50", 0}, Case{"160.0912", "74", 160.0912},
                        Case{"402.317888997396", "110", 402.317888997396}}) {
    SCOPED_TRACE(c.label);
    // Everything at or below the bottom line: no bin is drawn above it.
    std::fill(trace1.begin(), trace1.end(), -30.0);
    label10 = c.label;
    EXPECT_EQ(Run(5512, 8192), c.readout);
    EXPECT_EQ(label10, c.label);
    ExpectPeakLine(c.xm);

    // No bin in the band at all: one point at x = 0 with bin 1's height, marker at 1.
    std::fill(trace1.begin(), trace1.end(), 0.0);
    trace1[1] = 20;
    EXPECT_EQ(Run(48000, 64), c.readout);
    EXPECT_EQ(label10, c.label);
    EXPECT_EQ(x1[0], 0.0);
    EXPECT_EQ(y1[0], StartHeight(20));
    EXPECT_EQ(EndIndex(x1), 1);
    EXPECT_EQ(EndIndex(x2), 1);
  }
}

TEST_F(ScaleTracesTest, KeptPositionIsPlainDigitsWithAPoint) {
  trace1[164] = 40;
  Run(5512, 8192);
  EXPECT_TRUE(std::regex_match(label10, std::regex(R"(\d+\.\d+)"))) << label10;
  EXPECT_EQ(label10.size(), 16u) << "15 significant digits and the point: " << label10;
  // Read back by the next pass (no new peak) as the same position.
  std::fill(trace1.begin(), trace1.end(), -40.0);
  const std::string kept = label10;
  EXPECT_EQ(Run(5512, 8192), "110");
  EXPECT_EQ(label10, kept);
}

TEST_F(ScaleTracesTest, DifferenceModePutsIdenticalTracesOnOneLine) {
  struct Case {
    float ref;
    double y;
  };
  for (int i = 0; i < kTraceArraySize; ++i) trace1[i] = trace2[i] = -(i % 37) + 12.5;
  scaling.blnTraceMath = true;
  for (const Case& c : {Case{0, 0}, Case{60, 750}, Case{-60, -50}}) {
    scaling.sngRefLevel = c.ref;
    Run(5512, 8192);
    ASSERT_EQ(EndIndex(x1), 223);
    for (int k = 0; k < 223; ++k) ASSERT_EQ(y1[k], c.y) << "ref " << c.ref << ", point " << k;
  }
}

TEST_F(ScaleTracesTest, Trace2OffsetMovesItDownOneDivisionPer10Db) {
  for (int i = 0; i < kTraceArraySize; ++i) trace1[i] = trace2[i] = -(i % 20);
  scaling.blnShowTrace2 = true;
  scaling.sngT2Offset = 10;
  Run(5512, 8192);
  ASSERT_EQ(EndIndex(x2), 223);
  for (int k = 0; k <= 223; ++k) ASSERT_EQ(y2[k], y1[k] + 125) << "point " << k;
}

TEST_F(ScaleTracesTest, PeakFollowsTrace1WhileTrace2IsShown) {
  trace1[164] = 40;  // live belt at 110 Hz
  trace2[110] = 60;  // stored trace, drawn higher at 74 Hz
  scaling.blnShowTrace2 = true;
  EXPECT_EQ(Run(5512, 8192), "110");
  // Difference mode: the highest point of trace 1 - trace 2 wins.
  scaling.blnTraceMath = true;
  trace2[164] = 10;  // difference 30 dB: clamped at the top
  trace1[82] = 2;    // difference 2 dB: lower, though the first bin above 55 Hz
  EXPECT_EQ(Run(5512, 8192), "110");
}

}  // namespace
}  // namespace quorvel

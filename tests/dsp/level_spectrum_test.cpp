#include "dsp/level_spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/fft.h"

using namespace quorvel;

namespace {

constexpr int kTraceSize = 8194;    // indices 0..8193
constexpr int kSampleSize = 16385;  // indices 0..16384
constexpr double kPi = 3.14159265358979323846;
constexpr double kUntouched = 12345.5;

// Spectrum arrays of the window's size and a trace 1 preset to a marker value.
struct Frame {
  Frame() : re(kSampleSize, 0.0), im(kSampleSize, 0.0), trace1(kTraceSize, kUntouched) {}
  void Merge(int n, TraceMode mode, double factor = 10) {
    MergeLevels(n / 2, re.data(), im.data(), trace1.data(), mode, factor);
  }
  std::vector<double> re, im, trace1;
};

// Level of one bin of magnitude re (zero imaginary component), as the merge computes it.
double LevelOf(double magnitude) {
  Frame f;
  f.re[0] = magnitude;
  f.Merge(2, TraceMode::Normal);
  return f.trace1[0];
}

}  // namespace

TEST(Levels, SilenceReadsMinus140AndOnlyBinsUpToHalfNAreWritten) {
  for (int n : {64, 1024, 16384}) {
    Frame f;
    f.Merge(n, TraceMode::Normal);
    for (int i = 0; i <= n / 2; ++i)
      ASSERT_NEAR(f.trace1[i], -140.0, 1e-12) << "n=" << n << " i=" << i;
    for (int i = n / 2 + 1; i < kTraceSize; ++i)
      ASSERT_EQ(f.trace1[i], kUntouched) << "n=" << n << " i=" << i;
  }
}

TEST(Levels, FullScaleSineOnABinReadsTwentyLogHalfN) {
  struct Case {
    int n;
    int bin;
    double db;
  } cases[] = {{64, 5, 30.1}, {8192, 300, 72.2}, {16384, 1000, 78.3}};
  for (const auto& c : cases) {
    Frame f;
    for (int t = 0; t < c.n; ++t) f.re[t] = std::sin(2 * kPi * c.bin * t / c.n);
    FFT(static_cast<std::int16_t>(c.n), f.re.data(), f.im.data());
    f.Merge(c.n, TraceMode::Normal);
    EXPECT_NEAR(f.trace1[c.bin], c.db, 0.05) << "n=" << c.n;
    EXPECT_NEAR(f.trace1[c.bin], 20 * std::log10(c.n / 2.0), 1e-3) << "n=" << c.n;
    EXPECT_LT(f.trace1[c.bin + 2], c.db - 60) << "n=" << c.n;  // leakage stays far below
  }
}

TEST(Levels, TheFloorIsAddedToTheMagnitudeNotToItsSquare) {
  // Levels worked out to 40 digits from 20 * log10(sqrt(re^2 + im^2) + 1E-07). Adding the floor
  // to the squared magnitude instead would read the 1E-09 bin at about -70 dB, not -139.9.
  struct Bin {
    double re, im, db;
  } bins[] = {
      {3.0, -4.0, 13.979400260438167},      {1e-9, 0.0, -139.91357252434715},
      {0.0, -2.5e-8, -138.06179973983887},  {4096.0, 0.001, 72.247198959567804},
      {-0.3, 0.7, -2.3657189238575180},     {1e-300, 1e-300, -140.0},
  };
  Frame f;
  for (int i = 0; i < 6; ++i) {
    f.re[i] = bins[i].re;
    f.im[i] = bins[i].im;
  }
  f.Merge(10, TraceMode::Normal);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(f.trace1[i], bins[i].db, 1e-12) << i;
}

TEST(TraceModes, MergeRules) {
  const double level = LevelOf(0.5);  // about -6.02 dB
  struct Case {
    const char* name;
    TraceMode mode;
    double factor;
    double stored;
    double expected;
    double tolerance;  // 0: exact
  } cases[] = {
      {"normal replaces a higher value", TraceMode::Normal, 10, 50.0, level, 0},
      {"normal replaces a lower value", TraceMode::Normal, 10, -90.0, level, 0},
      {"max hold takes a higher level", TraceMode::MaxHold, 10, -90.0, level, 0},
      {"max hold keeps an equal level", TraceMode::MaxHold, 10, level, level, 0},
      {"max hold keeps a higher stored value", TraceMode::MaxHold, 10, -3.0, -3.0, 0},
      {"average by 1 replaces", TraceMode::Average, 1, 20.0, level, 1e-13},
      {"average by 10 moves a tenth of the way", TraceMode::Average, 10, 0.0, level / 10, 0},
      {"average by 100 moves a hundredth", TraceMode::Average, 100, 4.0, (level - 4.0) / 100 + 4.0,
       0},
  };
  for (const auto& c : cases) {
    Frame f;
    f.re[3] = 0.5;
    f.trace1[3] = c.stored;
    f.Merge(8, c.mode, c.factor);
    if (c.tolerance == 0)
      EXPECT_EQ(f.trace1[3], c.expected) << c.name;
    else
      EXPECT_NEAR(f.trace1[3], c.expected, c.tolerance) << c.name;
  }
}

TEST(TraceModes, AverageOfSilenceIntoZeroDb) {
  struct Case {
    double factor;
    double expected;
  } cases[] = {{10, -14.0}, {1, -140.0}, {100, -1.4}};
  for (const auto& c : cases) {
    Frame f;
    std::fill(f.trace1.begin(), f.trace1.end(), 0.0);
    f.Merge(64, TraceMode::Average, c.factor);
    for (int i = 0; i <= 32; ++i) ASSERT_NEAR(f.trace1[i], c.expected, 1e-12) << "A=" << c.factor;
    EXPECT_EQ(f.trace1[33], 0.0);
  }
}

TEST(TraceModes, TheThreeFlagsAreIndependentTests) {
  // No button selected: nothing changes. Normal and Max Hold both set: Normal writes the level,
  // Max Hold then sees an equal level and keeps it. Normal and Average: the average of the level
  // with itself is the level. Max Hold and Average over a higher store: Max Hold keeps the store,
  // Average then moves it a tenth of the way.
  const double level = LevelOf(0.5);
  struct Case {
    bool normal, maxhold, average;
    double expected;
  } cases[] = {
      {false, false, false, 7.0},
      {true, true, false, level},
      {true, false, true, level},
      {false, true, true, (level - 7.0) / 10 + 7.0},
  };
  for (const auto& c : cases) {
    Frame f;
    f.re[2] = 0.5;
    f.trace1[2] = 7.0;
    MergeLevels(4, f.re.data(), f.im.data(), f.trace1.data(), c.normal, c.maxhold, c.average, 10);
    EXPECT_EQ(f.trace1[2], c.expected) << c.normal << c.maxhold << c.average;
  }
  // Max Hold into a lower store then Average: Max Hold raises to the level, Average keeps it.
  Frame f;
  f.re[2] = 0.5;
  f.trace1[2] = -100.0;
  MergeLevels(4, f.re.data(), f.im.data(), f.trace1.data(), false, true, true, 10);
  EXPECT_EQ(f.trace1[2], level);
}

TEST(AverageCaption, PrefixAndDigits) {
  EXPECT_EQ(AverageCaption(10), "Av 10");
  EXPECT_EQ(AverageCaption(100), "Av 100");
  EXPECT_EQ(AverageCaption(1), "Av 1");
}

// The finer peak estimates: the climb to the top of a peak, the quadratic on dB levels, and the
// search for the spectrum's top between the bins on steady and decaying tones.
#include "dsp/peak_estimate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

#include "support/portable_math.h"

namespace quorvel {
namespace {

// The search as first written: one frequency evaluated a step, each chosen by the comparison
// before it. SpectrumMaximumBin must return exactly its bits.
// emscripten's libc++ has no std::bit_cast.
std::uint64_t Bits(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

double PlainPowerAt(const double* x, std::int32_t n, double bin) {
  double cr, ci;
  PortableSinCos(-2 * std::numbers::pi * bin / n, ci, cr);
  double pr = 1, pi = 0, sr = 0, si = 0;
  for (std::int32_t t = 0; t < n; ++t) {
    sr += x[t] * pr;
    si += x[t] * pi;
    const double r = pr * cr - pi * ci;
    pi = pr * ci + pi * cr;
    pr = r;
  }
  return sr * sr + si * si;
}

double PlainSpectrumMaximumBin(const double* x, std::int32_t n, double around_bin,
                               double half_width) {
  constexpr double kGolden = 0.6180339887498949;
  double a = around_bin - half_width, b = around_bin + half_width;
  double c = b - kGolden * (b - a), d = a + kGolden * (b - a);
  double pc = PlainPowerAt(x, n, c), pd = PlainPowerAt(x, n, d);
  for (int step = 0; step < 30; ++step) {
    if (pc >= pd) {
      b = d;
      d = c;
      pd = pc;
      c = b - kGolden * (b - a);
      pc = PlainPowerAt(x, n, c);
    } else {
      a = c;
      c = d;
      pc = pd;
      d = a + kGolden * (b - a);
      pd = PlainPowerAt(x, n, d);
    }
  }
  return 0.5 * (a + b);
}

TEST(ClimbToLocalMaximum, StepsUphillToThePeakAndStaysOnATop) {
  // Bins 0..7 (half_n = 7); from bin 5 both neighbours are higher and the higher one, 6, wins.
  const std::vector<double> levels = {0, 1, 5, 9, 7, 3, 8, 2};
  struct Case { int from; int top; } cases[] = {
      {1, 3}, {2, 3}, {3, 3}, {4, 3}, {5, 6}, {6, 6}, {7, 6}, {0, 3}, {-4, 3}, {12, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    EXPECT_EQ(ClimbToLocalMaximum(levels.data(), 7, c.from), c.top);
  }
}

TEST(ParabolicPeakBin, FindsTheVertexOfAParabolaAndKeepsTheBinAtEdgesAndFlatTops) {
  // Levels on the parabola -(x - 10.3)^2: the vertex is found exactly.
  std::vector<double> levels(21);
  for (int i = 0; i <= 20; ++i) levels[i] = -(i - 10.3) * (i - 10.3);
  EXPECT_NEAR(ParabolicPeakBin(levels.data(), 20, 10), 10.3, 1e-12);
  EXPECT_EQ(ParabolicPeakBin(levels.data(), 20, 0), 0.0);
  EXPECT_EQ(ParabolicPeakBin(levels.data(), 20, 20), 20.0);
  const std::vector<double> flat(5, 3.0);
  EXPECT_EQ(ParabolicPeakBin(flat.data(), 4, 2), 2.0);
}

TEST(SpectrumMaximumBin, FindsSteadyAndDecayingTonesToAFewThousandthsOfABin) {
  constexpr int n = 8192;
  struct Case {
    const char* name;
    double bin;    // true frequency in bins
    double decay;  // time constant in samples, 0 for steady
    int onset;     // first sample of the tone
    double start;  // where the search starts, in bins
  } cases[] = {
      {"steady, on a bin", 163.0, 0, 0, 163.2},
      {"steady, a quarter off", 163.25, 0, 0, 163.1},
      {"steady, half way", 163.5, 0, 0, 163.7},
      {"steady, low", 89.87, 0, 0, 90.0},
      {"steady, high", 281.61, 0, 0, 281.4},
      {"pluck from the start", 184.3, 1500, 0, 184.1},
      {"pluck in the middle", 120.71, 800, 3000, 120.9},
      {"slow pluck, cut off by the block's end", 240.42, 8000, 5000, 240.3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> x(n, 0.0);
    for (int i = c.onset; i < n; ++i) {
      const double t = i - c.onset;
      const double env = c.decay > 0 ? std::exp(-t / c.decay) : 1.0;
      x[i] = 0.4 * env * std::sin(2 * std::numbers::pi * c.bin * t / n + 0.7);
    }
    // The real tone's mirror at minus its frequency leans on the peak by a few thousandths of a
    // bin at these bins; nothing else does.
    EXPECT_NEAR(SpectrumMaximumBin(x.data(), n, c.start, 0.3), c.bin, 5e-3);
  }
}

TEST(SpectrumMaximumBin, StaysInsideItsIntervalAndKeepsTheStartWithoutOne) {
  constexpr int n = 256;
  std::vector<double> x(n);
  for (int i = 0; i < n; ++i) x[i] = std::cos(2 * std::numbers::pi * 20.0 * i / n);
  // The tone lies outside the interval: the search ends at the interval's nearer end.
  EXPECT_NEAR(SpectrumMaximumBin(x.data(), n, 19.5, 0.3), 19.8, 1e-3);
  EXPECT_EQ(SpectrumMaximumBin(x.data(), n, 19.5, 0.0), 19.5);
  EXPECT_EQ(SpectrumMaximumBin(x.data(), 0, 19.5, 0.3), 19.5);
}

TEST(SpectrumMaximumBin, GivesTheBitsOfTheSearchThatEvaluatesOnePointAStep) {
  // Tones near the start, far from it, outside the interval on either side, two tones fighting,
  // noise alone and silence (every comparison a tie): each path of left and right steps the plain
  // search can take, taken the same way.
  struct Case {
    const char* name;
    int n;
    std::vector<double> bins;  // tones, in bins
    double noise;              // amplitude of uniform noise
    double start, half_width;
  } cases[] = {
      {"one tone near the start", 8192, {163.27}, 0, 163.2, 0.3},
      {"one tone at the interval's low end", 8192, {162.92}, 0, 163.2, 0.3},
      {"one tone beyond the high end", 4096, {80.9}, 0, 80.2, 0.3},
      {"one tone beyond the low end", 4096, {79.4}, 0, 80.2, 0.3},
      {"two tones a third of a bin apart", 16384, {300.1, 300.43}, 0.01, 300.25, 0.3},
      {"a tone in noise", 8192, {120.61}, 0.3, 120.5, 0.3},
      {"noise alone", 2048, {}, 0.5, 40.3, 0.4},
      {"silence", 1024, {}, 0, 20.5, 0.3},
      {"a short block", 64, {5.3}, 0.05, 5.2, 0.3},
  };
  std::mt19937 random(7);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::uniform_real_distribution<double> noise(-c.noise, c.noise);
    std::vector<double> x(static_cast<std::size_t>(c.n));
    for (int i = 0; i < c.n; ++i) {
      double v = c.noise > 0 ? noise(random) : 0;
      for (double bin : c.bins)
        v += 0.4 * std::exp(-i / 3000.0) * std::sin(2 * std::numbers::pi * bin * i / c.n + 0.3);
      x[static_cast<std::size_t>(i)] = v;
    }
    const double plain = PlainSpectrumMaximumBin(x.data(), c.n, c.start, c.half_width);
    const double found = SpectrumMaximumBin(x.data(), c.n, c.start, c.half_width);
    EXPECT_EQ(Bits(found), Bits(plain))
        << found << " against " << plain;
  }
}

}  // namespace
}  // namespace quorvel

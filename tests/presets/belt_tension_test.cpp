#include "presets/belt_tension.h"

#include <gtest/gtest.h>

using namespace quorvel;

// Worked by hand, with T = 4 m L^2 f^2 and f = sqrt(T / m) / (2 L):
//   75 g/m, 200 mm, 110 Hz: 4 * 0.075 * 0.2^2 * 110^2 = 0.3 * 0.04 * 12100 = 0.012 * 12100
//     = 145.2 N; back: sqrt(145.2 / 0.075) = sqrt(1936) = 44, 44 / (2 * 0.2) = 110 Hz.
//   8.4 g/m, 250 mm, 124 Hz: 4 * 0.0084 * 0.0625 * 15376 = 0.0021 * 15376 = 32.2896 N;
//     back: sqrt(32.2896 / 0.0084) = sqrt(3844) = 62, 62 / 0.5 = 124 Hz.
//   120 g/m, 500 mm, 50 Hz: 4 * 0.12 * 0.25 * 2500 = 0.12 * 2500 = 300 N;
//     back: sqrt(300 / 0.12) = sqrt(2500) = 50, 50 / 1 = 50 Hz.
//   Silence: 0 Hz is 0 N, and 0 N rings at 0 Hz.
TEST(BeltTension, TheStringLawInWorkshopUnitsBothWays) {
  struct Case { double span_mm, mass_g_per_m, hz, newtons; } cases[] = {
      {200, 75, 110, 145.2},
      {250, 8.4, 124, 32.2896},
      {500, 120, 50, 300},
      {200, 75, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hz);
    const BeltSpan span = BeltSpanFromMmAndGPerM(c.span_mm, c.mass_g_per_m);
    EXPECT_DOUBLE_EQ(span.mass_kg_per_m, c.mass_g_per_m / 1000);
    EXPECT_DOUBLE_EQ(span.span_m, c.span_mm / 1000);
    EXPECT_NEAR(BeltTensionN(span, c.hz), c.newtons, 1e-9 * c.newtons);
    EXPECT_NEAR(BeltFrequencyHz(span, c.newtons), c.hz, 1e-9 * c.hz);
  }
}

// The ends of the accepted ranges, worked by hand:
//   0.1 g/m, 1 mm under 100000 N: sqrt(1e5 / 1e-4) = sqrt(1e9) = 31622.7766, / 0.002 m
//     = 15811388.3 Hz (below 2e7: an ordinary number, as the ranges promise);
//   10000 g/m, 10000 mm under 0.1 N: sqrt(0.1 / 10) = 0.1, / 20 m = 0.005 Hz;
//   10000 g/m, 10000 mm at 24000 Hz (the Nyquist of 48000 Hz): 4 * 10 * 100 * 5.76e8
//     = 2.304e12 N.
TEST(BeltTension, TheAcceptedRangesKeepTheResultsOrdinary) {
  const BeltSpan lightest_shortest = BeltSpanFromMmAndGPerM(kMinSpanMm, kMinMassGPerM);
  const BeltSpan heaviest_longest = BeltSpanFromMmAndGPerM(kMaxSpanMm, kMaxMassGPerM);
  EXPECT_NEAR(BeltFrequencyHz(lightest_shortest, kMaxTensionN), 15811388.3, 0.05);
  EXPECT_NEAR(BeltFrequencyHz(heaviest_longest, kMinTensionN), 0.005, 1e-15);
  EXPECT_NEAR(BeltTensionN(heaviest_longest, 24000), 2.304e12, 1.0);
}

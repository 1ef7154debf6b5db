#include "presets/belt_tension.h"

#include <gtest/gtest.h>

#include <cmath>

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
  const BeltSpan lightest_shortest = BeltSpanFromMmAndGPerM(kSpanFigure.min, kMassFigure.min);
  const BeltSpan heaviest_longest = BeltSpanFromMmAndGPerM(kSpanFigure.max, kMassFigure.max);
  EXPECT_NEAR(BeltFrequencyHz(lightest_shortest, kTensionFigure.max), 15811388.3, 0.05);
  EXPECT_NEAR(BeltFrequencyHz(heaviest_longest, kTensionFigure.min), 0.005, 1e-15);
  EXPECT_NEAR(BeltTensionN(heaviest_longest, 24000), 2.304e12, 1.0);
}

// The rules every front-end shares: the ranges at both ends, the words for them, and a target from
// a tension in whole hertz (quorvel-measure judges against it, the page's target box holds it).
TEST(BeltTension, FiguresOutsideTheirRangesGiveNoTensionAndNoTarget) {
  const double nan = std::nan("");
  struct Case { const char* name; double span_mm, mass_g_per_m, value; bool accepted; } cases[] = {
      {"the smallest of each", 1, 0.1, 0.1, true},
      {"the largest of each", 10000, 10000, 100000, true},
      {"a span too short", 0.99, 75, 100, false},
      {"a span too long", 10000.5, 75, 100, false},
      {"a mass too light", 200, 0.09, 100, false},
      {"a mass too heavy", 200, 10001, 100, false},
      {"a span that is not a number", nan, 75, 100, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(std::isnan(SpanTensionN(c.span_mm, c.mass_g_per_m, c.value)), !c.accepted);
    EXPECT_EQ(std::isnan(SpanFrequencyHz(c.span_mm, c.mass_g_per_m, c.value)), !c.accepted);
    EXPECT_EQ(std::isnan(TensionTargetHz(c.span_mm, c.mass_g_per_m, c.value)), !c.accepted);
  }
  EXPECT_TRUE(std::isnan(SpanTensionN(200, 75, -1)));
  EXPECT_TRUE(std::isnan(SpanTensionN(200, 75, HUGE_VAL)));
  EXPECT_TRUE(std::isnan(SpanFrequencyHz(200, 75, 0.09)));
  EXPECT_TRUE(std::isnan(SpanFrequencyHz(200, 75, 100001)));
  EXPECT_EQ(FigureRangeText(kSpanFigure), "a span in millimetres from 1 to 10000");
  EXPECT_EQ(FigureRangeText(kMassFigure), "a mass in grams per metre from 0.1 to 10000");
  EXPECT_EQ(FigureRangeText(kTensionFigure), "a tension in newtons from 0.1 to 100000");
}

TEST(BeltTension, ATargetFromATensionIsTheRingingFrequencyInWholeHertz) {
  // 200 mm, 75 g/m: f = sqrt(T / 0.075) / 0.4. 200 N: 129.10 Hz; 145.2 N: 110 Hz exactly;
  // 300 N: 158.11 Hz; 151.9 N rings at 112.50 Hz (sqrt(151.875 / 0.075) / 0.4 = 112.5): halves
  // go up.
  struct Case { double tension_n, target_hz; } cases[] = {
      {200, 129}, {145.2, 110}, {300, 158}, {151.875, 113}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tension_n);
    EXPECT_EQ(TensionTargetHz(200, 75, c.tension_n), c.target_hz);
  }
}

// 145.2 N is 145.2 / 9.80665 = 14.806 kgf and 145.2 / (0.45359237 * 9.80665) = 32.642 lbf.
TEST(TensionUnit, NewtonsPoundForceAndKilogramForceBySymbol) {
  struct Case { const char* symbol; TensionUnit unit; double value; } cases[] = {
      {"N", TensionUnit::kNewton, 145.2},
      {"lbf", TensionUnit::kPoundForce, 32.6422585},
      {"kgf", TensionUnit::kKilogramForce, 14.8062794},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.symbol);
    EXPECT_STREQ(TensionUnitSymbol(c.unit), c.symbol);
    EXPECT_EQ(TensionUnitFromSymbol(c.symbol), c.unit);
    EXPECT_NEAR(TensionInUnit(145.2, c.unit), c.value, 1e-6);
  }
  EXPECT_EQ(TensionUnitFromSymbol("LBF"), TensionUnit::kPoundForce);
  EXPECT_EQ(TensionUnitFromSymbol("n"), TensionUnit::kNewton);
  for (const char* junk : {"", "lb", "newton", "kgf ", "N\n"})
    EXPECT_FALSE(TensionUnitFromSymbol(junk).has_value()) << junk;
}

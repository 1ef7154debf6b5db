// The series of the latest plucks (mean, spread, steady or "pluck again"), which plucks count in
// it, and the harmonic hint with the target as its second sign.
#include "pluck/pluck_series.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace quorvel {
namespace {

// A measured pluck as the series sees it: its estimate (0: none), whether it stands clear of the
// noise, and a lower peak if it has one.
PluckReading Measured(double estimate_hz, bool clear = true,
                      std::optional<double> lower_hz = std::nullopt) {
  PluckReading p{};
  p.reading.readout = std::to_string(static_cast<int>(estimate_hz));
  p.reading.own_peak = true;
  p.reading.estimate_hz = estimate_hz;
  p.clear = clear;
  p.lower_peak_hz = lower_hz;
  return p;
}

TEST(PluckSeries, TheLatestPlucksThatCountMakeTheMeanAndTheSpread) {
  struct Case {
    const char* name;
    std::vector<PluckReading> plucks;
    int wanted;
    int count;
    double mean_hz, spread_hz;
    bool steady;
  } cases[] = {
      {"no pluck yet", {}, 3, 0, 0, 0, false},
      {"three close plucks", {Measured(124.1), Measured(123.9), Measured(124.3)}, 3, 3, 124.1, 0.4,
       true},
      {"two of three: pluck again", {Measured(124.1), Measured(123.9)}, 3, 2, 124.0, 0.2, false},
      {"one pluck is a whole series of one", {Measured(110.4)}, 1, 1, 110.4, 0, true},
      {"the spread is the tolerance: still steady", {Measured(122), Measured(124)}, 2, 2, 123, 2,
       true},
      {"a spread above the tolerance: pluck again",
       {Measured(121.9), Measured(124.3), Measured(123)}, 3, 3, 123.0666666666667, 2.4, false},
      {"only the latest three: an old outlier has dropped out",
       {Measured(140), Measured(124.1), Measured(123.9), Measured(124.3)}, 3, 3, 124.1, 0.4, true},
      {"plucks without an estimate or not clear of the noise do not count",
       {Measured(124.1), Measured(0), Measured(123.9), Measured(98, false), Measured(124.3)}, 3, 3,
       124.1, 0.4, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SeriesSummary s = Summarise(c.plucks, c.wanted, 2.0);
    EXPECT_EQ(s.wanted, c.wanted);
    EXPECT_EQ(s.count, c.count);
    EXPECT_NEAR(s.mean_hz, c.mean_hz, 1e-9);
    EXPECT_NEAR(s.spread_hz, c.spread_hz, 1e-9);
    EXPECT_EQ(s.steady, c.steady);
    EXPECT_STREQ(SeriesWord(s), c.steady ? "steady" : "pluck again");
  }
}

TEST(PluckSeries, APluckCountsWithAnEstimateAndAClearPeak) {
  EXPECT_TRUE(CountsInSeries(Measured(124)));
  EXPECT_FALSE(CountsInSeries(Measured(124, false)));
  EXPECT_FALSE(CountsInSeries(Measured(0)));  // the reading on the flank of a sound outside
}

TEST(HarmonicHint, ALowerPeakFirstThenTheReadingAgainstTheTarget) {
  struct Case {
    const char* name;
    PluckReading pluck;
    double target_hz;
    std::optional<double> hint_hz;
  } cases[] = {
      {"its own peak near f/2", Measured(124, true, 62.1), 124, 62.1},
      {"twice the target", Measured(140.2), 70, 70.1},
      {"three times the target, 3 % off", Measured(176.1), 57, 58.7},
      {"2.1 times the target is no harmonic", Measured(147), 70, std::nullopt},
      {"on target", Measured(110.3), 110, std::nullopt},
      {"no target", Measured(140.2), 0, std::nullopt},
      {"no estimate: nothing to divide", Measured(0), 62, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<double> hint = HarmonicHintHz(c.pluck, c.target_hz);
    ASSERT_EQ(hint.has_value(), c.hint_hz.has_value());
    if (hint) {
      EXPECT_NEAR(*hint, *c.hint_hz, 1e-9);
    }
  }
}

// The series' hint counts the plucks the series holds, no others.
TEST(HarmonicHint, OverTheSeriesCountsAndAveragesThePlucksItHolds) {
  const std::vector<PluckReading> plucks = {
      Measured(124.2, true, 61.0),         // dropped out: older than the latest three
      Measured(124.1, true, 62.0),
      Measured(98, false, 49.0),           // not clear: not in the series
      Measured(123.9),
      Measured(124.3, true, 62.2),
  };
  const SeriesHint hint = SummariseHints(plucks, 3, 124);
  EXPECT_EQ(hint.count, 2);
  EXPECT_NEAR(hint.mean_hz, 62.1, 1e-9);
  EXPECT_EQ(SummariseHints({}, 3, 124).count, 0);
  // The target as the second sign: all three read twice a target of 62 Hz.
  const std::vector<PluckReading> at_twice = {Measured(124), Measured(124.2), Measured(123.8)};
  const SeriesHint doubled = SummariseHints(at_twice, 3, 62);
  EXPECT_EQ(doubled.count, 3);
  EXPECT_NEAR(doubled.mean_hz, 62, 1e-9);
}

// The words quorvel-measure prints after "hint: " and the page shows, over the series' hints.
TEST(HarmonicHint, InWordsNamesThePartOfTheMeanAndHowManyPlucksSaySo) {
  struct Case {
    const char* name;
    std::vector<PluckReading> plucks;
    int wanted;
    const char* text;
  } cases[] = {
      {"two of three near f/2",
       {Measured(124.1, true, 62.0), Measured(123.9), Measured(124.3, true, 62.2)}, 3,
       "by 2 of the 3 plucks the belt may ring at f/2, 62.1 Hz, not 124.1 Hz"},
      {"one pluck near f/3", {Measured(150.3, true, 50.1)}, 1,
       "by 1 of the 1 pluck the belt may ring at f/3, 50.1 Hz, not 150.3 Hz"},
      {"no hint: no words", {Measured(124.1), Measured(123.9)}, 3, ""},
      {"no pluck: no words", {}, 3, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SeriesSummary s = Summarise(c.plucks, c.wanted, 2.0);
    EXPECT_EQ(SeriesHintText(s, SummariseHints(c.plucks, c.wanted, 124)), c.text);
  }
}

// The series' settings as a user gives them: whole numbers of plucks from 1 to 10, a tolerance in
// its range; their words for a refusal.
TEST(PluckSeries, TakesWholeNumbersOfPlucksWithinTheRangeOnly) {
  struct Case { double k; bool taken; } cases[] = {
      {1, true}, {3, true}, {10, true}, {0, false}, {11, false}, {2.5, false}, {-3, false},
      {1e300, false}, {std::nan(""), false},
  };
  for (const Case& c : cases) EXPECT_EQ(PlucksAccepted(c.k), c.taken) << c.k;
  EXPECT_EQ(FigureRangeText(kSeriesPlucksFigure), "a number of plucks from 1 to 10");
  EXPECT_EQ(FigureRangeText(kToleranceFigure), "a tolerance in hertz from 0.1 to 20");
  EXPECT_TRUE(FigureAccepted(kToleranceFigure, kDefaultToleranceHz));
}

}  // namespace
}  // namespace quorvel

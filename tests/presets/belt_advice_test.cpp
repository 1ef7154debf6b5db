/*
 * Tests the lines of advice for a belt reading against a target. They cover whole-hertz readings,
 * estimates printed to a tenth, and a band of target plus or minus a tolerance with its verdict.
 * Each test runs a table of cases and compares the printed line exactly. The sign of reading minus
 * target picks the words: above says slacken, below says tighten, and none says on target.
 */
#include "presets/belt_advice.h"

#include <gtest/gtest.h>

using namespace quorvel;

TEST(Advice, SaysHowFarAndWhichWayToTurn) {
  // The 161 and 144 rows show that a difference of a single hertz still gets advice to turn.
  struct Case { int reading, target; const char* text; } cases[] = {
      {124, 110, "124 Hz, target 110: 14 Hz above, slacken the belt"},
      {98, 110, "98 Hz, target 110: 12 Hz below, tighten the belt"},
      {110, 110, "110 Hz, target 110: on target"},
      {161, 160, "161 Hz, target 160: 1 Hz above, slacken the belt"},
      {144, 145, "144 Hz, target 145: 1 Hz below, tighten the belt"},
  };
  for (const auto& c : cases) EXPECT_EQ(Advice(c.reading, c.target), c.text);
}

TEST(Advice, OnTheEstimateToATenthOfAHertz) {
  // The estimate is rounded to a tenth before it is compared. For example, 110.04 prints 110.0 and
  // is on target, while 110.06 prints 110.1 and is 0.1 above. A target that rounds to a whole
  // number prints without a tenth, as 145.96 prints 146.
  struct Case { const char* name; double estimate, target; const char* text; } cases[] = {
      {"whole target", 124.0, 110, "124.0 Hz, target 110: 14.0 Hz above, slacken the belt"},
      {"below", 108.26, 110, "108.3 Hz, target 110: 1.7 Hz below, tighten the belt"},
      // Rounded first, then subtracted: 108.3 and 112.4 are 4.1 apart, though 112.37 - 108.26
      // is 4.11.
      {"fractional target", 108.26, 112.37, "108.3 Hz, target 112.4: 4.1 Hz below, tighten the belt"},
      {"within a twentieth", 110.04, 110, "110.0 Hz, target 110: on target"},
      {"six hundredths", 110.06, 110, "110.1 Hz, target 110: 0.1 Hz above, slacken the belt"},
      {"under a hertz", 109.6, 110, "109.6 Hz, target 110: 0.4 Hz below, tighten the belt"},
      {"tenths carried", 99.96, 110, "100.0 Hz, target 110: 10.0 Hz below, tighten the belt"},
      {"a target that rounds to whole", 146.0, 145.96, "146.0 Hz, target 146: on target"},
  };
  for (const auto& c : cases) EXPECT_EQ(EstimateAdvice(c.estimate, c.target), c.text) << c.name;
}

// The band: target plus or minus the tolerance, judged on the tenths the line prints, so the
// verdict and the words always agree.
TEST(BandAdvice, InBandWithinTheToleranceElseWhichWayToTurn) {
  // Each case holds both the verdict and the text, so the two are checked against the same
  // reading.
  struct Case {
    const char* name;
    double hz, target, tolerance;
    BandVerdict verdict;
    const char* text;
  } cases[] = {
      {"far above", 124.02, 110, 2, BandVerdict::kHigh,
       "124.0 Hz, target 110 ± 2: 14.0 Hz above, slacken the belt"},
      {"below, within", 108.26, 110, 2, BandVerdict::kInBand,
       "108.3 Hz, target 110 ± 2: 1.7 Hz below, in band"},
      {"on the upper edge, as printed", 111.96, 110, 2, BandVerdict::kInBand,
       "112.0 Hz, target 110 ± 2: 2.0 Hz above, in band"},
      {"a tenth past it", 112.06, 110, 2, BandVerdict::kHigh,
       "112.1 Hz, target 110 ± 2: 2.1 Hz above, slacken the belt"},
      {"a tenth under the lower edge", 107.9, 110, 2, BandVerdict::kLow,
       "107.9 Hz, target 110 ± 2: 2.1 Hz below, tighten the belt"},
      {"a fractional tolerance", 107.9, 110, 2.5, BandVerdict::kInBand,
       "107.9 Hz, target 110 ± 2.5: 2.1 Hz below, in band"},
      {"on target", 110.04, 110, 2, BandVerdict::kInBand, "110.0 Hz, target 110 ± 2: on target"},
      {"a target from a tension", 119.0, 119.74, 0.5, BandVerdict::kLow,
       "119.0 Hz, target 119.7 ± 0.5: 0.7 Hz below, tighten the belt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The edge is judged on the printed tenths. For example, 111.96 prints 112.0, which is 2.0
    // above and within a tolerance of 2. But 112.06 prints 112.1, which is 2.1 above and high.
    EXPECT_EQ(JudgeBand(c.hz, c.target, c.tolerance), c.verdict);
    EXPECT_EQ(BandAdvice(c.hz, c.target, c.tolerance), c.text);
  }
  // The short word for each verdict.
  EXPECT_STREQ(BandWord(BandVerdict::kLow), "low");
  EXPECT_STREQ(BandWord(BandVerdict::kInBand), "in band");
  EXPECT_STREQ(BandWord(BandVerdict::kHigh), "high");
}

// What to do about the belt, in one line: how far a reading lies from the target and which way to
// turn the tensioner. A higher frequency means a tighter belt. Plain C++, no Qt: quorvel-measure
// and the web page print the same words.
#pragma once

#include <string>

namespace quorvel {

// The window's whole-hertz reading against a whole-hertz target:
// (124, 110) -> "124 Hz, target 110: 14 Hz above, slacken the belt",
// (98, 110) -> "98 Hz, target 110: 12 Hz below, tighten the belt",
// (110, 110) -> "110 Hz, target 110: on target".
std::string Advice(int reading_hz, int target_hz);

// A finer estimate against any target, both rounded to 0.1 Hz first and the difference taken of
// the rounded values, so the line adds up as printed; a whole target is printed without ".0":
// (124.0, 110) -> "124.0 Hz, target 110: 14.0 Hz above, slacken the belt",
// (108.26, 112.37) -> "108.3 Hz, target 112.4: 4.1 Hz below, tighten the belt",
// (110.04, 110) -> "110.0 Hz, target 110: on target".
// Both must be finite and within +/-1e9 Hz.
std::string EstimateAdvice(double estimate_hz, double target_hz);

// A frequency to a tenth of a hertz, as the advice lines print it: 62.04 -> "62.0", 124.96 -> "125.0".
// Finite and within +/-1e9 Hz.
std::string TenthsText(double hz);

// Where a frequency lies against a band, target +/- tolerance.
enum class BandVerdict { kLow, kInBand, kHigh };

// Judged as the advice line reads: frequency, target and tolerance rounded to 0.1 Hz first, so
// "in band" holds exactly when the printed difference is at most the printed tolerance.
// (111.96, 110, 2) -> kInBand (112.0 is 2.0 above), (112.06, 110, 2) -> kHigh (112.1).
// All finite and within +/-1e9 Hz, the tolerance not negative.
BandVerdict JudgeBand(double hz, double target_hz, double tolerance_hz);
// "low", "in band", "high".
const char* BandWord(BandVerdict verdict);

// The advice against the band, in the same words as EstimateAdvice, the tolerance after the
// target after a plus-minus sign (UTF-8), and "in band" for a frequency within it:
// (124.02, 110, 2) -> "124.0 Hz, target 110 ± 2: 14.0 Hz above, slacken the belt",
// (108.26, 110, 2) -> "108.3 Hz, target 110 ± 2: 1.7 Hz below, in band",
// (107.9, 110, 2.5) -> "107.9 Hz, target 110 ± 2.5: 2.1 Hz below, in band",
// (110.04, 110, 2) -> "110.0 Hz, target 110 ± 2: on target".
std::string BandAdvice(double hz, double target_hz, double tolerance_hz);

}  // namespace quorvel

// What several plucks say together: the series of the latest K plucks (mean estimate, spread,
// steady or "pluck again"), the band around the target they are judged against, and the harmonic
// hint with the target as its second sign. Plain C++, no Qt: quorvel-measure and the web page
// judge alike.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "pluck/pluck_meter.h"
#include "presets/belt_tension.h"

namespace quorvel {

// How many plucks a series takes: 3 by default (pluck three times, read the mean), 1 to 10.
inline constexpr int kMinSeriesPlucks = 1;
inline constexpr int kMaxSeriesPlucks = 10;
inline constexpr int kDefaultSeriesPlucks = 3;

// The band's half width, Hz: target +/- the tolerance, also the largest spread a steady series
// may have. 2 Hz by default, on purpose narrow: at the table's targets (110..160 Hz) it is
// 1.3-1.8 % in frequency and 2.5-3.6 % in tension, which goes with the square; the mean of clean
// plucks is good to a few hundredths of a hertz, so the band can be that narrow, and it is two of
// the window's whole-hertz steps wide, so a belt the window shows on target is also in band.
inline constexpr double kDefaultToleranceHz = 2.0;
inline constexpr double kMinToleranceHz = 0.1;
inline constexpr double kMaxToleranceHz = 20.0;

// The two as settings a user gives (quorvel-measure's options, the page's settings), worded and
// ranged as the belt figures are: "a number of plucks from 1 to 10", "a tolerance in hertz from
// 0.1 to 20". A number of plucks must also be whole (PlucksAccepted).
inline constexpr BeltFigure kSeriesPlucksFigure{"a number of plucks", kMinSeriesPlucks,
                                                kMaxSeriesPlucks};
inline constexpr BeltFigure kToleranceFigure{"a tolerance in hertz", kMinToleranceHz,
                                             kMaxToleranceHz};
// Whether `k` is a whole number of plucks in kSeriesPlucksFigure's range (NaN never is).
constexpr bool PlucksAccepted(double k) {
  return FigureAccepted(kSeriesPlucksFigure, k) && static_cast<double>(static_cast<int>(k)) == k;
}

// A pluck counts in a series when it has a finer estimate (its peak's top lies in 55..200 Hz) and
// its peak stands clear of the band's noise.
bool CountsInSeries(const PluckReading& pluck);

// Calls take(pluck) for the plucks a series of `wanted` holds: the latest that count, latest
// first. `plucks` in order of onset.
template <class Take>
void ForEachInSeries(std::span<const PluckReading> plucks, int wanted, Take&& take) {
  int taken = 0;
  for (auto it = plucks.rbegin(); it != plucks.rend() && taken < wanted; ++it) {
    if (!CountsInSeries(*it)) continue;
    take(*it);
    ++taken;
  }
}

// The latest plucks that count, at most `wanted` (1..10), oldest first.
struct SeriesSummary {
  int count = 0;         // plucks in the series, 0..wanted
  int wanted = 0;        // K
  double mean_hz = 0;    // mean of their estimates; 0 with no pluck
  double spread_hz = 0;  // largest estimate minus smallest; 0 with fewer than two
  bool steady = false;   // `wanted` plucks whose spread is at most the tolerance
};
// `plucks` in order of onset; `tolerance_hz` > 0.
SeriesSummary Summarise(std::span<const PluckReading> plucks, int wanted, double tolerance_hz);
// "steady", or "pluck again" (too few plucks yet, or a spread above the tolerance).
const char* SeriesWord(const SeriesSummary& series);

// The harmonic hint for `pluck`, Hz: its own peak near f/2 or f/3 when it has one; otherwise,
// as a second sign, its estimate divided by 2 or 3 when the estimate lies within
// kHintFrequencyTolerance of twice or three times `target_hz` (a target of 0 or less: none).
// No hint: nullopt.
std::optional<double> HarmonicHintHz(const PluckReading& pluck, double target_hz);

// The hints of the plucks Summarise takes (the same `plucks` and `wanted`): how many of them carry
// one, and the mean of those hints, Hz (0 when none does).
struct SeriesHint {
  int count = 0;
  double mean_hz = 0;
};
SeriesHint SummariseHints(std::span<const PluckReading> plucks, int wanted, double target_hz);

// Which part of a reading a hint names: (124.0, 62.1) -> "f/2", (150, 50) -> "f/3".
std::string HintFraction(double reading_hz, double hint_hz);

// The hint in words, for the series `series` and its hints `hint`: "by 2 of the 3 plucks the belt
// may ring at f/2, 62.0 Hz, not 124.0 Hz" (f/2 or f/3: the mean over the hint, to the nearest
// whole); "" when no pluck of the series carries a hint.
std::string SeriesHintText(const SeriesSummary& series, const SeriesHint& hint);

}  // namespace quorvel

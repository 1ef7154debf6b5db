/*
 * Turns plucks, given in onset order, into a series verdict and a harmonic hint. Summarise and
 * SummariseHints both walk the plucks through ForEachInSeries, latest first, so with the same
 * plucks and wanted the hint count never exceeds the series count. SeriesHintText joins both
 * results into one line.
 */
#include "pluck/pluck_series.h"

#include <algorithm>
#include <cmath>

#include "presets/belt_advice.h"

namespace quorvel {

bool CountsInSeries(const PluckReading& pluck) { return pluck.reading.has_estimate() && pluck.clear; }

SeriesSummary Summarise(std::span<const PluckReading> plucks, int wanted, double tolerance_hz) {
  SeriesSummary s;
  s.wanted = wanted;
  double sum = 0, low = 0, high = 0;
  ForEachInSeries(plucks, wanted, [&](const PluckReading& p) {
    const double hz = p.reading.estimate_hz;
    // The first pluck seeds low and high, so the starting zeros never count as estimates.
    low = s.count == 0 ? hz : std::min(low, hz);
    high = s.count == 0 ? hz : std::max(high, hz);
    sum += hz;
    ++s.count;
  });
  if (s.count == 0) return s;
  s.mean_hz = sum / s.count;
  s.spread_hz = high - low;
  // Steady needs the full wanted count: wanted 3 with estimates 110.2, 111.0 and 111.9 gives a
  // spread of 1.7, steady at tolerance 2, but two such plucks never are.
  s.steady = s.count == wanted && s.spread_hz <= tolerance_hz;
  return s;
}

const char* SeriesWord(const SeriesSummary& series) {
  return series.steady ? "steady" : "pluck again";
}

std::optional<double> HarmonicHintHz(const PluckReading& pluck, double target_hz) {
  if (pluck.lower_peak_hz) return pluck.lower_peak_hz;
  if (!pluck.reading.has_estimate() || !(target_hz > 0)) return std::nullopt;
  // Target 62 and estimate 124.5 give ratio 2.008, within 0.06 of 2, so the hint is 62.25.
  const double ratio = pluck.reading.estimate_hz / target_hz;
  for (const int multiple : {2, 3}) {
    if (std::abs(ratio - multiple) <= kHintFrequencyTolerance * multiple)
      return pluck.reading.estimate_hz / multiple;
  }
  return std::nullopt;
}

SeriesHint SummariseHints(std::span<const PluckReading> plucks, int wanted, double target_hz) {
  SeriesHint h;
  double sum = 0;
  ForEachInSeries(plucks, wanted, [&](const PluckReading& p) {
    if (const std::optional<double> hint = HarmonicHintHz(p, target_hz)) {
      sum += *hint;
      ++h.count;
    }
  });
  if (h.count > 0) h.mean_hz = sum / h.count;
  return h;
}

std::string HintFraction(double reading_hz, double hint_hz) {
  return "f/" + std::to_string(std::lround(reading_hz / hint_hz));
}

std::string SeriesHintText(const SeriesSummary& series, const SeriesHint& hint) {
  if (hint.count == 0 || !(hint.mean_hz > 0)) return "";
  return "by " + std::to_string(hint.count) + " of the " + std::to_string(series.count) +
         (series.count == 1 ? " pluck" : " plucks") + " the belt may ring at " +
         HintFraction(series.mean_hz, hint.mean_hz) + ", " +
         TenthsText(hint.mean_hz) + " Hz, not " + TenthsText(series.mean_hz) + " Hz";
}

}  // namespace quorvel

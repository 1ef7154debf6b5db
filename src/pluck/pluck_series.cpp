#include "pluck/pluck_series.h"

#include <algorithm>
#include <cmath>

namespace quorvel {

bool CountsInSeries(const PluckReading& pluck) { return pluck.reading.has_estimate() && pluck.clear; }

SeriesSummary Summarise(std::span<const PluckReading> plucks, int wanted, double tolerance_hz) {
  SeriesSummary s;
  s.wanted = wanted;
  double sum = 0, low = 0, high = 0;
  // The latest first, back to `wanted` of them.
  for (auto it = plucks.rbegin(); it != plucks.rend() && s.count < wanted; ++it) {
    if (!CountsInSeries(*it)) continue;
    const double hz = it->reading.estimate_hz;
    low = s.count == 0 ? hz : std::min(low, hz);
    high = s.count == 0 ? hz : std::max(high, hz);
    sum += hz;
    ++s.count;
  }
  if (s.count == 0) return s;
  s.mean_hz = sum / s.count;
  s.spread_hz = high - low;
  s.steady = s.count == wanted && s.spread_hz <= tolerance_hz;
  return s;
}

const char* SeriesWord(const SeriesSummary& series) {
  return series.steady ? "steady" : "pluck again";
}

std::optional<double> HarmonicHintHz(const PluckReading& pluck, double target_hz) {
  if (pluck.lower_peak_hz) return pluck.lower_peak_hz;
  if (!pluck.reading.has_estimate() || !(target_hz > 0)) return std::nullopt;
  const double ratio = pluck.reading.estimate_hz / target_hz;
  for (const int multiple : {2, 3}) {
    if (std::abs(ratio - multiple) <= kHintFrequencyTolerance * multiple)
      return pluck.reading.estimate_hz / multiple;
  }
  return std::nullopt;
}

}  // namespace quorvel

// Finds missing or repeated samples in a recording of a steady sine of known frequency. The tone
// is chosen at an eighth of the sample rate, so every window of 64 samples holds exactly eight
// periods and its phase is exact; one sample lost or doubled moves every later phase by 45°.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace quorvel::testing {

// The tone the check expects: an eighth of the sample rate.
inline double ContinuityToneHz(int rate) { return rate / 8.0; }

struct Continuity {
  int jumps = 0;          // phase steps at full level: samples lost or repeated
  int dropouts = 0;       // runs of windows below half the usual level: the tone paused
  double min_level = 0;   // lowest window level relative to the median window level
  int windows = 0;
};

// Checks `samples`, recorded at `rate`, of a sine at ContinuityToneHz(rate).
inline Continuity CheckContinuity(const std::vector<double>& samples, int rate) {
  constexpr int kWindow = 64;
  const double step = 2 * std::numbers::pi * ContinuityToneHz(rate) / rate;  // π/4 per sample
  std::vector<std::complex<double>> z;
  for (std::size_t start = 0; start + kWindow <= samples.size(); start += kWindow) {
    std::complex<double> sum;
    for (int i = 0; i < kWindow; ++i)
      sum += samples[start + i] * std::polar(1.0, -step * static_cast<double>(i));
    z.push_back(sum);
  }
  Continuity c;
  c.windows = static_cast<int>(z.size());
  if (z.size() < 3) return c;
  std::vector<double> levels;
  for (auto v : z) levels.push_back(std::abs(v));
  std::vector<double> sorted = levels;
  std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
  const double median = sorted[sorted.size() / 2];
  c.min_level = median > 0 ? *std::min_element(levels.begin(), levels.end()) / median : 0;
  // A run of windows below half the median level is one dropout. Between two windows at full
  // level the phase moves by a constant (zero for an exact tone); a lost or doubled sample shows
  // as a step of one sample's phase, spread over at most two window pairs.
  bool low_before = false, in_step = false;
  for (std::size_t k = 0; k < z.size(); ++k) {
    const bool low = levels[k] < 0.5 * median;
    if (low && !low_before) ++c.dropouts;
    if (k > 0 && !low && !low_before) {
      const bool step_seen = std::abs(std::arg(z[k] * std::conj(z[k - 1]))) > 0.3 * step;
      if (step_seen && !in_step) ++c.jumps;
      in_step = step_seen;
    } else {
      in_step = false;
    }
    low_before = low;
  }
  return c;
}

}  // namespace quorvel::testing

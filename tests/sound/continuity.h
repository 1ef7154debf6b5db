// Finds where a recording of the continuity tone was broken: samples lost or repeated, a stretch
// of silence, a dip in the level. The tone is two sines at an 11th and a 13th of the sample rate,
// so every window of 143 samples holds exactly 13 and 11 of their periods: each window's phase of
// each sine is exact, and unbroken sound keeps both phases from window to window. A lost or
// repeated stretch of n samples moves them by n/11 and n/13 of a turn, so it shows unless n is a
// whole multiple of 143: sound lost in chunks of a power of two, of 10 ms (480 or 441 samples)
// or of 1024 samples all show. (A single sine at an 8th of the rate could not show chunks of a
// multiple of 8 samples: the tone after them is the tone that would have come.)
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "sound/test_signals.h"

namespace quorvel::testing {

// The continuity tone for a recording at `record_rate`, to be played at any rate: peak
// `amplitude`, half of it in each sine.
inline std::vector<Partial> ContinuityPartials(int record_rate, double amplitude = 0.3) {
  return {{record_rate / 11.0, amplitude / 2}, {record_rate / 13.0, amplitude / 2}};
}

// The check's window: 13 periods of the one sine, 11 of the other.
inline constexpr int kContinuityWindow = 143;

struct Continuity {
  int jumps = 0;         // phase steps between windows at full level, compared across any dip
                         // between them: samples lost or repeated
  int dips = 0;          // runs of windows where either sine falls below 0.8 of its usual level:
                         // the sound paused, was replaced by silence or weakened
  double min_level = 0;  // lowest window level (the weaker sine's) relative to the usual one
  int windows = 0;
  int first_break = -1;  // the window (of kContinuityWindow samples) where the first jump or
                         // dip begins; -1 for none
  // No jump and no dip: the sound came through whole. A test whose source paused itself expects
  // its dips instead.
  bool Unbroken() const { return jumps == 0 && dips == 0; }
};

// Checks `samples` of a recording of the continuity tone (ContinuityPartials of the rate it was
// recorded at).
inline Continuity CheckContinuity(const std::vector<double>& samples) {
  constexpr int kWindow = kContinuityWindow;
  constexpr int kPeriods[2] = {13, 11};  // of each sine in one window: its DFT bin there
  std::vector<std::complex<double>> z[2];
  for (std::size_t start = 0; start + kWindow <= samples.size(); start += kWindow) {
    for (int s = 0; s < 2; ++s) {
      std::complex<double> sum;
      for (int i = 0; i < kWindow; ++i)
        sum += samples[start + i] *
               std::polar(1.0, -2 * std::numbers::pi * kPeriods[s] * i / kWindow);
      z[s].push_back(sum);
    }
  }
  Continuity c;
  c.windows = static_cast<int>(z[0].size());
  if (c.windows < 3) return c;
  // The usual level of each sine: the 90th percentile of its windows, so that a dip over most of
  // the recording still shows against the rest.
  std::vector<double> level(z[0].size(), 1e300);
  for (int s = 0; s < 2; ++s) {
    std::vector<double> mags;
    for (auto v : z[s]) mags.push_back(std::abs(v));
    std::vector<double> sorted = mags;
    const std::size_t at = sorted.size() * 9 / 10;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(at),
                     sorted.end());
    const double usual = sorted[at];
    for (std::size_t k = 0; k < mags.size(); ++k)
      level[k] = std::min(level[k], usual > 0 ? mags[k] / usual : 0.0);
  }
  c.min_level = *std::min_element(level.begin(), level.end());
  // A lost sample moves the phases by at least 2π/13 (27.7°); a step shows in the window that
  // holds it (partly) and the next one, so one step is one run of windows with a phase change.
  // The window that holds a step of a large chunk may itself fall low (its two parts cancel):
  // one low window followed by a step is that step's, not a dip.
  const double threshold = 0.3 * 2 * std::numbers::pi / 13;
  bool in_step = false;
  int low_run = 0;
  std::ptrdiff_t last_full = -1;
  for (std::size_t k = 0; k < z[0].size(); ++k) {
    if (level[k] < 0.8) {
      ++low_run;
      continue;
    }
    bool step_seen = false;
    if (last_full >= 0) {
      for (int s = 0; s < 2; ++s) {
        const auto p = static_cast<std::size_t>(last_full);
        step_seen = step_seen || std::abs(std::arg(z[s][k] * std::conj(z[s][p]))) > threshold;
      }
      if (step_seen && !in_step) ++c.jumps;
    }
    if (step_seen && !in_step && c.first_break < 0) c.first_break = static_cast<int>(last_full) + 1;
    if (low_run > 1 || (low_run == 1 && !step_seen)) {
      ++c.dips;
      if (c.first_break < 0) c.first_break = static_cast<int>(k) - low_run;
    }
    in_step = step_seen;
    low_run = 0;
    last_full = static_cast<std::ptrdiff_t>(k);
  }
  if (low_run > 0) {  // the sound ended low
    ++c.dips;
    if (c.first_break < 0) c.first_break = c.windows - low_run;
  }
  return c;
}

}  // namespace quorvel::testing

#include "dsp/peak_estimate.h"

#include <cmath>
#include <numbers>

#include "support/portable_math.h"

namespace quorvel {

std::int32_t ClimbToLocalMaximum(const double* levels_db, std::int32_t half_n, std::int32_t bin) {
  if (half_n < 0) return 0;
  if (bin < 0) bin = 0;
  if (bin > half_n) bin = half_n;
  for (;;) {
    if (bin > 0 && levels_db[bin - 1] > levels_db[bin] &&
        (bin == half_n || levels_db[bin - 1] >= levels_db[bin + 1])) {
      --bin;
    } else if (bin < half_n && levels_db[bin + 1] > levels_db[bin]) {
      ++bin;
    } else {
      return bin;
    }
  }
}

double ParabolicPeakBin(const double* levels_db, std::int32_t half_n, std::int32_t bin) {
  if (bin <= 0 || bin >= half_n) return bin;
  const double lm = levels_db[bin - 1], l0 = levels_db[bin], lp = levels_db[bin + 1];
  const double curvature = lm - 2 * l0 + lp;
  if (!(curvature < 0)) return bin;  // no maximum between the three
  const double offset = 0.5 * (lm - lp) / curvature;
  return bin + offset;
}

namespace {

// |X(f)|^2 of x[0..n-1] at `bin` (fractional); the phasor advances by one complex product per
// sample, which stays accurate to about 1e-12 over 16384 samples.
double PowerAt(const double* x, std::int32_t n, double bin) {
  const double w = -2 * std::numbers::pi * bin / n;
  // Same bits in every build: the C libraries' sine and cosine differ in the last place.
  double cr, ci;
  PortableSinCos(w, ci, cr);
  double pr = 1, pi = 0, sr = 0, si = 0;
  for (std::int32_t t = 0; t < n; ++t) {
    sr += x[t] * pr;
    si += x[t] * pi;
    const double r = pr * cr - pi * ci;
    pi = pr * ci + pi * cr;
    pr = r;
  }
  return sr * sr + si * si;
}

}  // namespace

double SpectrumMaximumBin(const double* x, std::int32_t n, double around_bin, double half_width) {
  if (n <= 0 || !(half_width > 0)) return around_bin;
  constexpr double kGolden = 0.6180339887498949;  // (sqrt(5) - 1) / 2
  double a = around_bin - half_width, b = around_bin + half_width;
  double c = b - kGolden * (b - a), d = a + kGolden * (b - a);
  double pc = PowerAt(x, n, c), pd = PowerAt(x, n, d);
  // Each step keeps 0.618 of the interval: 30 steps leave 1.5e-7 of it.
  for (int step = 0; step < 30; ++step) {
    if (pc >= pd) {
      b = d;
      d = c;
      pd = pc;
      c = b - kGolden * (b - a);
      pc = PowerAt(x, n, c);
    } else {
      a = c;
      c = d;
      pc = pd;
      d = a + kGolden * (b - a);
      pd = PowerAt(x, n, d);
    }
  }
  return 0.5 * (a + b);
}

}  // namespace quorvel

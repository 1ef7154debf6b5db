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

// Two doubles side by side (GCC's and clang's vector extension): one SSE2 register on x86-64, one
// 128-bit register in WebAssembly with SIMD, a pair of scalars without it. Wider vectors would
// live in memory on a processor's baseline (SSE2) and put a store and a load into every step.
typedef double Pair __attribute__((vector_size(2 * sizeof(double))));
constexpr int kLanes = 4;  // two pairs

// |X(f)|^2 of x[0..n-1] at four frequencies `bins` (fractional) at once, into `power`. Each lane
// does exactly what one frequency alone would: the phasor advances by one complex product per
// sample (accurate to about 1e-12 over 16384 samples) and the sums add in sample order, so every
// lane has the bits of a search that evaluated its frequency by itself. The phasor's product is a
// chain of dependent multiplications and additions, so the loop waits on its latency; the other
// lanes fill that wait for next to nothing.
void PowersAt(const double* x, std::int32_t n, const double (&bins)[kLanes],
              double (&power)[kLanes]) {
  double cosine[kLanes], sine[kLanes];
  // Same bits in every build: the C libraries' sine and cosine differ in the last place.
  for (int l = 0; l < kLanes; ++l)
    PortableSinCos(-2 * std::numbers::pi * bins[l] / n, sine[l], cosine[l]);
  const Pair cr0 = {cosine[0], cosine[1]}, ci0 = {sine[0], sine[1]};
  const Pair cr1 = {cosine[2], cosine[3]}, ci1 = {sine[2], sine[3]};
  Pair pr0 = {1, 1}, pi0 = {0, 0}, sr0 = {0, 0}, si0 = {0, 0};
  Pair pr1 = {1, 1}, pi1 = {0, 0}, sr1 = {0, 0}, si1 = {0, 0};
  for (std::int32_t t = 0; t < n; ++t) {
    const Pair xt = {x[t], x[t]};
    sr0 += xt * pr0;
    si0 += xt * pi0;
    sr1 += xt * pr1;
    si1 += xt * pi1;
    const Pair r0 = pr0 * cr0 - pi0 * ci0;
    const Pair r1 = pr1 * cr1 - pi1 * ci1;
    pi0 = pr0 * ci0 + pi0 * cr0;
    pi1 = pr1 * ci1 + pi1 * cr1;
    pr0 = r0;
    pr1 = r1;
  }
  const Pair p0 = sr0 * sr0 + si0 * si0, p1 = sr1 * sr1 + si1 * si1;
  power[0] = p0[0];
  power[1] = p0[1];
  power[2] = p1[0];
  power[3] = p1[1];
}

constexpr double kGolden = 0.6180339887498949;  // (sqrt(5) - 1) / 2
// Each step keeps 0.618 of the interval: 30 steps leave 1.5e-7 of it.
constexpr int kSteps = 30;

// The golden-section search's interval [a, b] with its inner points c < d, and the powers there.
struct Search {
  double a, b, c, d;
  double pc = 0, pd = 0;

  // The side of the next step: the higher inner point's (the left one on a tie).
  bool Left() const { return pc >= pd; }
  // Narrows the interval to that side and returns the new inner point, whose power is unknown
  // until Take gets it.
  double Narrow(bool left) {
    if (left) {
      b = d;
      d = c;
      c = b - kGolden * (b - a);
      return c;
    }
    a = c;
    c = d;
    d = a + kGolden * (b - a);
    return d;
  }
  void Take(bool left, double power) {
    if (left) {
      pd = pc;
      pc = power;
    } else {
      pc = pd;
      pd = power;
    }
  }
  // Where the next step evaluates if it goes to `left`, the interval left as it is.
  double PointAfter(bool left) const {
    Search s = *this;
    return s.Narrow(left);
  }
};

}  // namespace

double SpectrumMaximumBin(const double* x, std::int32_t n, double around_bin, double half_width) {
  if (n <= 0 || !(half_width > 0)) return around_bin;
  Search s{.a = around_bin - half_width, .b = around_bin + half_width, .c = 0, .d = 0};
  s.c = s.b - kGolden * (s.b - s.a);
  s.d = s.a + kGolden * (s.b - s.a);
  // A plain search evaluates one point a step, each chosen by the comparison before it. Here each
  // pass also evaluates both points the step after could choose, so one pass settles two steps.
  // The first pass: both inner points and the two candidates of step 1.
  double at[kLanes] = {s.c, s.d, s.PointAfter(true), s.PointAfter(false)};
  double power[kLanes];
  PowersAt(x, n, at, power);
  s.pc = power[0];
  s.pd = power[1];
  int step = 0;
  bool left = s.Left();
  s.Narrow(left);
  s.Take(left, power[left ? 2 : 3]);
  ++step;
  while (step < kSteps) {
    // Step k's point is known; step k+1's is one of two, depending on step k's power.
    Search next = s;
    const bool first = next.Left();
    const double point = next.Narrow(first);
    const double if_left = next.PointAfter(true), if_right = next.PointAfter(false);
    at[0] = point;
    at[1] = if_left;
    at[2] = if_right;
    at[3] = point;
    PowersAt(x, n, at, power);
    s.Narrow(first);
    s.Take(first, power[0]);
    if (++step == kSteps) break;
    left = s.Left();
    s.Narrow(left);
    s.Take(left, power[left ? 1 : 2]);
    ++step;
  }
  return 0.5 * (s.a + s.b);
}

}  // namespace quorvel

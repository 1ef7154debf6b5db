// The twiddles of the vector FFT: each stage's from its own serial recurrence, as the plain loop
// makes them, written ahead into the work area's twiddle arrays while the butterflies run.
//
// Notation:
//   h              a stage's half-span (2^(stage-1)); its twiddles go to tw[h .. 2h)
//   (sr, si)       a stage's rotation step, (cos, -sin) of 3.14159 / h
//   (ur, ui)       the current twiddle of a chain; one step: ur' = sr*ur - si*ui,
//                  ui' = si*ur + sr*ui (the plain loop's complex multiplication)
//   chain A        the last stage's recurrence (n/2 steps), vector lanes 0..1 as (ur, ui)
//   chain B        stages 4..m-1 one after another (n/2 - 8 steps), lanes 2..3
//   batch          four steps of both chains, stored as four real and four imaginary parts each
//   pace           butterfly-loop iterations between two batches
#pragma once

#include <cstddef>

#include "dsp/fft_vector.h"

namespace quorvel::fft_detail {

// The rotation step of the stage with half-span `half`: (cos, -sin) of 3.14159 / half, from the
// core's own sine and cosine: C libraries differ here (mingw-w64's sine of 3.14159 and cosine of
// 3.14159 / 2 are not glibc's), and the transform must give the same bits in every build.
void StageStep(int half, double* sr, double* si);

// Butterfly-loop iterations between two batches, by log2(n) (used from 64 points on). Paced so
// that chain A (n/8 batches) ends about when the passes before the last one do, so its latency
// hides behind their butterflies. How to retune it, and the paces measured:
// docs/performance.md, "Tuning the FFT's constants".
inline constexpr int kPace[15] = {1, 1, 1, 1, 1, 1, 2, 1, 3, 1, 2, 2, 2, 3, 3};

// Both chains side by side in one vector. One step of both is a swap, two multiplications and
// one addition: (ur, ui) * (sr, sr) + (ui, ur) * (-si, si), which rounds exactly as
// sr*ur - si*ui and si*ur + sr*ui, since negation is exact and addition commutes. Batches run
// from the butterfly loops (Tick, TickEvery); Ensure(stage) completes a stage's chain before the
// first pass that reads it. The members that take or return vectors are always_inline.
struct Chains {
  V4 u;         // (A ur, A ui, B ur, B ui): the current twiddles
  V4 s_r, s_i;  // (sr, sr, sr, sr) and (-si, si, -si, si) of A and B
  double* twr;
  std::ptrdiff_t im_offset;  // twi - twr
  const double* step_r;      // [stage] = sr
  const double* step_i;      // [stage] = si
  double* pa;   // where A's and B's next four real parts go; once B has no stage left it
  double* pb;   // copies A (same twiddle, step and place), so it writes the very same values
  int m;
  int a_left, b_left;  // batches left in A and in B's current stage
  int b_stage;         // B's stage (0 once done)
  unsigned ready;      // bit s set when stage s is complete
  int countdown, period;

  // Stages 1..3 (seven twiddles) are made at once; A starts on stage m, B on stage 4. Left to
  // the compiler's inlining: forced inline, it made 1024 points slower.
  Chains(double* wr, double* wi, const double* sr_, const double* si_, int stages, int pace)
      : twr(wr), im_offset(wi - wr), step_r(sr_), step_i(si_), m(stages), ready(0),
        countdown(pace), period(pace) {
    for (int stage = 1; stage <= 3; ++stage) {
      const int h = 1 << (stage - 1);
      double r = 1.0, i = 0.0;
      for (int j = 0; j < h; ++j) {
        twr[h + j] = r;
        wi[h + j] = i;
        const double u0 = r;
        r = step_r[stage] * r - step_i[stage] * i;
        i = step_i[stage] * u0 + step_r[stage] * i;
      }
      ready |= 1u << stage;
    }
    const int h = 1 << (m - 1);
    pa = twr + h;
    a_left = h / 4;
    u = V4{1.0, 0.0, 1.0, 0.0};
    s_r = Splat(step_r[m]);
    s_i = V4{-step_i[m], step_i[m], 0.0, 0.0};
    StartB(4);
  }
  // Puts chain B on `stage`, or, past m - 1, makes it copy chain A.
  [[gnu::always_inline]] inline void StartB(int stage) {
    if (stage <= m - 1) {
      b_stage = stage;
      const int h = 1 << (stage - 1);
      b_left = h / 4;
      pb = twr + h;
      u[2] = 1.0;
      u[3] = 0.0;
      s_r[2] = step_r[stage];
      s_r[3] = step_r[stage];
      s_i[2] = -step_i[stage];
      s_i[3] = step_i[stage];
    } else {
      b_stage = 0;
      b_left = 1 << 30;
      pb = pa;
      u[2] = u[0];
      u[3] = u[1];
      s_r[2] = s_r[0];
      s_r[3] = s_r[1];
      s_i[2] = s_i[0];
      s_i[3] = s_i[1];
    }
  }
  [[gnu::always_inline]] inline V4 StepBoth(const V4& x) const {
    return s_r * x + s_i * __builtin_shufflevector(x, x, 1, 0, 3, 2);
  }
  // Four steps; two shuffle rounds split them into four consecutive (re) and (im) per chain.
  [[gnu::always_inline]] inline void Batch() {
    const V4 x0 = u;
    const V4 x1 = StepBoth(x0);
    const V4 x2 = StepBoth(x1);
    const V4 x3 = StepBoth(x2);
    u = StepBoth(x3);
    const V4 r01 = __builtin_shufflevector(x0, x1, 0, 4, 2, 6);
    const V4 i01 = __builtin_shufflevector(x0, x1, 1, 5, 3, 7);
    const V4 r23 = __builtin_shufflevector(x2, x3, 0, 4, 2, 6);
    const V4 i23 = __builtin_shufflevector(x2, x3, 1, 5, 3, 7);
    Store(pa, __builtin_shufflevector(r01, r23, 0, 1, 4, 5));
    Store(pa + im_offset, __builtin_shufflevector(i01, i23, 0, 1, 4, 5));
    Store(pb, __builtin_shufflevector(r01, r23, 2, 3, 6, 7));
    Store(pb + im_offset, __builtin_shufflevector(i01, i23, 2, 3, 6, 7));
    pa += 4;
    pb += 4;
    if (--b_left == 0) [[unlikely]] {
      ready |= 1u << b_stage;
      StartB(b_stage + 1);
    }
    if (--a_left == 0) [[unlikely]] {
      ready |= 1u << m;
      countdown = 0;  // B ends before A
    }
  }
  // Called once per loop iteration of a pass: a batch every `period` calls, until all are done.
  [[gnu::always_inline]] inline void Tick() {
    if (countdown > 0 && --countdown == 0) {
      countdown = period;
      Batch();
    }
  }
  // A batch on every call until all are done: for the fused first pass, whose loop iterations
  // are long enough to hide a whole batch, and which must get the middle stages' chains ahead
  // (at the later passes' pace, up to 84 batches at 8192 points had to run unhidden before the
  // first block's stages 9-10). Two or four batches per call: no gain.
  [[gnu::always_inline]] inline void TickEvery() {
    if (countdown > 0) Batch();
  }
  [[gnu::always_inline]] inline void Ensure(int stage) {
    while (!(ready >> stage & 1u)) Batch();
  }
};

}  // namespace quorvel::fft_detail

// The vector FFT's passes after the first: stages 4..m over the work arrays, two stages per pass
// where they pair up (a radix-4 data flow built from radix-2 butterflies).
//
// Notation:
//   h               the half-span of a pass's (first) stage; butterflies pair g + j with g + j + h
//   g, j            group start (a multiple of 2h, or 4h for two stages) and offset in it (0..h-1)
//   tw[h + j]       twiddle j of the stage with half-span h (the chains' table)
//   (sre, sim) -> (dre, dim)   a pass's source and destination; all in place but the last one,
//                   which writes the caller's arrays
//   block           2^kBlockLog points that stages 4..kBlockLog run over while they stay in L1
#pragma once

#include "dsp/fft_twiddles.h"
#include "dsp/fft_vector.h"

namespace quorvel::fft_detail {

// Points per block of the middle stages (log2): a block of 1024 and its twiddles stay in the L1
// cache while stages 4..10 run over it. How to retune it, and the sizes measured:
// docs/performance.md, "Tuning the FFT's constants".
inline constexpr int kBlockLog = 10;

// One stage with half-span h (h >= 4) over indices [first, first + count).
[[gnu::always_inline]] inline void OneStage(int first, int count, int h, const double* sre,
                                            const double* sim, double* dre, double* dim,
                                            Chains& chains) {
  const double* twr = chains.twr;
  const double* twi = chains.twr + chains.im_offset;
  for (int g = first; g < first + count; g += 2 * h) {
    for (int j = 0; j < h; j += 4) {
      chains.Tick();
      const V4 wr = Load(twr + h + j), wi = Load(twi + h + j);
      const int a = g + j, b = a + h;
      V4 ar = Load(sre + a), ai = Load(sim + a), br = Load(sre + b), bi = Load(sim + b);
      Butterfly(ar, ai, br, bi, wr, wi);
      Store(dre + a, ar);
      Store(dim + a, ai);
      Store(dre + b, br);
      Store(dim + b, bi);
    }
  }
}

// Two consecutive stages (half-spans h and 2h, h >= 4) in one pass over [first, first + count).
[[gnu::always_inline]] inline void TwoStages(int first, int count, int h, const double* sre,
                                             const double* sim, double* dre, double* dim,
                                             Chains& chains) {
  const double* twr = chains.twr;
  const double* twi = chains.twr + chains.im_offset;
  for (int g = first; g < first + count; g += 4 * h) {
    for (int j = 0; j < h; j += 4) {
      chains.Tick();
      const int i0 = g + j, i1 = i0 + h, i2 = i1 + h, i3 = i2 + h;
      V4 r0 = Load(sre + i0), m0 = Load(sim + i0);
      V4 r1 = Load(sre + i1), m1 = Load(sim + i1);
      V4 r2 = Load(sre + i2), m2 = Load(sim + i2);
      V4 r3 = Load(sre + i3), m3 = Load(sim + i3);
      const V4 w1r = Load(twr + h + j), w1i = Load(twi + h + j);
      Butterfly(r0, m0, r1, m1, w1r, w1i);
      Butterfly(r2, m2, r3, m3, w1r, w1i);
      const int j2 = 2 * h + j, j3 = 3 * h + j;  // twiddle j of the stages with half-span 2h, 3h
      const V4 w2r = Load(twr + j2), w2i = Load(twi + j2);
      Butterfly(r0, m0, r2, m2, w2r, w2i);
      Store(dre + i0, r0);
      Store(dim + i0, m0);
      Store(dre + i2, r2);
      Store(dim + i2, m2);
      const V4 w3r = Load(twr + j3), w3i = Load(twi + j3);
      Butterfly(r1, m1, r3, m3, w3r, w3i);
      Store(dre + i1, r1);
      Store(dim + i1, m1);
      Store(dre + i3, r3);
      Store(dim + i3, m3);
    }
  }
}

// Stages first..last over [start, start + count): one stage alone first when their number is
// odd, then in pairs. In place in (wre, wim), except that the last pass writes (dre, dim),
// which may be the same arrays.
[[gnu::always_inline]] inline void StageRange(int first, int last, int start, int count,
                                              double* wre, double* wim, double* dre, double* dim,
                                              Chains& chains) {
  int stage = first;
  if ((last - first + 1) % 2 != 0) {
    chains.Ensure(stage);
    const bool final_pass = stage == last;
    OneStage(start, count, 1 << (stage - 1), wre, wim, final_pass ? dre : wre,
             final_pass ? dim : wim, chains);
    ++stage;
  }
  for (; stage < last; stage += 2) {
    chains.Ensure(stage);
    chains.Ensure(stage + 1);
    const bool final_pass = stage + 1 == last;
    TwoStages(start, count, 1 << (stage - 1), wre, wim, final_pass ? dre : wre,
              final_pass ? dim : wim, chains);
  }
}

}  // namespace quorvel::fft_detail

// The vector transform, composed of its passes and compiled once per path (see fft_paths.h).
//
// Notation:
//   VectorFftBody   the transform's whole schedule, always inlined, so each path's function
//                   compiles it, and every helper it inlines, for that path's instruction set
//   middle_last     the last stage done block by block (kBlockLog, or m when smaller)
#include "dsp/fft_paths.h"

#include "dsp/fft_first_pass.h"
#include "dsp/fft_stage_passes.h"
#include "dsp/fft_twiddles.h"
#include "dsp/fft_vector.h"
#include "dsp/fft_work_area.h"

namespace quorvel::fft_detail {
namespace {

// The fused bit reversal with stages 1..3 into the work arrays, then stages 4..middle_last
// block by block, then the remaining stages over the whole array; the very last pass writes the
// caller's arrays. Every call derives its twiddles afresh from one cosine and one sine per
// stage: nothing is kept from one call to the next.
[[gnu::always_inline]] inline void VectorFftBody(int n, int m, double* re, double* im) {
  if (m < 6 || m > 14) return;  // 64..16384 points: eight rows of eight in the first pass
  const WorkArrays w = PlaceWorkArrays(re);
  double step_r[16], step_i[16];
  for (int stage = 1; stage <= m; ++stage)
    StageStep(1 << (stage - 1), &step_r[stage], &step_i[stage]);
  Chains chains(w.twr, w.twi, step_r, step_i, m, kPace[m]);
  if (n <= kMaxDirectPoints)
    FirstStages<true>(n, m, re, im, w.re, w.im, chains);
  else
    FirstStages<false>(n, m, re, im, w.re, w.im, chains);
  const int middle_last = m < kBlockLog ? m : kBlockLog;
  const int block = 1 << middle_last;
  for (int start = 0; start < n; start += block) {
    if (m == middle_last)
      StageRange(4, middle_last, start, block, w.re, w.im, re, im, chains);
    else
      StageRange(4, middle_last, start, block, w.re, w.im, w.re, w.im, chains);
  }
  if (m > middle_last) StageRange(middle_last + 1, m, 0, n, w.re, w.im, re, im, chains);
}

}  // namespace

void VectorFftPortable(int n, int m, double* re, double* im) { VectorFftBody(n, m, re, im); }

#ifdef QUORVEL_FFT_HAS_AVX2_PATH
// AVX2 only: no FMA, so no instruction here could fuse a multiply with an add.
__attribute__((target("avx2"))) void VectorFftAvx2(int n, int m, double* re, double* im) {
  VectorFftBody(n, m, re, im);
}
#endif

}  // namespace quorvel::fft_detail

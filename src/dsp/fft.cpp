#include "dsp/fft.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstddef>
#include <cstring>

namespace quorvel {
namespace {

constexpr int kMaxPoints = 16384;

// Working storage: the work arrays for the transform's intermediate values and each stage's
// twiddles (stage with half-span h at [h, 2h)). A load whose address matches a recent store in
// its low 12 bits waits for that store (4 KiB aliasing), which can halve the speed, so the four
// arrays are placed at run time at offsets of about 800 bytes from each other and from the
// caller's real-part array, modulo 4 KiB.
constexpr int kSpread = 104;                  // doubles: 832 bytes
constexpr int kPage = 4096 / sizeof(double);  // doubles per 4 KiB
alignas(4096) double g_pool[kPage + 4 * kMaxPoints + 4 * kSpread];

struct WorkArrays {
  double* re;
  double* twr;
  double* im;
  double* twi;
};

WorkArrays PlaceWorkArrays(const double* caller_re) {
  // Work real parts at the caller's offset within its page plus 832 bytes, rounded down to a
  // cache line; the others follow, each 832 bytes further on modulo 4 KiB.
  const auto page_offset = static_cast<int>(reinterpret_cast<std::uintptr_t>(caller_re) % 4096);
  const int first = ((page_offset / 64) * 64 / 8 + kSpread) % kPage;
  WorkArrays w;
  w.re = g_pool + first;
  w.twr = w.re + kMaxPoints + kSpread;
  w.im = w.twr + kMaxPoints + kSpread;
  w.twi = w.im + kMaxPoints + kSpread;
  return w;
}

// Four doubles, unaligned in memory (the caller's arrays are only 8-byte aligned). These types
// must never cross a call boundary: the AVX2 clone and the default code pass them differently,
// so every function that takes or returns one is always_inline (also in unoptimised builds).
#pragma GCC diagnostic ignored "-Wpsabi"
typedef double V4 __attribute__((vector_size(32)));
typedef long long I4 __attribute__((vector_size(32)));

[[gnu::always_inline]] inline V4 Load(const double* p) {
  V4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
[[gnu::always_inline]] inline void Store(double* p, const V4& v) { std::memcpy(p, &v, sizeof v); }
[[gnu::always_inline]] inline V4 Splat(double x) { return V4{x, x, x, x}; }

// One butterfly, in exactly the operation order of the plain loop so every result rounds the same:
// t = w * b; b = a - t; a = a + t.
template <class T>
[[gnu::always_inline]] inline void Butterfly(T& ar, T& ai, T& br, T& bi, const T& wr, const T& wi) {
  const T tr = wr * br - wi * bi;
  const T ti = wr * bi + wi * br;
  br = ar - tr;
  bi = ai - ti;
  ar = ar + tr;
  ai = ai + ti;
}

// The stage's rotation step (cos, -sin of 3.14159 / half). Out of line and never specialised on
// its argument, so cos and sin always come from the run-time library rather than from constant
// folding, which may round differently.
[[gnu::noipa]] void StageStep(int half, double* sr, double* si) {
  *sr = std::cos(3.14159 / half);
  *si = -std::sin(3.14159 / half);
}

// The plain loop order; used for the sizes too small for the vector passes (n < 64).
void PlainFft(int n, int m, double* re, double* im) {
  const int nd2 = n / 2;
  int j = nd2;
  for (int i = 1; i <= n - 2; ++i) {
    if (i < j) {
      std::swap(re[i], re[j]);
      std::swap(im[i], im[j]);
    }
    int k = nd2;
    while (k <= j) {
      j -= k;
      k /= 2;
    }
    j += k;
  }
  for (int stage = 1; stage <= m; ++stage) {
    const int h = 1 << (stage - 1);
    double sr, si;
    StageStep(h, &sr, &si);
    double ur = 1.0, ui = 0.0;
    for (int g = 0; g < h; ++g) {
      for (int t = g; t < n; t += 2 * h) Butterfly(re[t], im[t], re[t + h], im[t + h], ur, ui);
      const double u0 = ur;
      ur = sr * ur - si * ui;
      ui = si * u0 + sr * ui;
    }
  }
}

// Reverses the low `bits` bits of v (bits 1..16).
inline unsigned Reverse(unsigned v, int bits) {
  v = ((v >> 1) & 0x5555u) | ((v & 0x5555u) << 1);
  v = ((v >> 2) & 0x3333u) | ((v & 0x3333u) << 2);
  v = ((v >> 4) & 0x0F0Fu) | ((v & 0x0F0Fu) << 4);
  v = ((v >> 8) & 0x00FFu) | ((v & 0x00FFu) << 8);
  return v >> (16 - bits);
}

// 4x4 transpose: lane l of (a, b, c, d) becomes vector l.
[[gnu::always_inline]] inline void Transpose(V4& a, V4& b, V4& c, V4& d) {
  const V4 t0 = __builtin_shuffle(a, b, I4{0, 4, 2, 6});
  const V4 t1 = __builtin_shuffle(a, b, I4{1, 5, 3, 7});
  const V4 t2 = __builtin_shuffle(c, d, I4{0, 4, 2, 6});
  const V4 t3 = __builtin_shuffle(c, d, I4{1, 5, 3, 7});
  a = __builtin_shuffle(t0, t2, I4{0, 1, 4, 5});
  b = __builtin_shuffle(t1, t3, I4{0, 1, 4, 5});
  c = __builtin_shuffle(t0, t2, I4{2, 3, 6, 7});
  d = __builtin_shuffle(t1, t3, I4{2, 3, 6, 7});
}

// The twiddle chains. Each stage's twiddles come from its own serial recurrence (the plain loop's
// complex multiplication, so the values are identical). A chain is serial, but different stages'
// chains are independent, so two run side by side in one vector: chain A, the last stage (n/2
// steps), in lanes 0..1 as (re, im), and chain B, stages 4..m-1 one after another (n/2 - 8 steps
// in all), in lanes 2..3. One step of both is a swap, two multiplications and one addition:
// (ur, ui) * (sr, sr) + (ui, ur) * (-si, si), which rounds exactly as sr*ur - si*ui and
// si*ur + sr*ui since negation is exact. A batch advances both chains by four steps and two
// shuffle rounds split the results into four consecutive real and imaginary parts per stage.
// Batches run every few iterations of the butterfly loops of earlier passes, paced so chain A
// ends about when the passes before the last one do; its latency then hides behind the
// butterflies. Ensure(stage) completes a stage's chain before the first pass that reads it.
struct Chains {
  double* twr;
  std::ptrdiff_t im_offset;  // twi - twr
  const double* step_r;      // [stage] = cos(3.14159 / h)
  const double* step_i;      // [stage] = -sin(3.14159 / h)
  int m;
  V4 u;  // (A re, A im, B re, B im): the current twiddles
  V4 s_r, s_i;  // (sr, sr, sr, sr) and (-si, si, -si, si) of A and B
  double* pa;  // where A's and B's next four real parts go; once B has no stage left it
  double* pb;  // copies A (same twiddle, step and place), so it writes the very same values
  int a_left, b_left;  // batches left in A and in B's current stage
  int b_stage;         // B's stage (0 once done)
  unsigned ready;      // bit s set when stage s is complete
  int countdown, period;

  Chains(double* wr, double* wi, const double* sr_, const double* si_, int stages, int pace)
      : twr(wr), im_offset(wi - wr), step_r(sr_), step_i(si_), m(stages), ready(0),
        countdown(pace), period(pace) {
    // Stages 1..3 (7 twiddles) directly.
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
    return s_r * x + s_i * __builtin_shuffle(x, I4{1, 0, 3, 2});
  }
  [[gnu::always_inline]] inline void Batch() {
    const V4 x0 = u;
    const V4 x1 = StepBoth(x0);
    const V4 x2 = StepBoth(x1);
    const V4 x3 = StepBoth(x2);
    u = StepBoth(x3);
    const V4 r01 = __builtin_shuffle(x0, x1, I4{0, 4, 2, 6});
    const V4 i01 = __builtin_shuffle(x0, x1, I4{1, 5, 3, 7});
    const V4 r23 = __builtin_shuffle(x2, x3, I4{0, 4, 2, 6});
    const V4 i23 = __builtin_shuffle(x2, x3, I4{1, 5, 3, 7});
    Store(pa, __builtin_shuffle(r01, r23, I4{0, 1, 4, 5}));
    Store(pa + im_offset, __builtin_shuffle(i01, i23, I4{0, 1, 4, 5}));
    Store(pb, __builtin_shuffle(r01, r23, I4{2, 3, 6, 7}));
    Store(pb + im_offset, __builtin_shuffle(i01, i23, I4{2, 3, 6, 7}));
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
  // are long enough to hide a whole batch, and which must get the middle stages' chains ahead.
  [[gnu::always_inline]] inline void TickEvery() {
    if (countdown > 0) Batch();
  }
  [[gnu::always_inline]] inline void Ensure(int stage) {
    while (!(ready >> stage & 1u)) Batch();
  }
};

// Bit reversal fused with stages 1..3, from (re, im) into the aligned work arrays (wre, wim).
// Input index a * n/8 + b lands at Reverse(b) * 8 + Reverse3(a), so for each b the eight inputs
// a = 0..7 form one output block of eight (one cache line). Eight consecutive b are taken per
// step. Their input rows lie n/8 apart, which for the large sizes is a multiple of 4 KiB and
// puts all of them into one L1 cache set, so each row's line is first copied whole into a small
// tile (kDirect false); for the smaller sizes the rows are read in place (kDirect true). Then four b at a time are done side by side, one per vector lane, and transposes turn
// lanes into output blocks.
template <bool kDirect, class Tw>
[[gnu::always_inline]] inline void FirstStages(int n, int m, const double* re, const double* im,
                                               double* wre, double* wim, Tw& chains) {
  const double* twr = chains.twr;
  const double* twi = chains.twr + chains.im_offset;
  static constexpr int kRev3[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  alignas(64) double tile_r[8][8];
  alignas(64) double tile_i[8][8];
  const int q = n >> 3;
  const int bits = m - 3;
  const V4 w1r = Splat(twr[1]), w1i = Splat(twi[1]);
  const V4 w2r0 = Splat(twr[2]), w2i0 = Splat(twi[2]);
  const V4 w2r1 = Splat(twr[3]), w2i1 = Splat(twi[3]);
  for (int b = 0; b < q; b += 8) {
    // Tile row k holds a = Reverse3(k), so the butterflies below pair rows as stages 1..3 do.
    for (int k = 0; k < 8 && !kDirect; ++k) {
      const int row = kRev3[k] * q + b;
      Store(tile_r[k], Load(re + row));
      Store(tile_r[k] + 4, Load(re + row + 4));
      Store(tile_i[k], Load(im + row));
      Store(tile_i[k] + 4, Load(im + row + 4));
    }
    for (int half = 0; half < 8; half += 4) {
      chains.TickEvery();
      // Row k of the tile, or straight from the input when its rows do not crowd one cache set.
      const auto src_r = [&](int k) {
        return kDirect ? re + kRev3[k] * q + b + half : tile_r[k] + half;
      };
      const auto src_i = [&](int k) {
        return kDirect ? im + kRev3[k] * q + b + half : tile_i[k] + half;
      };
      V4 r0 = Load(src_r(0)), r1 = Load(src_r(1)), r2 = Load(src_r(2)), r3 = Load(src_r(3)),
         r4 = Load(src_r(4)), r5 = Load(src_r(5)), r6 = Load(src_r(6)), r7 = Load(src_r(7));
      V4 i0 = Load(src_i(0)), i1 = Load(src_i(1)), i2 = Load(src_i(2)), i3 = Load(src_i(3)),
         i4 = Load(src_i(4)), i5 = Load(src_i(5)), i6 = Load(src_i(6)), i7 = Load(src_i(7));
      Butterfly(r0, i0, r1, i1, w1r, w1i);
      Butterfly(r2, i2, r3, i3, w1r, w1i);
      Butterfly(r4, i4, r5, i5, w1r, w1i);
      Butterfly(r6, i6, r7, i7, w1r, w1i);
      Butterfly(r0, i0, r2, i2, w2r0, w2i0);
      Butterfly(r1, i1, r3, i3, w2r1, w2i1);
      Butterfly(r4, i4, r6, i6, w2r0, w2i0);
      Butterfly(r5, i5, r7, i7, w2r1, w2i1);
      Butterfly(r0, i0, r4, i4, Splat(twr[4]), Splat(twi[4]));
      Butterfly(r1, i1, r5, i5, Splat(twr[5]), Splat(twi[5]));
      Butterfly(r2, i2, r6, i6, Splat(twr[6]), Splat(twi[6]));
      Butterfly(r3, i3, r7, i7, Splat(twr[7]), Splat(twi[7]));
      // b + l (l < 4) differs from b in its two low bits, which reverse into the two top ones.
      const int d0 = static_cast<int>(Reverse(static_cast<unsigned>(b + half), bits)) * 8;
      const int d1 = d0 + 4 * q, d2 = d0 + 2 * q, d3 = d0 + 6 * q;
      Transpose(r0, r1, r2, r3);
      Transpose(r4, r5, r6, r7);
      Store(wre + d0, r0);
      Store(wre + d0 + 4, r4);
      Store(wre + d1, r1);
      Store(wre + d1 + 4, r5);
      Store(wre + d2, r2);
      Store(wre + d2 + 4, r6);
      Store(wre + d3, r3);
      Store(wre + d3 + 4, r7);
      Transpose(i0, i1, i2, i3);
      Transpose(i4, i5, i6, i7);
      Store(wim + d0, i0);
      Store(wim + d0 + 4, i4);
      Store(wim + d1, i1);
      Store(wim + d1 + 4, i5);
      Store(wim + d2, i2);
      Store(wim + d2 + 4, i6);
      Store(wim + d3, i3);
      Store(wim + d3 + 4, i7);
    }
  }
}

// One stage with half-span h (h >= 4) over indices [first, first + count): butterflies
// (g + j, g + j + h) with twiddle j.
template <class Tw>
[[gnu::always_inline]] inline void OneStage(int first, int count, int h, const double* sre,
                                            const double* sim, double* dre, double* dim,
                                            Tw& chains) {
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
template <class Tw>
[[gnu::always_inline]] inline void TwoStages(int first, int count, int h, const double* sre,
                                             const double* sim, double* dre, double* dim,
                                             Tw& chains) {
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
      const V4 w2r = Load(twr + 2 * h + j), w2i = Load(twi + 2 * h + j);
      Butterfly(r0, m0, r2, m2, w2r, w2i);
      Store(dre + i0, r0);
      Store(dim + i0, m0);
      Store(dre + i2, r2);
      Store(dim + i2, m2);
      const V4 w3r = Load(twr + 3 * h + j), w3i = Load(twi + 3 * h + j);
      Butterfly(r1, m1, r3, m3, w3r, w3i);
      Store(dre + i1, r1);
      Store(dim + i1, m1);
      Store(dre + i3, r3);
      Store(dim + i3, m3);
    }
  }
}

// Stages first..last over [start, start + count): radix-2 first when their number is odd, then
// in pairs. The passes work in place in the aligned work arrays (wre, wim); the last one writes
// its result to (dre, dim) instead, which may be the same arrays.
template <class Tw>
[[gnu::always_inline]] inline void StageRange(int first, int last, int start, int count,
                                              double* wre, double* wim, double* dre, double* dim,
                                              Tw& chains) {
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

// Points per block of the middle stages: a block and its twiddles stay in the L1 cache while
// stages 4..10 run over it.
constexpr int kBlockLog = 10;

// The passes after the fused bit reversal: stages 4..min(m, 10) block by block in the work
// arrays, then the remaining stages over the whole array. The very last pass writes the
// caller's arrays.
template <class Tw>
[[gnu::always_inline]] inline void Passes(int n, int m, double* re, double* im, double* wre,
                                          double* wim, Tw& chains) {
  // Below 4096 points the input rows are under 4 KiB apart and can be read in place; from 4096
  // on they all fall into one L1 set and go through the tile.
  if (n <= 2048)
    FirstStages<true>(n, m, re, im, wre, wim, chains);
  else
    FirstStages<false>(n, m, re, im, wre, wim, chains);
  const int middle_last = m < kBlockLog ? m : kBlockLog;
  const int block = 1 << middle_last;
  for (int start = 0; start < n; start += block) {
    if (m == middle_last)
      StageRange(4, middle_last, start, block, wre, wim, re, im, chains);
    else
      StageRange(4, middle_last, start, block, wre, wim, wre, wim, chains);
  }
  if (m > middle_last) StageRange(middle_last + 1, m, 0, n, wre, wim, re, im, chains);
}

// All stages for n >= 64, compiled for the widest vectors the processor offers.
__attribute__((target_clones("avx2", "default"))) void VectorFft(int n, int m, double* re,
                                                                 double* im) {
  // Every call derives its twiddles afresh from one cosine and one sine per stage: the transform
  // keeps no table and no state from one call to the next.
  const WorkArrays w = PlaceWorkArrays(re);
  double step_r[16], step_i[16];
  for (int stage = 1; stage <= m; ++stage)
    StageStep(1 << (stage - 1), &step_r[stage], &step_i[stage]);
  // Loop iterations between two chain batches, so the last stage's chain (n/8 batches) ends
  // about when the passes before the last one do.
  static constexpr int kPace[15] = {1, 1, 1, 1, 1, 1, 2, 1, 3, 1, 2, 2, 2, 3, 3};
  Chains chains(w.twr, w.twi, step_r, step_i, m, kPace[m]);
  Passes(n, m, re, im, w.re, w.im, chains);
}

}  // namespace

void FFT(std::int16_t n, double* re, double* im) {
  if (n < 2 || (n & (n - 1)) != 0) return;  // only powers of two 2..16384 (int16 holds no larger)
  const int points = n;
  const int m = std::countr_zero(static_cast<unsigned>(points));
  if (points < 64) {
    PlainFft(points, m, re, im);
    return;
  }
  VectorFft(points, m, re, im);
}

}  // namespace quorvel

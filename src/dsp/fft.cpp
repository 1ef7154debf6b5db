#include "dsp/fft.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace quorvel {
namespace {

constexpr int kMaxPoints = 16384;

// Working storage: each stage's twiddles (stage with half-span h at [h, 2h)) and the output of
// the first pass. The small gaps keep the four arrays off the same 4 KiB page offsets, which
// would otherwise make loads wait on unrelated stores.
struct Scratch {
  alignas(64) double twr[kMaxPoints];
  double gap0[40];
  double twi[kMaxPoints];
  double gap1[40];
  double re[kMaxPoints];
  double gap2[40];
  double im[kMaxPoints];
};
Scratch g_scratch;

// Four doubles, unaligned in memory (the caller's arrays are only 8-byte aligned). These types
// never cross a call boundary (everything using them is inlined), so the note that their passing
// convention depends on AVX does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"
typedef double V4 __attribute__((vector_size(32)));
typedef long long I4 __attribute__((vector_size(32)));

inline V4 Load(const double* p) {
  V4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void Store(double* p, V4 v) { std::memcpy(p, &v, sizeof v); }
inline V4 Splat(double x) { return V4{x, x, x, x}; }

// One butterfly, in exactly the operation order of the plain loop so every result rounds the same:
// t = w * b; b = a - t; a = a + t.
template <class T>
inline void Butterfly(T& ar, T& ai, T& br, T& bi, T wr, T wi) {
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

// Twiddles of stages 1..m by the serial recurrence u <- u * (sr + i si), u0 = 1, one chain per
// stage; the same values the plain loop forms one group at a time.
void MakeTwiddles(int m) {
  Scratch& s = g_scratch;
  for (int stage = 1; stage <= m; ++stage) {
    const int h = 1 << (stage - 1);
    double sr, si;
    StageStep(h, &sr, &si);
    double ur = 1.0, ui = 0.0;
    for (int j = 0; j < h; ++j) {
      s.twr[h + j] = ur;
      s.twi[h + j] = ui;
      const double u0 = ur;
      ur = sr * ur - si * ui;
      ui = si * u0 + sr * ui;
    }
  }
}

// The plain loop order; used for the sizes too small for the vector passes (n < 32).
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

// Rows of four 4-lane vectors to columns: out[l] = {a[l], b[l], c[l], d[l]}.
inline void Transpose(V4 a, V4 b, V4 c, V4 d, V4 out[4]) {
  const V4 t0 = __builtin_shuffle(a, b, I4{0, 4, 2, 6});
  const V4 t1 = __builtin_shuffle(a, b, I4{1, 5, 3, 7});
  const V4 t2 = __builtin_shuffle(c, d, I4{0, 4, 2, 6});
  const V4 t3 = __builtin_shuffle(c, d, I4{1, 5, 3, 7});
  out[0] = __builtin_shuffle(t0, t2, I4{0, 1, 4, 5});
  out[1] = __builtin_shuffle(t1, t3, I4{0, 1, 4, 5});
  out[2] = __builtin_shuffle(t0, t2, I4{2, 3, 6, 7});
  out[3] = __builtin_shuffle(t1, t3, I4{2, 3, 6, 7});
}

// Bit reversal fused with stages 1..3, from (re, im) into the scratch arrays. Input index
// a * n/8 + b lands at Reverse(b) * 8 + Reverse3(a), so for each b the eight inputs a = 0..7 form
// one output block of eight; four consecutive b are done side by side, one per vector lane.
[[gnu::always_inline]] inline void FirstStages(int n, int m, const double* re, const double* im) {
  Scratch& s = g_scratch;
  static constexpr int kRev3[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  const int q = n >> 3;
  const int bits = m - 3;
  const V4 w1r = Splat(s.twr[1]), w1i = Splat(s.twi[1]);
  const V4 w2r0 = Splat(s.twr[2]), w2i0 = Splat(s.twi[2]);
  const V4 w2r1 = Splat(s.twr[3]), w2i1 = Splat(s.twi[3]);
  V4 w3r[4], w3i[4];
  for (int k = 0; k < 4; ++k) {
    w3r[k] = Splat(s.twr[4 + k]);
    w3i[k] = Splat(s.twi[4 + k]);
  }
  for (int b = 0; b < q; b += 4) {
    V4 xr[8], xi[8];
    for (int k = 0; k < 8; ++k) {
      xr[k] = Load(re + kRev3[k] * q + b);
      xi[k] = Load(im + kRev3[k] * q + b);
    }
    for (int k = 0; k < 8; k += 2) Butterfly(xr[k], xi[k], xr[k + 1], xi[k + 1], w1r, w1i);
    for (int k = 0; k < 8; k += 4) {
      Butterfly(xr[k], xi[k], xr[k + 2], xi[k + 2], w2r0, w2i0);
      Butterfly(xr[k + 1], xi[k + 1], xr[k + 3], xi[k + 3], w2r1, w2i1);
    }
    for (int k = 0; k < 4; ++k) Butterfly(xr[k], xi[k], xr[k + 4], xi[k + 4], w3r[k], w3i[k]);

    V4 lo_r[4], hi_r[4], lo_i[4], hi_i[4];
    Transpose(xr[0], xr[1], xr[2], xr[3], lo_r);
    Transpose(xr[4], xr[5], xr[6], xr[7], hi_r);
    Transpose(xi[0], xi[1], xi[2], xi[3], lo_i);
    Transpose(xi[4], xi[5], xi[6], xi[7], hi_i);
    for (int l = 0; l < 4; ++l) {
      const int dst = static_cast<int>(Reverse(static_cast<unsigned>(b + l), bits)) * 8;
      Store(s.re + dst, lo_r[l]);
      Store(s.re + dst + 4, hi_r[l]);
      Store(s.im + dst, lo_i[l]);
      Store(s.im + dst + 4, hi_i[l]);
    }
  }
}

// One stage with half-span h (h >= 4): butterflies (g + j, g + j + h) with twiddle j.
[[gnu::always_inline]] inline void OneStage(int n, int h, const double* sre, const double* sim,
                                            double* dre, double* dim) {
  const Scratch& s = g_scratch;
  for (int g = 0; g < n; g += 2 * h) {
    for (int j = 0; j < h; j += 4) {
      const V4 wr = Load(s.twr + h + j), wi = Load(s.twi + h + j);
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

// Two consecutive stages (half-spans h and 2h, h >= 4) in one pass over the data.
[[gnu::always_inline]] inline void TwoStages(int n, int h, const double* sre, const double* sim,
                                             double* dre, double* dim) {
  const Scratch& s = g_scratch;
  for (int g = 0; g < n; g += 4 * h) {
    for (int j = 0; j < h; j += 4) {
      const V4 w1r = Load(s.twr + h + j), w1i = Load(s.twi + h + j);
      const V4 w2r = Load(s.twr + 2 * h + j), w2i = Load(s.twi + 2 * h + j);
      const V4 w3r = Load(s.twr + 3 * h + j), w3i = Load(s.twi + 3 * h + j);
      const int i0 = g + j, i1 = i0 + h, i2 = i1 + h, i3 = i2 + h;
      V4 r0 = Load(sre + i0), m0 = Load(sim + i0);
      V4 r1 = Load(sre + i1), m1 = Load(sim + i1);
      V4 r2 = Load(sre + i2), m2 = Load(sim + i2);
      V4 r3 = Load(sre + i3), m3 = Load(sim + i3);
      Butterfly(r0, m0, r1, m1, w1r, w1i);
      Butterfly(r2, m2, r3, m3, w1r, w1i);
      Butterfly(r0, m0, r2, m2, w2r, w2i);
      Butterfly(r1, m1, r3, m3, w3r, w3i);
      Store(dre + i0, r0);
      Store(dim + i0, m0);
      Store(dre + i1, r1);
      Store(dim + i1, m1);
      Store(dre + i2, r2);
      Store(dim + i2, m2);
      Store(dre + i3, r3);
      Store(dim + i3, m3);
    }
  }
}

// All stages for n >= 32, compiled for the widest vectors the processor offers.
__attribute__((target_clones("avx2", "default"))) void VectorFft(int n, int m, double* re,
                                                                   double* im) {
  FirstStages(n, m, re, im);
  const double* sre = g_scratch.re;
  const double* sim = g_scratch.im;
  int stage = 4;
  if ((m - 3) % 2 != 0) {
    OneStage(n, 1 << (stage - 1), sre, sim, re, im);
    sre = re;
    sim = im;
    ++stage;
  }
  for (; stage <= m; stage += 2) {
    TwoStages(n, 1 << (stage - 1), sre, sim, re, im);
    sre = re;
    sim = im;
  }
}

}  // namespace

void FFT(std::int16_t n, double* re, double* im) {
  if (n < 2 || (n & (n - 1)) != 0) return;  // only powers of two 2..16384 (int16 holds no larger)
  const int points = n;
  const int m = std::countr_zero(static_cast<unsigned>(points));
  if (points < 32) {
    PlainFft(points, m, re, im);
    return;
  }
  MakeTwiddles(m);
  VectorFft(points, m, re, im);
}

}  // namespace quorvel

// Four-lane vectors of doubles and the butterfly, shared by the FFT's passes and twiddle chains.
//
// Notation:
//   V4                     four doubles, one per lane
//   Load(p), Store(p, v)   v = p[0..3] / p[0..3] = v, any 8-byte alignment
//   Splat(x)               (x, x, x, x)
//   Butterfly(a, b, w)     t = w*b; b = a - t; a = a + t  (complex, re and im apart)
//   Transpose(a, b, c, d)  lane l of (a, b, c, d) becomes vector l
//   __builtin_shufflevector(a, b, i...)  lane k of the result is lane i_k of a:b (0..3 a, 4..7 b);
//                          GCC (from 12) and clang both have it, so x86 and wasm share one source
//
// These types must never cross a call boundary: the AVX2 path and the portable path pass them
// differently, so every function that takes or returns one is always_inline (also in unoptimised
// builds) and gets the instruction set of the path it is inlined into. Included only by the FFT's
// own units.
#pragma once

#include <cstring>

// The portable path has no AVX registers, so 32-byte vectors travel in memory there; nothing of
// that reaches an interface (see above). GCC alone warns of it.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace quorvel::fft_detail {

typedef double V4 __attribute__((vector_size(32)));

[[gnu::always_inline]] inline V4 Load(const double* p) {
  V4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
[[gnu::always_inline]] inline void Store(double* p, const V4& v) { std::memcpy(p, &v, sizeof v); }
[[gnu::always_inline]] inline V4 Splat(double x) { return V4{x, x, x, x}; }

// In exactly the operation order of the plain loop, so every result rounds the same; T is a
// double or a V4.
template <class T>
[[gnu::always_inline]] inline void Butterfly(T& ar, T& ai, T& br, T& bi, const T& wr, const T& wi) {
  const T tr = wr * br - wi * bi;
  const T ti = wr * bi + wi * br;
  br = ar - tr;
  bi = ai - ti;
  ar = ar + tr;
  ai = ai + ti;
}

[[gnu::always_inline]] inline void Transpose(V4& a, V4& b, V4& c, V4& d) {
  const V4 t0 = __builtin_shufflevector(a, b, 0, 4, 2, 6);
  const V4 t1 = __builtin_shufflevector(a, b, 1, 5, 3, 7);
  const V4 t2 = __builtin_shufflevector(c, d, 0, 4, 2, 6);
  const V4 t3 = __builtin_shufflevector(c, d, 1, 5, 3, 7);
  a = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
  b = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
  c = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
  d = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

}  // namespace quorvel::fft_detail

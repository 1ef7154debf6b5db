// The transform's entry point: the plain loop for small sizes, and the vector path chosen once
// at run time for the rest.
//
// Notation:
//   n, m        points and log2(n)
//   nd2         n/2
//   (sr, si)    a stage's rotation step; (ur, ui) the current twiddle (see fft_twiddles.h)
//   h           a stage's half-span, 2^(stage-1)
#include "dsp/fft.h"

#include <bit>
#include <cstdint>
#include <utility>

#include "dsp/fft_paths.h"
#include "dsp/fft_twiddles.h"
#include "dsp/fft_vector.h"

namespace quorvel {
namespace {

using fft_detail::Butterfly;
using fft_detail::StageStep;

// The vector passes take eight rows of at least eight points in their first pass, so they start
// at 64 points; below that the plain loop runs.
constexpr int kMinVectorPoints = 64;

// The plain loop order: bit-reversal swaps, then stage by stage, group by group.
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

using VectorFft = void (*)(int n, int m, double* re, double* im);

VectorFft PathFunction(FftPath path) {
#ifdef QUORVEL_FFT_HAS_AVX2_PATH
  if (path == FftPath::kAvx2) return fft_detail::VectorFftAvx2;
#endif
  (void)path;
  return fft_detail::VectorFftPortable;
}

FftPath WidestSupportedPath() {
  return FftPathSupported(FftPath::kAvx2) ? FftPath::kAvx2 : FftPath::kPortable;
}

// The chosen path and its function, decided at the first use (thread-safe static
// initialisation) rather than at load time, which ELF ifuncs would need and other targets lack.
struct Choice {
  FftPath path;
  VectorFft run;
};
Choice& CurrentChoice() {
  static Choice choice{WidestSupportedPath(), PathFunction(WidestSupportedPath())};
  return choice;
}

}  // namespace

bool FftPathSupported(FftPath path) {
  switch (path) {
    case FftPath::kPortable:
      return true;
    case FftPath::kAvx2:
#ifdef QUORVEL_FFT_HAS_AVX2_PATH
      // Needed where this may run before the run-time library's own constructors (mingw-w64).
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx2");
#else
      return false;
#endif
  }
  return false;
}

FftPath ActiveFftPath() { return CurrentChoice().path; }

bool SetFftPathForTests(FftPath path) {
  if (!FftPathSupported(path)) return false;
  CurrentChoice() = Choice{path, PathFunction(path)};
  return true;
}

void FFT(std::int16_t n, double* re, double* im) {
  if (n < 2 || (n & (n - 1)) != 0) return;  // only powers of two 2..16384 (int16 holds no larger)
  const int points = n;
  const int m = std::countr_zero(static_cast<unsigned>(points));
  if (points < kMinVectorPoints) {
    PlainFft(points, m, re, im);
    return;
  }
  CurrentChoice().run(points, m, re, im);
}

}  // namespace quorvel

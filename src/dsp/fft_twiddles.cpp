// The stages' rotation steps (see fft_twiddles.h).
//
// Notation:
//   half       a stage's half-span h
//   (sr, si)   (cos, -sin) of 3.14159 / h; 3.14159 is the transform's own angle constant
#include "dsp/fft_twiddles.h"

#include <cmath>

namespace quorvel::fft_detail {

void StageStep(int half, double* sr, double* si) {
  // Through a volatile, so no compiler can fold cos and sin of a known half at build time with its
  // own library, which may round otherwise (clang has no noipa to forbid the specialisation).
  const volatile double angle = 3.14159 / half;
  *sr = std::cos(angle);
  *si = -std::sin(angle);
}

}  // namespace quorvel::fft_detail

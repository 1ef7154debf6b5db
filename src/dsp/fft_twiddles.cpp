// The stages' rotation steps (see fft_twiddles.h).
//
// Notation:
//   half       a stage's half-span h
//   (sr, si)   (cos, -sin) of 3.14159 / h; 3.14159 is the transform's own angle constant
#include "dsp/fft_twiddles.h"

#include <cmath>

namespace quorvel::fft_detail {

[[gnu::noipa]] void StageStep(int half, double* sr, double* si) {
  *sr = std::cos(3.14159 / half);
  *si = -std::sin(3.14159 / half);
}

}  // namespace quorvel::fft_detail

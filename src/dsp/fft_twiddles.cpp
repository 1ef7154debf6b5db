// The stages' rotation steps (see fft_twiddles.h).
//
// Notation:
//   half       a stage's half-span h
//   (sr, si)   (cos, -sin) of 3.14159 / h; 3.14159 is the transform's own angle constant
#include "dsp/fft_twiddles.h"

#include "support/portable_math.h"

namespace quorvel::fft_detail {

void StageStep(int half, double* sr, double* si) {
  double sine = 0, cosine = 0;
  PortableSinCos(3.14159 / half, sine, cosine);
  *sr = cosine;
  *si = -sine;
}

}  // namespace quorvel::fft_detail

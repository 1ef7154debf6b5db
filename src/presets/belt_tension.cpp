#include "presets/belt_tension.h"

#include <cmath>

namespace quorvel {

double BeltTensionN(const BeltSpan& span, double frequency_hz) {
  return 4 * span.mass_kg_per_m * span.span_m * span.span_m * frequency_hz * frequency_hz;
}

double BeltFrequencyHz(const BeltSpan& span, double tension_n) {
  return std::sqrt(tension_n / span.mass_kg_per_m) / (2 * span.span_m);
}

}  // namespace quorvel

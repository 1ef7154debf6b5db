#include "dsp/level_spectrum.h"

#include <cmath>

#include "support/portable_math.h"

namespace quorvel {

void MergeLevels(std::int32_t half_n, const double* re, const double* im, double* trace1,
                 bool normal, bool maxhold, bool average, double avg_factor) {
  // The logarithm with the same bits in every build, so the web page's levels are the window's.
  const double ln10 = PortableLog(10.0);
  for (std::int32_t i = 0; i <= half_n; ++i) {
    // The floor 1E-07 is added to the magnitude, not its square; 20 * ln(...) is divided by ln 10.
    const double magnitude = std::sqrt(re[i] * re[i] + im[i] * im[i]);
    const double level = 20 * PortableLog(magnitude + 1E-07) / ln10;
    // Independent tests, not an else-chain: with one button selected exactly one applies.
    if (normal) trace1[i] = level;
    if (maxhold && level > trace1[i]) trace1[i] = level;
    if (average) trace1[i] = (level - trace1[i]) / avg_factor + trace1[i];
  }
}

std::string AverageCaption(int value) { return "Av " + std::to_string(value); }

}  // namespace quorvel

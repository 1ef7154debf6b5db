#include "presets/belt_advice.h"

#include <cmath>
#include <cstdlib>

namespace quorvel {
namespace {

// `units` in steps of 10^-decimals as text: (1240, 1) -> "124.0", (-5, 1) -> "-0.5". Whole
// numbers only, so the text is the same in every locale and on every platform.
std::string FixedText(long long units, int decimals, bool drop_zero_fraction) {
  long long scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  const long long magnitude = std::llabs(units);
  std::string text = (units < 0 ? "-" : "") + std::to_string(magnitude / scale);
  const long long fraction = magnitude % scale;
  if (decimals == 0 || (drop_zero_fraction && fraction == 0)) return text;
  std::string digits = std::to_string(fraction);
  return text + "." + std::string(static_cast<std::size_t>(decimals) - digits.size(), '0') + digits;
}

// The one place for the words. Reading and target in steps of 10^-decimals.
std::string AdviceText(long long reading, long long target, int decimals) {
  const std::string head = FixedText(reading, decimals, false) + " Hz, target " +
                           FixedText(target, decimals, true) + ": ";
  const long long d = reading - target;
  if (d > 0) return head + FixedText(d, decimals, false) + " Hz above, slacken the belt";
  if (d < 0) return head + FixedText(-d, decimals, false) + " Hz below, tighten the belt";
  return head + "on target";
}

}  // namespace

std::string Advice(int reading_hz, int target_hz) { return AdviceText(reading_hz, target_hz, 0); }

std::string EstimateAdvice(double estimate_hz, double target_hz) {
  return AdviceText(std::llround(estimate_hz * 10), std::llround(target_hz * 10), 1);
}

}  // namespace quorvel

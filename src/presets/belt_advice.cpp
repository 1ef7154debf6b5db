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

// Tenths of a hertz, as the finer lines print them.
long long Tenths(double hz) { return std::llround(hz * 10); }

// The one place for the words. Reading, target and the band's tolerance (negative: no band) in
// steps of 10^-decimals; a difference within the band says "in band" instead of what to turn.
std::string AdviceText(long long reading, long long target, int decimals,
                       long long tolerance = -1) {
  std::string head = FixedText(reading, decimals, false) + " Hz, target " +
                     FixedText(target, decimals, true);
  if (tolerance >= 0) head += " \u00b1 " + FixedText(tolerance, decimals, true);
  head += ": ";
  const long long d = reading - target;
  const char* in_band = ", in band";
  if (d > 0)
    return head + FixedText(d, decimals, false) + " Hz above" +
           (d <= tolerance ? in_band : ", slacken the belt");
  if (d < 0)
    return head + FixedText(-d, decimals, false) + " Hz below" +
           (-d <= tolerance ? in_band : ", tighten the belt");
  return head + "on target";
}

}  // namespace

std::string TenthsText(double hz) { return FixedText(Tenths(hz), 1, false); }

std::string Advice(int reading_hz, int target_hz) { return AdviceText(reading_hz, target_hz, 0); }

std::string EstimateAdvice(double estimate_hz, double target_hz) {
  return AdviceText(Tenths(estimate_hz), Tenths(target_hz), 1);
}

BandVerdict JudgeBand(double hz, double target_hz, double tolerance_hz) {
  const long long d = Tenths(hz) - Tenths(target_hz), tolerance = Tenths(tolerance_hz);
  if (d > tolerance) return BandVerdict::kHigh;
  if (d < -tolerance) return BandVerdict::kLow;
  return BandVerdict::kInBand;
}

const char* BandWord(BandVerdict verdict) {
  switch (verdict) {
    case BandVerdict::kLow: return "low";
    case BandVerdict::kInBand: return "in band";
    case BandVerdict::kHigh: return "high";
  }
  return "";
}

std::string BandAdvice(double hz, double target_hz, double tolerance_hz) {
  return AdviceText(Tenths(hz), Tenths(target_hz), 1, Tenths(tolerance_hz));
}

}  // namespace quorvel

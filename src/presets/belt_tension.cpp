/*
 * Applies the string law to a belt's free span and converts tensions between units. The span
 * functions check each workshop figure against its range, convert to SI with
 * BeltSpanFromMmAndGPerM, and pass the result to the SI formulas. The unit functions map each unit
 * to a divisor and a symbol, and read a symbol back without regard to case.
 */
#include "presets/belt_tension.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "support/conversions.h"

namespace quorvel {

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}  // namespace

std::string FigureRangeText(const BeltFigure& figure) {
  return std::string(figure.what) + " from " + DoubleToText(figure.min) + " to " +
         DoubleToText(figure.max);
}

double SpanTensionN(double span_mm, double mass_g_per_m, double frequency_hz) {
  // The negated comparison also rejects a NaN frequency; infinity needs its own test because it
  // passes >= 0.
  if (!FigureAccepted(kSpanFigure, span_mm) || !FigureAccepted(kMassFigure, mass_g_per_m) ||
      !(frequency_hz >= 0) || std::isinf(frequency_hz))
    return kNaN;
  return BeltTensionN(BeltSpanFromMmAndGPerM(span_mm, mass_g_per_m), frequency_hz);
}

double SpanFrequencyHz(double span_mm, double mass_g_per_m, double tension_n) {
  if (!FigureAccepted(kSpanFigure, span_mm) || !FigureAccepted(kMassFigure, mass_g_per_m) ||
      !FigureAccepted(kTensionFigure, tension_n))
    return kNaN;
  return BeltFrequencyHz(BeltSpanFromMmAndGPerM(span_mm, mass_g_per_m), tension_n);
}

double TensionTargetHz(double span_mm, double mass_g_per_m, double tension_n) {
  // A NaN from SpanFrequencyHz stays NaN through std::round.
  return std::round(SpanFrequencyHz(span_mm, mass_g_per_m, tension_n));
}

double BeltTensionN(const BeltSpan& span, double frequency_hz) {
  // {0.0084 kg/m, 0.12 m} at 100 Hz: 4 × 0.0084 × 0.0144 × 10000 = 4.84 N.
  return 4 * span.mass_kg_per_m * span.span_m * span.span_m * frequency_hz * frequency_hz;
}

double BeltFrequencyHz(const BeltSpan& span, double tension_n) {
  return std::sqrt(tension_n / span.mass_kg_per_m) / (2 * span.span_m);
}

double TensionInUnit(double tension_n, TensionUnit unit) {
  switch (unit) {
    case TensionUnit::kNewton: return tension_n;
    case TensionUnit::kPoundForce: return tension_n / kNewtonsPerPoundForce;
    case TensionUnit::kKilogramForce: return tension_n / kNewtonsPerKilogramForce;
  }
  // Reached only for a value outside the enumerators, such as a cast integer; the tension then
  // stays in newtons.
  return tension_n;
}

const char* TensionUnitSymbol(TensionUnit unit) {
  switch (unit) {
    case TensionUnit::kNewton: return "N";
    case TensionUnit::kPoundForce: return "lbf";
    case TensionUnit::kKilogramForce: return "kgf";
  }
  return "";
}

std::optional<TensionUnit> TensionUnitFromSymbol(std::string_view symbol) {
  for (const TensionUnit unit : kTensionUnits) {
    const std::string_view known = TensionUnitSymbol(unit);
    // The size test comes first because three-iterator std::equal reads only known's length from
    // symbol.
    if (known.size() == symbol.size() &&
        std::equal(known.begin(), known.end(), symbol.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) ==
                 std::tolower(static_cast<unsigned char>(b));
        }))
      return unit;
  }
  return std::nullopt;
}

}  // namespace quorvel

#include "presets/belt_tension.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace quorvel {

double BeltTensionN(const BeltSpan& span, double frequency_hz) {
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
  for (const TensionUnit unit :
       {TensionUnit::kNewton, TensionUnit::kPoundForce, TensionUnit::kKilogramForce}) {
    const std::string_view known = TensionUnitSymbol(unit);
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

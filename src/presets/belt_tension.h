// The string law of a belt's free span, for belts outside the model table: a span of length L
// (metres) with a mass per metre m (kilograms per metre) under a tension T (newtons) rings at
// f = sqrt(T / m) / (2 L) hertz, so T = 4 m L^2 f^2. Plain C++, no Qt: quorvel-measure and the
// web page read the same law. Sonic belt meters take the same two belt figures.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// One belt's span, in SI units.
struct BeltSpan {
  double mass_kg_per_m;  // mass of one metre of the belt, kg/m
  double span_m;         // free length between the two pulleys' contact points, m
};

// From the units a workshop reads off a belt's data sheet and a ruler: span in millimetres,
// mass in grams per metre. (120 mm, 8.4 g/m) -> {0.0084 kg/m, 0.12 m}.
constexpr BeltSpan BeltSpanFromMmAndGPerM(double span_mm, double mass_g_per_m) {
  return {mass_g_per_m / 1000, span_mm / 1000};
}

// A belt figure a user gives (quorvel-measure's options, the page's settings): what it is, in
// the words every front-end uses, and the range it accepts in workshop units. The ranges are wide
// enough for any belt, narrow enough that the law's results stay ordinary numbers (a target
// frequency below 2e7 Hz).
struct BeltFigure {
  const char* what;  // "a span in millimetres"
  double min, max;   // accepted, both ends included
};
inline constexpr BeltFigure kSpanFigure{"a span in millimetres", 1, 10000};
inline constexpr BeltFigure kMassFigure{"a mass in grams per metre", 0.1, 10000};
inline constexpr BeltFigure kTensionFigure{"a tension in newtons", 0.1, 100000};

// Whether `value` lies in the figure's range (NaN never does).
constexpr bool FigureAccepted(const BeltFigure& figure, double value) {
  return value >= figure.min && value <= figure.max;
}
// What to give, as quorvel-measure and the page word it: "a span in millimetres from 1 to 10000".
std::string FigureRangeText(const BeltFigure& figure);

// The tension in newtons of a span (millimetres, grams per metre) ringing at `frequency_hz`, and
// the frequency in hertz it rings at under `tension_n`; NaN when a figure lies outside its range
// or the frequency is negative or infinite.
double SpanTensionN(double span_mm, double mass_g_per_m, double frequency_hz);
double SpanFrequencyHz(double span_mm, double mass_g_per_m, double tension_n);

// The target for a wanted tension: the frequency the span rings at under it, in whole hertz (as
// every other target is, and as the target box holds it; the rounding moves the tension by at
// most 1 % at 100 Hz). quorvel-measure judges a reading against it, the page writes it into its
// target box. (200 mm, 75 g/m, 200 N) rings at 129.10 Hz -> 129. NaN outside the ranges.
double TensionTargetHz(double span_mm, double mass_g_per_m, double tension_n);

// Tension in newtons of `span` ringing at `frequency_hz` (>= 0): T = 4 m L^2 f^2.
// {0.075 kg/m, 0.2 m} at 110 Hz -> 145.2 N.
double BeltTensionN(const BeltSpan& span, double frequency_hz);

// The frequency in hertz at which `span` rings under `tension_n` (>= 0): f = sqrt(T / m) / (2 L).
// {0.075 kg/m, 0.2 m} under 145.2 N -> 110 Hz. Mass and span must be above zero.
double BeltFrequencyHz(const BeltSpan& span, double tension_n);

// The units a tension is shown in: newtons, and the pound-force and kilogram-force of workshop
// manuals and tension gauges.
enum class TensionUnit { kNewton, kPoundForce, kKilogramForce };
// Every unit, in the order lists offer them.
inline constexpr TensionUnit kTensionUnits[] = {TensionUnit::kNewton, TensionUnit::kPoundForce,
                                                TensionUnit::kKilogramForce};
// Both exact by definition: standard gravity 9.80665 m/s^2, and the pound 0.45359237 kg.
inline constexpr double kNewtonsPerKilogramForce = 9.80665;
inline constexpr double kNewtonsPerPoundForce = 0.45359237 * kNewtonsPerKilogramForce;

// `tension_n` in `unit`: 145.2 N -> 32.64 lbf, 14.81 kgf.
double TensionInUnit(double tension_n, TensionUnit unit);
// The unit's symbol: "N", "lbf", "kgf".
const char* TensionUnitSymbol(TensionUnit unit);
// The unit whose symbol `symbol` is, in any case ("n", "LBF"); nullopt for anything else.
std::optional<TensionUnit> TensionUnitFromSymbol(std::string_view symbol);

}  // namespace quorvel

// The boundary between the engine's WebAssembly module (engine_api.cpp) and engine.js, declared
// once. The module hands these names out and engine.js finds every field, drawing call and belt
// figure by its name, so a field added here reaches JavaScript with no second list to keep in step.
#pragma once

#include <cstddef>
#include <iterator>

#include "pluck/pluck_series.h"
#include "presets/belt_tension.h"

// A finished block as qv_results() lays it out: one double per field, in this order.
// X(name, flag): flag fields are 0 or 1 (JavaScript reads them as booleans).
#define QUORVEL_RESULT_FIELDS(X) \
  X(index, false)                \
  X(startSample, false)          \
  X(readingHz, false)            \
  X(estimateHz, false)           \
  X(levelDb, false)              \
  X(ownPeak, true)               \
  X(traceColor, false)           \
  X(overload, true)

// A measured pluck as qv_plucks() lays it out, the same way. estimateHz and hintHz are 0 for none.
#define QUORVEL_PLUCK_FIELDS(X) \
  X(number, false)              \
  X(timeS, false)               \
  X(readingHz, false)           \
  X(estimateHz, false)          \
  X(levelDb, false)             \
  X(overload, true)             \
  X(clear, true)                \
  X(cutShort, true)             \
  X(inSeries, true)             \
  X(hintHz, false)

// The series as qv_series() lays it out; its estimates follow, `count` of them, oldest first.
// meanHz, spreadHz and hintHz are 0 without a pluck, or without a hint.
#define QUORVEL_SERIES_FIELDS(X) \
  X(count, false)                \
  X(wanted, false)               \
  X(meanHz, false)               \
  X(spreadHz, false)             \
  X(steady, true)                \
  X(hintCount, false)            \
  X(hintHz, false)

// The kinds of a recorded Canvas call (web/core/engine.h, CallListCanvas), in their numbers' order.
#define QUORVEL_CALL_KINDS(X) X(backColor) X(scale) X(clear) X(line)

// The figures the page's settings take (presets/belt_tension, pluck/pluck_series), by the name
// the page knows them by.
#define QUORVEL_FIGURES(X)                                                  \
  X(span, kSpanFigure) X(mass, kMassFigure) X(tension, kTensionFigure)      \
  X(plucks, kSeriesPlucksFigure) X(tolerance, kToleranceFigure)

namespace quorvel::web::protocol {

#define QUORVEL_NAME(name, ...) #name,
#define QUORVEL_FLAG(name, flag) flag,
#define QUORVEL_FIGURE(name, figure) &(figure),
inline constexpr const char* kResultFieldNames[] = {QUORVEL_RESULT_FIELDS(QUORVEL_NAME)};
inline constexpr bool kResultFieldFlags[] = {QUORVEL_RESULT_FIELDS(QUORVEL_FLAG)};
inline constexpr const char* kPluckFieldNames[] = {QUORVEL_PLUCK_FIELDS(QUORVEL_NAME)};
inline constexpr bool kPluckFieldFlags[] = {QUORVEL_PLUCK_FIELDS(QUORVEL_FLAG)};
inline constexpr const char* kSeriesFieldNames[] = {QUORVEL_SERIES_FIELDS(QUORVEL_NAME)};
inline constexpr bool kSeriesFieldFlags[] = {QUORVEL_SERIES_FIELDS(QUORVEL_FLAG)};
inline constexpr const char* kCallKindNames[] = {QUORVEL_CALL_KINDS(QUORVEL_NAME)};
inline constexpr const char* kFigureNames[] = {QUORVEL_FIGURES(QUORVEL_NAME)};
inline constexpr const BeltFigure* kFigures[] = {QUORVEL_FIGURES(QUORVEL_FIGURE)};
#undef QUORVEL_NAME
#undef QUORVEL_FLAG
#undef QUORVEL_FIGURE

// The layouts of one double per field, by the name engine.js knows them by.
struct Layout {
  const char* name;
  const char* const* fields;
  const bool* flags;
  std::size_t count;
};
inline constexpr Layout kLayouts[] = {
    {"result", kResultFieldNames, kResultFieldFlags, std::size(kResultFieldNames)},
    {"pluck", kPluckFieldNames, kPluckFieldFlags, std::size(kPluckFieldNames)},
    {"series", kSeriesFieldNames, kSeriesFieldFlags, std::size(kSeriesFieldNames)},
};

// Field numbers, for the module's side: kResult_index... in the orders above.
#define QUORVEL_ENUM(name, flag) kResult_##name,
enum ResultField : std::size_t { QUORVEL_RESULT_FIELDS(QUORVEL_ENUM) kResultFieldCount };
#undef QUORVEL_ENUM
#define QUORVEL_ENUM(name, flag) kPluck_##name,
enum PluckField : std::size_t { QUORVEL_PLUCK_FIELDS(QUORVEL_ENUM) kPluckFieldCount };
#undef QUORVEL_ENUM
#define QUORVEL_ENUM(name, flag) kSeries_##name,
enum SeriesField : std::size_t { QUORVEL_SERIES_FIELDS(QUORVEL_ENUM) kSeriesFieldCount };
#undef QUORVEL_ENUM
enum CallKind : int {
#define QUORVEL_ENUM(name) kCall_##name,
  QUORVEL_CALL_KINDS(QUORVEL_ENUM)
#undef QUORVEL_ENUM
  kCallKindCount
};

}  // namespace quorvel::web::protocol

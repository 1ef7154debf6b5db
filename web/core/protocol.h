// The boundary between the engine's WebAssembly module (engine_api.cpp) and engine.js, declared
// once. The module hands these names out and engine.js finds every field, drawing call and belt
// figure by its name, so a field added here reaches JavaScript with no second list to keep in step.
#pragma once

#include <cstddef>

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

// The kinds of a recorded Canvas call (web/core/engine.h, CallListCanvas), in their numbers' order.
#define QUORVEL_CALL_KINDS(X) X(backColor) X(scale) X(clear) X(line)

// The belt figures the page takes (presets/belt_tension), by the name the page knows them by.
#define QUORVEL_BELT_FIGURES(X) X(span, kSpanFigure) X(mass, kMassFigure) X(tension, kTensionFigure)

namespace quorvel::web::protocol {

#define QUORVEL_NAME(name, ...) #name,
#define QUORVEL_FLAG(name, flag) flag,
#define QUORVEL_FIGURE(name, figure) &(figure),
inline constexpr const char* kResultFieldNames[] = {QUORVEL_RESULT_FIELDS(QUORVEL_NAME)};
inline constexpr bool kResultFieldFlags[] = {QUORVEL_RESULT_FIELDS(QUORVEL_FLAG)};
inline constexpr const char* kCallKindNames[] = {QUORVEL_CALL_KINDS(QUORVEL_NAME)};
inline constexpr const char* kFigureNames[] = {QUORVEL_BELT_FIGURES(QUORVEL_NAME)};
inline constexpr const BeltFigure* kFigures[] = {QUORVEL_BELT_FIGURES(QUORVEL_FIGURE)};
#undef QUORVEL_NAME
#undef QUORVEL_FLAG
#undef QUORVEL_FIGURE

// Field numbers, for the module's side: kResultIndex... in the order above.
enum ResultField : std::size_t {
#define QUORVEL_ENUM(name, flag) kResult_##name,
  QUORVEL_RESULT_FIELDS(QUORVEL_ENUM)
#undef QUORVEL_ENUM
  kResultFieldCount
};
enum CallKind : int {
#define QUORVEL_ENUM(name) kCall_##name,
  QUORVEL_CALL_KINDS(QUORVEL_ENUM)
#undef QUORVEL_ENUM
  kCallKindCount
};

}  // namespace quorvel::web::protocol

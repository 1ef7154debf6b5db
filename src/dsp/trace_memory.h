// Trace 2: a stored copy of trace 1, and the captions of its display and difference switches.
#pragma once

#include <cstdint>

namespace quorvel {

// Highest index the store writes; the trace arrays have indices 0..8193 and 8193 is never written.
inline constexpr std::int32_t kTrace2LastIndex = 8192;

// Copies trace1[0..half_n] (dB) into trace2 and fills trace2[half_n..8192] with trace1[half_n],
// so trace 2 has a level at every index up to 8192 whatever N is in force when it is drawn.
// half_n = N/2 of the transform in force, 0..8192 (any other value does nothing).
// trace2[8193] is never written.
void StoreTrace2(std::int32_t half_n, const double* trace1, double* trace2);

// Caption of the display switch, naming what the next click does: "Trace 2 OFF" while trace 2 is
// shown, "Display Trace 2" (also the design-time caption) while it is not.
const char* DisplayTraceCaption(bool shown);

// Caption of the difference switch after a click: "Trace 1 - Trace 2 OFF" while the difference is
// on, "Trace 1 - Trace 2 ON" while it is off.
const char* TraceMathCaption(bool on);

// The difference switch's design-time caption, shown until its first click (no blank before '-').
inline constexpr const char* kTraceMathDesignCaption = "Trace 1- Trace 2 ON";

}  // namespace quorvel

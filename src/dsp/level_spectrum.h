// Conversion of FFT bins to decibel levels and their merge into trace 1 by the trace mode.
#pragma once

#include <cstdint>
#include <string>

namespace quorvel {

// The three trace modes of the "Trace" panel: "Normal", "Max Hold", "Average".
enum class TraceMode { Normal, MaxHold, Average };

// Converts bins 0..half_n (inclusive, half_n = N/2 for an N-point transform, 0..8192) of the
// spectrum re/im into levels in dB relative to a bin magnitude of 1:
//   level = 20 * ln(sqrt(re*re + im*im) + 1E-07) / ln(10)   (-140 dB for an empty bin)
// and merges each into trace1[i] (dB) by three independent tests, made in this order:
//   normal:  trace1[i] = level;
//   maxhold: trace1[i] = level when level > trace1[i] (an equal or lower level keeps it);
//   average: trace1[i] = (level - trace1[i]) / avg_factor + trace1[i]   (avg_factor 1..100).
// The flags are the states of the three option buttons; exactly one is normally set. Indices
// above half_n are not touched. Nothing happens for half_n < 0.
void MergeLevels(std::int32_t half_n, const double* re, const double* im, double* trace1,
                 bool normal, bool maxhold, bool average, double avg_factor);

// The same merge with the mode given as one value.
inline void MergeLevels(std::int32_t half_n, const double* re, const double* im, double* trace1,
                        TraceMode mode, double avg_factor) {
  MergeLevels(half_n, re, im, trace1, mode == TraceMode::Normal, mode == TraceMode::MaxHold,
              mode == TraceMode::Average, avg_factor);
}

// Caption of the averaging-factor label: "Av " and the factor in decimal digits ("Av 10").
std::string AverageCaption(int value);

}  // namespace quorvel

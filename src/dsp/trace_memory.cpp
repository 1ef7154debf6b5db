#include "dsp/trace_memory.h"

namespace quorvel {

void StoreTrace2(std::int32_t half_n, const double* trace1, double* trace2) {
  if (half_n < 0 || half_n > kTrace2LastIndex) return;  // no transform size gives these
  for (std::int32_t i = 0; i <= half_n; ++i) trace2[i] = trace1[i];
  // Bins above N/2 take the level of bin N/2 (index half_n is written again with the same value).
  for (std::int32_t i = half_n; i <= kTrace2LastIndex; ++i) trace2[i] = trace1[half_n];
}

const char* DisplayTraceCaption(bool shown) { return shown ? "Trace 2 OFF" : "Display Trace 2"; }

const char* TraceMathCaption(bool on) {
  return on ? "Trace 1 - Trace 2 OFF" : "Trace 1 - Trace 2 ON";
}

}  // namespace quorvel

// In-place radix-2 decimation-in-time FFT over separate real and imaginary arrays.
#pragma once

#include <cstdint>

namespace quorvel {

// Forward transform of n complex points, in place: on entry re[t], im[t] (t = 0..n-1) hold x(t),
// on return they hold X(k) = sum over t of x(t) * exp(-i * 2 * 3.14159 * k * t / n), unscaled.
// n must be a power of two from 2 to 16384; for any other n the call does nothing. Only indices
// 0..n-1 are read or written. Each stage takes its twiddles from one cos and one sin of
// 3.14159 / (half the group span) by repeated complex multiplication, which is why a constant 1 gives
// X(0) = n exactly and a bin-centred sine reads n/2 only to about 1e-5.
// The result is bit-for-bit that of the plain loop order (bit-reversal swaps, then stage by
// stage, group by group); the speed comes from walking the same butterflies in another order.
// Allocates nothing. Not re-entrant: it uses one static scratch area, so call it from one thread
// at a time (the window's thread).
void FFT(std::int16_t n, double* re, double* im);

}  // namespace quorvel

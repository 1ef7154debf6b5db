// In-place radix-2 decimation-in-time FFT over separate real and imaginary arrays.
#pragma once

#include <cstdint>

namespace quorvel {

// Forward transform of n complex points, in place, unscaled: on entry re[t], im[t]
// (t = 0..n-1) hold x(t); on return re[k], im[k] hold X(k), close to
// sum over t of x(t) * exp(-2*pi*i * k * t / n). Each stage takes its twiddles from one cos and
// one sin of 3.14159 / (half the group span) by repeated complex multiplication, so X(k) differs
// from the exact transform by up to about 1e-5 of the largest magnitude; a constant 1 still
// gives X(0) = n and exact zeros elsewhere.
// n must be a power of two from 2 to 16384; for any other n the call does nothing. Only indices
// 0..n-1 are read or written. The result is bit for bit that of the plain loop order
// (bit-reversal swaps, then stage by stage, group by group); the speed comes from walking the
// same butterflies in another order. Allocates nothing. Not re-entrant: it uses one static
// scratch area, so call it from one thread at a time (the window's thread). Nothing carries over
// from one call to the next.
void FFT(std::int16_t n, double* re, double* im);

}  // namespace quorvel

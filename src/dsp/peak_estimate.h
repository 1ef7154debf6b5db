// Finer estimates of a spectral peak's frequency than the bin grid gives: a first one from the
// dB levels the block path leaves behind, a fine one from the block's samples.
#pragma once

#include <cstdint>

namespace quorvel {

// From bin `bin` (0..half_n) of `levels_db` (dB per bin, bins 0..half_n), steps to the higher
// neighbour while there is one, so a bin on the flank of a peak leads to the peak's own bin.
// Returns the bin of that local maximum.
std::int32_t ClimbToLocalMaximum(const double* levels_db, std::int32_t half_n, std::int32_t bin);

// Quadratic interpolation over bin `bin` and its two neighbours on the dB levels: the vertex of
// the parabola through (bin-1, l-), (bin, l0), (bin+1, l+), in bins (bin - 0.5 .. bin + 0.5 when
// `bin` is a local maximum). `bin` at 0 or half_n, or a flat top, gives `bin` itself.
double ParabolicPeakBin(const double* levels_db, std::int32_t half_n, std::int32_t bin);

// Frequency, in bins (fractional), at which the magnitude of the unwindowed spectrum of
// x[0..n-1], |sum x(t) exp(-2 pi i f t / n)|, is highest within around_bin +/- half_width, found
// by golden-section search to about 1e-6 bin. For one tone whose envelope never goes negative
// (steady, or a pluck that starts and decays anywhere in the block) that maximum lies exactly at
// the tone's frequency; only the tone's mirror at minus its frequency, other partials and noise
// move it. The search assumes one maximum in the interval: start it from an estimate within a
// fifth of a bin and keep half_width below about 0.4.
double SpectrumMaximumBin(const double* x, std::int32_t n, double around_bin, double half_width);

}  // namespace quorvel

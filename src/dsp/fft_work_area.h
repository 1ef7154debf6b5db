// Where the vector FFT keeps its intermediate values and its twiddles.
//
// Notation:
//   re, im     the work arrays: the transform between its first and its last pass
//   twr, twi   the twiddles of every stage: the stage with half-span h at [h, 2h)
//   page       4 KiB; an offset is a position within a page
//   kSpread    the distance between two arrays' offsets, in doubles
//
// A load whose address matches a recent store in its low 12 bits waits for that store (4 KiB
// aliasing), which can halve the speed of a pass. The four arrays are therefore placed at run
// time at offsets of about 800 bytes from each other and from the caller's real-part array,
// modulo 4 KiB.
#pragma once

#include <cstdint>

namespace quorvel::fft_detail {

inline constexpr int kMaxPoints = 16384;
inline constexpr int kPage = 4096 / sizeof(double);  // doubles per 4 KiB

// 104 doubles = 832 bytes: the four arrays and the caller's real parts, five in all, spread
// evenly over a 4 KiB page (4096 / 5 = 819, rounded up to whole cache lines), so none shares
// its low 12 address bits with another's same index. How to retune it: docs/performance.md,
// "Tuning the FFT's constants".
inline constexpr int kSpread = 104;

// The one area that holds all four arrays, page-aligned (fft_work_area.cpp).
extern double g_work_pool[kPage + 4 * kMaxPoints + 4 * kSpread];

struct WorkArrays {
  double* re;
  double* twr;
  double* im;
  double* twi;
};

// The work arrays for a transform whose caller keeps its real parts at `caller_re`; each holds
// kMaxPoints doubles. All calls share the one area, so one transform at a time. Inline: out of
// line, the call made the small transforms slower.
inline WorkArrays PlaceWorkArrays(const double* caller_re) {
  // The caller's offset rounded down to a cache line, plus one spread; the others follow, each
  // one spread further on modulo 4 KiB (kMaxPoints is a page multiple).
  const auto page_offset = static_cast<int>(reinterpret_cast<std::uintptr_t>(caller_re) % 4096);
  const int first = ((page_offset / 64) * 64 / 8 + kSpread) % kPage;
  WorkArrays w;
  w.re = g_work_pool + first;
  w.twr = w.re + kMaxPoints + kSpread;
  w.im = w.twr + kMaxPoints + kSpread;
  w.twi = w.im + kMaxPoints + kSpread;
  return w;
}

}  // namespace quorvel::fft_detail

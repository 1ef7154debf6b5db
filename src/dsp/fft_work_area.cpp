// Placement of the FFT's work arrays against 4 KiB aliasing (see fft_work_area.h).
//
// Notation:
//   kSpread   the distance between two arrays' offsets, in doubles
//   kPage     doubles per 4 KiB page
//   first     the work real parts' offset, from the caller's offset plus one spread
#include "dsp/fft_work_area.h"

#include <cstdint>

namespace quorvel::fft_detail {
namespace {

constexpr int kMaxPoints = 16384;

// 104 doubles = 832 bytes: four arrays and the caller's real parts, five in all, spread about
// evenly over a 4 KiB page (4096 / 5 = 819, rounded up to whole cache lines), so none of them
// shares its low 12 address bits with another's same index. Retune by changing it and comparing
// `build/bench/bench_fft --benchmark_repetitions=20 --benchmark_min_time=0.03
// --benchmark_report_aggregates_only=true` (BM_Fft at 8192 and 16384 react first).
constexpr int kSpread = 104;
constexpr int kPage = 4096 / sizeof(double);

alignas(4096) double g_pool[kPage + 4 * kMaxPoints + 4 * kSpread];

}  // namespace

WorkArrays PlaceWorkArrays(const double* caller_re) {
  // The caller's offset rounded down to a cache line, plus one spread; the others follow, each
  // one spread further on modulo 4 KiB (kMaxPoints is a page multiple).
  const auto page_offset = static_cast<int>(reinterpret_cast<std::uintptr_t>(caller_re) % 4096);
  const int first = ((page_offset / 64) * 64 / 8 + kSpread) % kPage;
  WorkArrays w;
  w.re = g_pool + first;
  w.twr = w.re + kMaxPoints + kSpread;
  w.im = w.twr + kMaxPoints + kSpread;
  w.twi = w.im + kMaxPoints + kSpread;
  return w;
}

}  // namespace quorvel::fft_detail

// The FFT's work area (see fft_work_area.h for its layout).
//
// Notation:
//   kPage        doubles per 4 KiB page: the slack that lets the first array start at any offset
//   4 * kSpread  the slack for the spreads between the four arrays
#include "dsp/fft_work_area.h"

namespace quorvel::fft_detail {

alignas(4096) double g_work_pool[kPage + 4 * kMaxPoints + 4 * kSpread];

}  // namespace quorvel::fft_detail

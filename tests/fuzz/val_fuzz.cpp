// libFuzzer target: any bytes as a typed text, through the numeric value and the two roundings
// the window and the capture layer apply to it. The checks are the conversions' own promises:
// a rounded value that exists lies in range and is the nearest whole number, halves to even.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string_view>

#include "support/conversions.h"

namespace {

template <typename Int>
void CheckRounding(double v, const std::optional<Int>& r) {
  if (!r) {
    // Only a value with no nearest whole number of the type may be refused.
    const double n = std::nearbyint(v);
    if (std::isfinite(v) && n >= static_cast<double>(std::numeric_limits<Int>::min()) &&
        n <= static_cast<double>(std::numeric_limits<Int>::max()))
      std::abort();
    return;
  }
  const double d = static_cast<double>(*r) - v;
  if (!(std::fabs(d) <= 0.5)) std::abort();
  if (std::fabs(d) == 0.5 && (*r % 2) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const double v = quorvel::Val(text);
  if (std::isnan(v)) std::abort();  // a text never reads as "not a number"
  CheckRounding(v, quorvel::RoundToInt32(v));
  CheckRounding(v, quorvel::RoundToInt16(v));
  // The window's FFT length and buffer size: twice the value, rounded.
  CheckRounding(v + v, quorvel::RoundToInt32(v + v));
  return 0;
}

#include "ui/controls.h"

#include <algorithm>
#include <cstdlib>

namespace quorvel::ui {

int TwipsToPixels(int twips, int dpi) {
  // Integer form of round-half-away-from-zero of twips * dpi / 1440.
  const long long scaled = static_cast<long long>(twips) * dpi;
  const long long half = kTwipsPerInch / 2;
  return static_cast<int>(scaled >= 0 ? (scaled + half) / kTwipsPerInch
                                      : -((-scaled + half) / kTwipsPerInch));
}

std::string_view FontSubstitute(std::string_view family) {
  // The classic 8-point dialog font is a bitmap face with no metric twin. Liberation Sans at 8
  // points has its height but runs wider, so right-aligned captions lose their start ("Ref: -60
  // dB" needs 56 of its label's 49 pixels); the narrow face at the same size keeps the height and
  // fits every caption the window shows.
  if (family == "Arial Narrow" || family == "MS Sans Serif") return "Liberation Sans Narrow";
  if (family == "Arial") return "Liberation Sans";
  return {};
}

int BarEnds::Span() const {
  const long long span = std::llabs(static_cast<long long>(max_) - min_);
  return static_cast<int>(std::min<long long>(span, 0x7FFFFFFF));
}

int BarEnds::Clamp(int value) const {
  return std::clamp(value, std::min(min_, max_), std::max(min_, max_));
}

int BarEnds::ToPosition(int value) const {
  const long long offset = min_ <= max_ ? static_cast<long long>(value) - min_
                                        : static_cast<long long>(min_) - value;
  return static_cast<int>(std::clamp<long long>(offset, 0, Span()));
}

int BarEnds::FromPosition(int position) const {
  const long long v = min_ <= max_ ? static_cast<long long>(min_) + position
                                   : static_cast<long long>(min_) - position;
  return static_cast<int>(v);
}

bool LengthLimitRefuses(std::size_t new_length, std::size_t old_length, int limit) {
  return limit > 0 && new_length > static_cast<std::size_t>(limit) && new_length > old_length;
}

}  // namespace quorvel::ui

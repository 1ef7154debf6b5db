// Number conversions shared by the window, the capture layer and the plot: the numeric value of a
// text, rounding halves to even into 16/32-bit integers, and number-to-text for labels and texts.
// Plain C++, no Qt: the caller passes the locale's decimal separator where a text is made.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// Leading number of `text`: optional sign, digits, one '.', optional exponent (E or D), with
// blanks, tabs and line feeds ignored wherever they stand; it ends at the first character that
// cannot continue the number. "&H1F" and "&O17" read hexadecimal and octal whole numbers.
// Returns 0 when the text has no leading number. Never throws; a number too large for a double
// gives +/-infinity.
double Val(std::string_view text);

// Round to the nearest whole number, halves to the even neighbour (banker's rounding).
// nullopt when the result does not fit the type (or v is not finite).
std::optional<std::int32_t> RoundToInt32(double v);
std::optional<std::int16_t> RoundToInt16(double v);

// Text of a single-precision value: at most 7 significant digits, no leading blank,
// `decimal_sep` (UTF-8, any length: some locales use U+066B) in place of the point
// ("64.99992", "199.9993", "-10", "50").
std::string SingleToText(float v, std::string_view decimal_sep = ".");

// Text of a double-precision value: at most 15 significant digits, otherwise as SingleToText.
std::string DoubleToText(double v, std::string_view decimal_sep = ".");

// Colour of a grey with brightness b (0..255): b * 0x010101, red in the low byte.
constexpr std::int32_t GreyFromBrightness(std::int32_t b) { return b + 256 * (b + 256 * b); }

}  // namespace quorvel

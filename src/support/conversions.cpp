#include "support/conversions.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <version>

// Number texts here always use '.', whatever LC_NUMERIC the process runs with (a GUI toolkit
// switches it to the user's locale): std::from_chars and std::to_chars never look at the locale.
// A C++ library without them for doubles (libc++ in the WebAssembly build) has a C library with
// no numeric locale but "C" (emscripten's musl), so there strtod and snprintf are just as
// locale-free and give the same texts and values.
#if !defined(__cpp_lib_to_chars)
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#endif

namespace quorvel {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Characters of `text` with the blanks taken out, as Val reads them.
std::string Compact(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (!IsBlank(c)) out.push_back(c);
  return out;
}

double ReadRadix(const std::string& s, std::size_t pos, int radix) {
  double value = 0;
  for (; pos < s.size(); ++pos) {
    char c = s[pos];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (radix == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (radix == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else break;
    if (d >= radix) break;
    value = value * radix + d;
  }
  return value;
}

template <typename Int>
std::optional<Int> RoundTo(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  double r = std::nearbyint(v);  // default rounding mode: to nearest, ties to even
  if (r < static_cast<double>(std::numeric_limits<Int>::min()) ||
      r > static_cast<double>(std::numeric_limits<Int>::max()))
    return std::nullopt;
  return static_cast<Int>(r);
}

// The digits of printf's %.*G in the C locale ("1.234568E+07", "0.5", "INF").
std::string GeneralFormat(double v, int digits) {
  char buf[64];
#if defined(__cpp_lib_to_chars)
  // The general format with a precision writes the digits of printf's %.*g.
  char* end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, digits).ptr;
  return {buf, end};
#else
  const int length = std::snprintf(buf, sizeof buf, "%.*G", digits, v);
  return {buf, static_cast<std::size_t>(std::clamp(length, 0, static_cast<int>(sizeof buf) - 1))};
#endif
}

// The double nearest to `num` ([-] digits [. digits] [e [sign] digits]); false, with `value`
// untouched, when that lies beyond a double's range (too large, or too small to be anything but
// zero).
bool ReadDouble(const std::string& num, double& value) {
#if defined(__cpp_lib_to_chars)
  return std::from_chars(num.data(), num.data() + num.size(), value).ec !=
         std::errc::result_out_of_range;
#else
  errno = 0;
  const double read = std::strtod(num.c_str(), nullptr);
  // strtod also flags a result between zero and the smallest normal double, which from_chars
  // gives as it is.
  if (errno == ERANGE && (read == 0 || std::isinf(read))) return false;
  value = read;
  return true;
#endif
}

std::string FormatG(double v, int digits, std::string_view decimal_sep) {
  if (v == 0) return "0";  // also turns -0 into "0"
  std::string s = GeneralFormat(v, digits);
  // Capitals as %G writes them ("1E+10", "INF"); the exponent keeps its sign and two digits.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The separator is text: U+066B, for one, takes two bytes.
  if (const std::size_t point = s.find('.'); point != std::string::npos)
    s.replace(point, 1, decimal_sep);
  return s;
}

// Decimal exponent of the first nonzero digit of `num` ([-] digits [. digits] [e [sign] digits]),
// clamped far beyond any double's range. Tells which way a number that does not fit a double
// went: too large (> 0) or too small (< 0).
long LeadingDecimalExponent(std::string_view num) {
  constexpr long kClamp = 100000;
  std::size_t i = (!num.empty() && num[0] == '-') ? 1 : 0;
  long int_digits = 0, digits_before_nonzero = 0;
  bool after_point = false, nonzero = false;
  for (; i < num.size() && num[i] != 'e'; ++i) {
    if (num[i] == '.') {
      after_point = true;
      continue;
    }
    if (!after_point) ++int_digits;
    if (!nonzero && num[i] != '0') nonzero = true;
    if (!nonzero) ++digits_before_nonzero;
  }
  long exponent = 0;
  if (i < num.size()) {
    ++i;
    const bool negative = i < num.size() && num[i] == '-';
    if (i < num.size() && (num[i] == '-' || num[i] == '+')) ++i;
    for (; i < num.size(); ++i) exponent = std::min(kClamp, exponent * 10 + (num[i] - '0'));
    if (negative) exponent = -exponent;
  }
  return int_digits - 1 - digits_before_nonzero + exponent;
}

}  // namespace

double Val(std::string_view text) {
  const std::string s = Compact(text);
  if (s.size() >= 2 && s[0] == '&') {
    if (s[1] == 'H' || s[1] == 'h') return ReadRadix(s, 2, 16);
    if (s[1] == 'O' || s[1] == 'o') return ReadRadix(s, 2, 8);
    return 0;
  }
  // Take the longest prefix of the shape [sign] digits [. digits] [(E|D) [sign] digits].
  std::size_t i = 0;
  std::string num;
  // from_chars takes a '-' but no '+'.
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    if (s[i] == '-') num.push_back('-');
    ++i;
  }
  std::size_t mantissa_digits = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
    num.push_back(s[i++]);
    ++mantissa_digits;
  }
  if (i < s.size() && s[i] == '.') {
    num.push_back(s[i++]);
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
      num.push_back(s[i++]);
      ++mantissa_digits;
    }
  }
  if (mantissa_digits == 0) return 0;
  if (i < s.size() && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
    std::size_t j = i + 1;
    std::string exp = "e";
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) exp.push_back(s[j++]);
    std::size_t exp_digits = 0;
    while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) {
      exp.push_back(s[j++]);
      ++exp_digits;
    }
    if (exp_digits > 0) num += exp;
  }
  double value = 0;
  if (!ReadDouble(num, value)) {
    // Beyond a double: infinity when too large, zero when too small, with the text's sign.
    value = LeadingDecimalExponent(num) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    if (num[0] == '-') value = -value;
  }
  return value;
}

std::optional<std::int32_t> RoundToInt32(double v) { return RoundTo<std::int32_t>(v); }
std::optional<std::int16_t> RoundToInt16(double v) { return RoundTo<std::int16_t>(v); }

std::string SingleToText(float v, std::string_view decimal_sep) {
  return FormatG(v, 7, decimal_sep);
}
std::string DoubleToText(double v, std::string_view decimal_sep) {
  return FormatG(v, 15, decimal_sep);
}

}  // namespace quorvel

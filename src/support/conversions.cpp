#include "support/conversions.h"

#include <cmath>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <limits>

#include <locale.h>

namespace quorvel {
namespace {

// Number texts here always use '.' internally, whatever LC_NUMERIC the process runs with (a GUI
// toolkit switches it to the user's locale): the C locale is made current on this thread while
// a number is read or written.
class CNumericScope {
 public:
  CNumericScope() : previous_(uselocale(CLocale())) {}
  ~CNumericScope() { uselocale(previous_); }
  CNumericScope(const CNumericScope&) = delete;
  CNumericScope& operator=(const CNumericScope&) = delete;

 private:
  static locale_t CLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
  }
  locale_t previous_;
};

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

std::string FormatG(double v, int digits, std::string_view decimal_sep) {
  if (v == 0) return "0";  // also turns -0 into "0"
  char buf[64];
  CNumericScope c_numeric;
  std::snprintf(buf, sizeof buf, "%.*G", digits, v);
  std::string s(buf);
  // %G keeps at least two exponent digits with a sign: "1E+10" is the readable form already.
  if (const std::size_t point = s.find('.'); point != std::string::npos)
    s.replace(point, 1, decimal_sep);
  return s;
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
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) num.push_back(s[i++]);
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
  CNumericScope c_numeric;
  return std::strtod(num.c_str(), nullptr);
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

#include "support/conversions.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>

using namespace quorvel;

TEST(Val, ReadsTheLeadingNumber) {
  struct Case { const char* text; double value; } cases[] = {
      {"5512", 5512},     {"48000 Hz", 48000}, {"  1 2 3", 123},  {"-12.5e1x", -125},
      {"1.5.3", 1.5},     {"abc", 0},          {"", 0},           {".5", 0.5},
      {"&H1F", 31},       {"&o17", 15},        {"+7", 7},         {"1e", 1},
      {"2D3", 2000},      {"\t44100\n", 44100}, {"-", 0},         {"110Hz", 110},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(Val(c.text), c.value) << c.text;
  EXPECT_TRUE(std::isinf(Val("1e999")));
}

// Texts at the edges of a double's range, which the reader has to place itself.
TEST(Val, ReadsNumbersBeyondADoubleAsInfinityOrZeroWithTheirSign) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case { const char* text; double value; bool negative; } cases[] = {
      {"1e999", kInf, false},          {"-1e999", -kInf, true},
      {"1e-999", 0, false},            {"-1e-999", 0, true},
      {"0.00001e-320", 0, false},      {"123456e99999999999", kInf, false},
      {"1.7976931348623159e308", kInf, false},  // past the largest double by more than half a step
      {"0000.000e99999", 0, false},    {"-0", 0, true},
  };
  for (const auto& c : cases) {
    const double v = Val(c.text);
    EXPECT_EQ(v, c.value) << c.text;
    EXPECT_EQ(std::signbit(v), c.negative) << c.text;
  }
}

// The reader gives the double nearest to the text, the same one the C library's strtod gives.
TEST(Val, ReadsTheNearestDoubleLikeStrtod) {
  const char* texts[] = {
      "0.1",   "64.99992",  "199.9993",  "5512.4", "1.7976931348623157e308",
      "4.9e-324",  "2.2250738585072011e-308",  "2.2250738585072014e-308",
      "123456789012345678901234567890",  "9007199254740993",  "0.30000000000000004",
      "-402.3179",  "1e22",  "1e23",  "6.6667e-5",  "34.4921875",
  };
  for (const char* t : texts) {
    EXPECT_EQ(Val(t), std::strtod(t, nullptr)) << t;
  }
}

TEST(Rounding, HalvesGoToTheEvenNeighbour) {
  EXPECT_EQ(RoundToInt32(2.5), 2);
  EXPECT_EQ(RoundToInt32(3.5), 4);
  EXPECT_EQ(RoundToInt32(-2.5), -2);
  EXPECT_EQ(RoundToInt32(5512.4), 5512);
  EXPECT_EQ(RoundToInt16(16384.0), 16384);
  EXPECT_EQ(RoundToInt16(32767.5), std::nullopt);  // rounds to 32768: does not fit
  EXPECT_EQ(RoundToInt32(3e9), std::nullopt);
  EXPECT_EQ(RoundToInt32(NAN), std::nullopt);
  EXPECT_EQ(RoundToInt32(-2147483648.0), INT32_MIN);
}

TEST(NumberText, SingleAndDoubleDigits) {
  EXPECT_EQ(SingleToText(static_cast<float>(100 / 6.6667 + 50)), "64.99992");
  EXPECT_EQ(SingleToText(static_cast<float>(1000 / 6.6667 + 50)), "199.9993");
  EXPECT_EQ(SingleToText(static_cast<float>(-100 / 6.6667 + 50), ","), "35,00008");
  // A separator of more than one byte (U+066B, two bytes in UTF-8) goes in whole.
  EXPECT_EQ(SingleToText(static_cast<float>(100 / 6.6667 + 50), "\u066B"), "64\u066B99992");
  EXPECT_EQ(DoubleToText(-0.25, "\u066B"), "-0\u066B25");
  EXPECT_EQ(SingleToText(50.0f), "50");
  EXPECT_EQ(SingleToText(-10.0f), "-10");
  EXPECT_EQ(SingleToText(-0.0f), "0");
  EXPECT_EQ(DoubleToText(1.0 / 3), "0.333333333333333");
  EXPECT_EQ(DoubleToText(34.4921875 * 2), "68.984375");
  EXPECT_EQ(DoubleToText(0.1 + 0.2, ","), "0,3");
}

// Texts as printf's %.7G and %.15G write them: significant digits, no trailing zeros, the
// exponent form from 1E+07 / 1E+15 up and below 1E-04, capitals, two exponent digits at least.
TEST(NumberText, WritesTheDigitsOfPrintfsGeneralFormat) {
  struct Case { double value; const char* single_text; const char* double_text; } cases[] = {
      {1e7, "1E+07", "10000000"},
      {1234567.0, "1234567", "1234567"},
      {12345678.0, "1.234568E+07", "12345678"},
      {1e15, "1E+15", "1E+15"},
      {123456789012345.0, "1.234568E+14", "123456789012345"},
      {1234567890123456.0, "1.234568E+15", "1.23456789012346E+15"},
      {0.0001, "0.0001", "0.0001"},
      {0.00001, "1E-05", "1E-05"},
      {-2.5e-300, "0", "-2.5E-300"},  // -0 as a float; zero is written without its sign
      {1.7976931348623157e308, "INF", "1.79769313486232E+308"},
      {3.4028234663852886e38, "3.402823E+38", "3.40282346638529E+38"},
      {-1e100, "-INF", "-1E+100"},
      {0.5, "0.5", "0.5"},
      {2.0 / 3, "0.6666667", "0.666666666666667"},
      {-0.0, "0", "0"},
      {99999995.0, "9.999999E+07", "99999995"},
      {9.9999995, "9.999999", "9.9999995"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SingleToText(static_cast<float>(c.value)), c.single_text) << c.value;
    EXPECT_EQ(DoubleToText(c.value), c.double_text) << c.value;
  }
  EXPECT_EQ(DoubleToText(-1.5e-7, ","), "-1,5E-07");
  const std::string nan_text = DoubleToText(std::numeric_limits<double>::quiet_NaN());
  EXPECT_NE(nan_text.find("NAN"), std::string::npos) << nan_text;
}

TEST(Grey, BrightnessTimesHex010101) {
  EXPECT_EQ(GreyFromBrightness(70), 0x464646);
  EXPECT_EQ(GreyFromBrightness(255), 0xFFFFFF);
  EXPECT_EQ(GreyFromBrightness(0), 0);
}

namespace {

// Makes the first of `names` whose decimal point is `decimal_point` the process's numeric locale
// while it lives; `ok` is false when the system has none. Names as Linux and as Windows spell them.
class ScopedNumericLocale {
 public:
  ScopedNumericLocale(std::initializer_list<const char*> names, std::string_view decimal_point)
      : saved_(std::setlocale(LC_NUMERIC, nullptr)) {
    for (const char* name : names) {
      if (std::setlocale(LC_NUMERIC, name) != nullptr &&
          std::localeconv()->decimal_point == decimal_point) {
        ok = true;
        return;
      }
    }
    std::setlocale(LC_NUMERIC, saved_.c_str());
  }
  ~ScopedNumericLocale() { std::setlocale(LC_NUMERIC, saved_.c_str()); }
  ScopedNumericLocale(const ScopedNumericLocale&) = delete;
  ScopedNumericLocale& operator=(const ScopedNumericLocale&) = delete;

  bool ok = false;

 private:
  std::string saved_;
};

}  // namespace

// A program whose numeric locale uses another decimal separator (a comma in German, the two-byte
// U+066B in Persian) still reads and writes '.' here; the separator of a shown text is the
// caller's choice alone, whatever its length.
TEST(NumberText, IndependentOfTheProcessNumericLocale) {
  struct Case {
    std::initializer_list<const char*> names;  // as Linux and as Windows spell them
    const char* separator;
    const char* shown;
  } cases[] = {
      {{"de_DE.UTF-8", "de-DE", "German_Germany.1252"}, ",", "64,5"},
      {{"fa_IR.UTF-8"}, "\u066B", "64\u066B5"},
  };
  int tried = 0;
  for (const Case& c : cases) {
    double value = 0;
    std::string text, shown;
    {
      ScopedNumericLocale locale(c.names, c.separator);
      if (!locale.ok) continue;  // not on this machine; the other case still runs
      ++tried;
      value = Val("402.3179");
      text = DoubleToText(402.25);
      shown = SingleToText(64.5f, c.separator);
    }
    SCOPED_TRACE(*c.names.begin());
    EXPECT_DOUBLE_EQ(value, 402.3179);
    EXPECT_EQ(text, "402.25");
    EXPECT_EQ(shown, c.shown);
  }
  if (tried == 0) GTEST_SKIP() << "neither a decimal-comma nor a Persian locale on this machine";
}

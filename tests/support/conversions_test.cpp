#include "support/conversions.h"

#include <gtest/gtest.h>

#include <cmath>

#include <locale.h>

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

TEST(Grey, BrightnessTimesHex010101) {
  EXPECT_EQ(GreyFromBrightness(70), 0x464646);
  EXPECT_EQ(GreyFromBrightness(255), 0xFFFFFF);
  EXPECT_EQ(GreyFromBrightness(0), 0);
}

// A program whose numeric locale uses a decimal comma still reads and writes '.' here; the
// separator of a shown text is the caller's choice alone.
TEST(NumberText, IndependentOfTheProcessNumericLocale) {
  locale_t comma = newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", static_cast<locale_t>(0));
  if (comma == static_cast<locale_t>(0)) GTEST_SKIP() << "no de_DE.UTF-8 locale on this machine";
  locale_t previous = uselocale(comma);
  const double value = Val("402.3179");
  const std::string text = DoubleToText(402.25);
  const std::string shown = SingleToText(64.5f, ",");
  uselocale(previous);
  freelocale(comma);
  EXPECT_DOUBLE_EQ(value, 402.3179);
  EXPECT_EQ(text, "402.25");
  EXPECT_EQ(shown, "64,5");
}

// The same under a locale whose own separator is two bytes (U+066B in fa_IR): nothing of it leaks
// into the texts read or written here.
TEST(NumberText, IndependentOfAMultiByteNumericLocale) {
  locale_t persian = newlocale(LC_NUMERIC_MASK, "fa_IR.UTF-8", static_cast<locale_t>(0));
  if (persian == static_cast<locale_t>(0)) GTEST_SKIP() << "no fa_IR.UTF-8 locale on this machine";
  locale_t previous = uselocale(persian);
  const double value = Val("402.3179");
  const std::string text = DoubleToText(402.25);
  const std::string shown = SingleToText(64.5f, "\u066B");
  uselocale(previous);
  freelocale(persian);
  EXPECT_DOUBLE_EQ(value, 402.3179);
  EXPECT_EQ(text, "402.25");
  EXPECT_EQ(shown, "64\u066B5");
}

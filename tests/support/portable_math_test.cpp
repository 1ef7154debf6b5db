#include "support/portable_math.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

using namespace quorvel;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Distance between a and the exact value `exact`, in units of the last place of the double
// nearest to it.
double UlpsFrom(double a, long double exact) {
  const double nearest = static_cast<double>(exact);
  const double ulp = std::nextafter(std::fabs(nearest), kInf) - std::fabs(nearest);
  return static_cast<double>(std::fabs(static_cast<long double>(a) - exact) / ulp);
}

// a is b or one of its two neighbours.
bool WithinOneUlp(double a, double b) {
  return a == b || a == std::nextafter(b, kInf) || a == std::nextafter(b, -kInf);
}

}  // namespace

// The correctly rounded values, worked out to 60 digits apart from any C library; the result may
// be that value or a neighbour. Needs no reference library, so it holds in every build.
TEST(PortableMath, WithinOneUlpOfTheCorrectlyRoundedValueOnKnownArguments) {
  struct LogCase { double x, ln; } logs[] = {
      {10.0, 0x1.26bb1bbb55516p+1},
      {0.5, -0x1.62e42fefa39efp-1},
      {0x1.ad7f29abcaf48p-24, -0x1.01e3b843eaa73p+4},   // 1e-7, the level's floor
      {0x1.000001ad7f29bp+0, 0x1.ad7f2847b6492p-24},    // 1.0000001
      {4096.0, 0x1.0a2b23f3bab73p+3},
      {0x1.7e43c8800759cp+996, 0x1.5963447f87fb5p+9},   // 1e300
      {0x0.0000000000001p-1022, -0x1.74385446d71c3p+9}, // the smallest subnormal
      {0x1.6a09e667f3bcdp-1, -0x1.62e42fefa39eep-2},    // either side of the halving at sqrt(2)
      {0x1.6a09e667f3bcdp+0, 0x1.62e42fefa39f0p-2},
      {0x1.edd2f1a9fbe77p+6, 0x1.343774f3e2362p+2},     // 123.456
  };
  for (const LogCase& c : logs) EXPECT_PRED2(WithinOneUlp, PortableLog(c.x), c.ln);

  struct SinCosCase { double x, sine, cosine; } angles[] = {
      {0x1.999999999999ap-4, 0x1.98eaecb8bcb2cp-4, 0x1.fd712f9a817c1p-1},     // 0.1
      {-0x1.921fb54442d18p-1, -0x1.6a09e667f3bccp-1, 0x1.6a09e667f3bcdp-1},   // -pi/4
      {1.0, 0x1.aed548f090ceep-1, 0x1.14a280fb5068cp-1},
      {2.5, 0x1.326af0dcfcab1p-1, -0x1.9a2f7ef858b7dp-1},
      {-0x1.921fb54442d18p+1, -0x1.1a62633145c07p-53, -1.0},                  // -pi
      {0x1.921fb54442d18p+0, 1.0, 0x1.1a62633145c07p-54},                     // pi/2
      {-0x1.930be0ded288dp-7, -0x1.930946d85ec23p-7, 0x1.fff615ce9704fp-1},   // -0.0123
      {6.0, -0x1.1e1f18ab0a2c0p-2, 0x1.eb9b7097822f5p-1},
      {63.5, 0x1.3d335b424f678p-1, 0x1.91e7b9c149ab1p-1},
  };
  for (const SinCosCase& c : angles) {
    double s = 0, co = 0;
    PortableSinCos(c.x, s, co);
    EXPECT_PRED2(WithinOneUlp, s, c.sine) << std::hexfloat << c.x;
    EXPECT_PRED2(WithinOneUlp, co, c.cosine) << std::hexfloat << c.x;
  }
}

TEST(PortableMath, EdgesOfTheDomain) {
  EXPECT_EQ(PortableLog(1.0), 0.0);
  EXPECT_EQ(PortableLog(0.0), -kInf);
  EXPECT_EQ(PortableLog(kInf), kInf);
  EXPECT_TRUE(std::isnan(PortableLog(-1.0)));
  EXPECT_TRUE(std::isnan(PortableLog(std::nan(""))));

  struct Case { double x; bool defined; } cases[] = {
      {0.0, true}, {-0.0, true}, {64.0, true}, {-64.0, true},
      {64.000000001, false}, {-1e6, false}, {kInf, false}, {std::nan(""), false},
  };
  for (const Case& c : cases) {
    double s = 0, co = 0;
    PortableSinCos(c.x, s, co);
    EXPECT_EQ(std::isnan(s) || std::isnan(co), !c.defined) << c.x;
  }
  double s = 1, co = 0;
  PortableSinCos(-0.0, s, co);
  EXPECT_EQ(s, 0.0);
  EXPECT_TRUE(std::signbit(s)) << "sin(-0) keeps its sign";
  EXPECT_EQ(co, 1.0);
}

// Within one unit in the last place everywhere it is used: levels from 1e-7 up, angles of the
// estimate within a turn either way, arguments on both sides of every multiple of pi/2. The
// exact value comes from long double where that is wider than a double and its library is
// accurate there (x87 with glibc; mingw-w64's sinl misses by far near multiples of pi), and
// odd/even symmetry, which needs no reference, holds everywhere.
TEST(PortableMath, WithinOneUlpAndSymmetric) {
  std::mt19937_64 rng(17);
  std::uniform_real_distribution<double> exponent(-1074, 1023), angle(-64, 64);
#if defined(__GLIBC__)
  const bool reference = LDBL_MANT_DIG == 64;
#else
  const bool reference = false;
#endif
  double worst_log = 0, worst_sin = 0, worst_cos = 0;
  for (int i = 0; i < 200000; ++i) {
    const double x = std::exp2(exponent(rng));
    if (reference) {
      worst_log =
          std::max(worst_log, UlpsFrom(PortableLog(x), std::log(static_cast<long double>(x))));
    }

    double a = angle(rng);
    if (i % 1000 < 64) {
      // Next to a multiple of pi/2, where the reduction cancels most of the argument.
      a = std::nextafter((i % 1000 - 32) * 1.5707963267948966, i % 2 ? kInf : -kInf);
    }
    double s = 0, c = 0, ms = 0, mc = 0;
    PortableSinCos(a, s, c);
    PortableSinCos(-a, ms, mc);
    ASSERT_EQ(ms, -s) << std::hexfloat << a;
    ASSERT_EQ(mc, c) << std::hexfloat << a;
    if (reference) {
      worst_sin = std::max(worst_sin, UlpsFrom(s, std::sin(static_cast<long double>(a))));
      worst_cos = std::max(worst_cos, UlpsFrom(c, std::cos(static_cast<long double>(a))));
    }
  }
  if (!reference) GTEST_SKIP() << "no long double wider than a double to measure against";
  EXPECT_LT(worst_log, 1.0);
  EXPECT_LT(worst_sin, 1.0);
  EXPECT_LT(worst_cos, 1.0);
}

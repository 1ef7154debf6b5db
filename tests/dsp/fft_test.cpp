/*
 * Checks the program's FFT against exact known answers, against a direct DFT summed in long
 * double, and bit for bit against ReferenceFft's plain loop order, on the portable path and on the
 * AVX2 path where the processor has it. Signal gives each transform arrays of the window's full
 * 16385 elements with markers past n, so any write beyond the n points fails the test.
 * FftBitIdentity switches the active path in SetUp and restores the earlier choice in TearDown,
 * which the default-path test depends on. The stage rotation steps are pinned to exact bits, and
 * sizes other than powers of two from 2 to 16384 must leave the arrays untouched.
 */
#include "dsp/fft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "dsp/fft_paths.h"
#include "dsp/fft_reference.h"
#include "dsp/fft_twiddles.h"

using namespace quorvel;
using quorvel::test::ReferenceBitReverse;
using quorvel::test::ReferenceFft;

namespace {

// Every transform gets arrays this long, whatever n, so writes at or past index n land on cells
// that are checked.
constexpr int kArraySize = 16385;  // indices 0..16384, as the window's sample arrays
constexpr double kPi = 3.14159265358979323846;

std::vector<int> AllSizes() {
  std::vector<int> sizes;
  for (int n = 2; n <= 16384; n *= 2) sizes.push_back(n);
  return sizes;
}

// A pair of arrays of the window's size, filled beyond index n with a marker that must survive.
struct Signal {
  // Only the first n points are zeroed; the rest keep the markers that TailUntouched checks.
  explicit Signal(int n) : n(n), re(kArraySize, kMarkerRe), im(kArraySize, kMarkerIm) {
    std::fill(re.begin(), re.begin() + n, 0.0);
    std::fill(im.begin(), im.begin() + n, 0.0);
  }
  void Transform() { FFT(static_cast<std::int16_t>(n), re.data(), im.data()); }
  bool TailUntouched() const {
    for (int i = n; i < kArraySize; ++i)
      if (re[i] != kMarkerRe || im[i] != kMarkerIm) return false;
    return true;
  }
  static constexpr double kMarkerRe = -123.25;
  static constexpr double kMarkerIm = 7.5e300;
  int n;
  std::vector<double> re, im;
};

}  // namespace

// An impulse at index 0 gives exactly 1 + 0i in every bin: at each stage the twiddled element of
// every butterfly is zero, so no rounding ever enters.
TEST(FftKnownAnswers, UnitImpulseGivesAllOnesExactly) {
  for (int n : AllSizes()) {
    Signal s(n);
    s.re[0] = 1.0;
    s.Transform();
    for (int k = 0; k < n; ++k) {
      ASSERT_EQ(s.re[k], 1.0) << "n=" << n << " k=" << k;
      ASSERT_EQ(s.im[k], 0.0) << "n=" << n << " k=" << k;
    }
    EXPECT_TRUE(s.TailUntouched()) << "n=" << n;
  }
}

// n ones give exactly n at bin 0 and exact zeros elsewhere for a like reason: the first group of
// each stage has twiddle exactly 1, and every later twiddle only multiplies a zero.
TEST(FftKnownAnswers, ConstantOneGivesNAtBinZeroAndExactZerosElsewhere) {
  for (int n : AllSizes()) {
    Signal s(n);
    std::fill(s.re.begin(), s.re.begin() + n, 1.0);
    s.Transform();
    EXPECT_EQ(s.re[0], double(n)) << "n=" << n;
    EXPECT_EQ(s.im[0], 0.0) << "n=" << n;
    for (int k = 1; k < n; ++k) {
      ASSERT_EQ(s.re[k], 0.0) << "n=" << n << " k=" << k;
      ASSERT_EQ(s.im[k], 0.0) << "n=" << n << " k=" << k;
    }
    EXPECT_TRUE(s.TailUntouched()) << "n=" << n;
  }
}

// X0 = x0 + x1 = (1, -0.375) and X1 = x0 - x1 = (0.5, -0.625); every value is exact in binary, so
// equality is required.
TEST(FftKnownAnswers, TwoPointsAreSumAndDifference) {
  Signal s(2);
  s.re[0] = 0.75;
  s.im[0] = -0.5;
  s.re[1] = 0.25;
  s.im[1] = 0.125;
  s.Transform();
  EXPECT_EQ(s.re[0], 1.0);
  EXPECT_EQ(s.im[0], -0.375);
  EXPECT_EQ(s.re[1], 0.5);
  EXPECT_EQ(s.im[1], -0.625);
  EXPECT_TRUE(s.TailUntouched());
}

// A cosine on bin 3 of 64 puts 32 (n / 2) at bins 3 and 61, a sine puts -32i at bin 3 and +32i at
// bin 61. The tolerances of 1e-5 of the peak leave room for stage angles built from 3.14159 rather
// than pi, as in ReferenceFft.
TEST(FftKnownAnswers, ToneOnBinThreeAtSixtyFourPoints) {
  struct Case {
    const char* name;
    double (*wave)(double);
    std::complex<double> expected;
  } cases[] = {
      {"cosine", [](double x) { return std::cos(x); }, {32.0, 0.0}},
      {"sine", [](double x) { return std::sin(x); }, {0.0, -32.0}},
  };
  for (const auto& c : cases) {
    Signal s(64);
    for (int t = 0; t < 64; ++t) s.re[t] = c.wave(2 * kPi * 3 * t / 64);
    s.Transform();
    EXPECT_NEAR(s.re[3], c.expected.real(), 32 * 1e-5) << c.name;
    EXPECT_NEAR(s.im[3], c.expected.imag(), 32 * 1e-5) << c.name;
    // Conjugate image at n - 3, and (almost) nothing in the other bins.
    EXPECT_NEAR(s.re[61], c.expected.real(), 32 * 1e-5) << c.name;
    EXPECT_NEAR(s.im[61], -c.expected.imag(), 32 * 1e-5) << c.name;
    for (int k = 0; k < 64; ++k) {
      if (k == 3 || k == 61) continue;
      EXPECT_LT(std::hypot(s.re[k], s.im[k]), 32 * 1e-4) << c.name << " k=" << k;
    }
  }
}

// The stages' rotation steps are the correctly rounded cos and sin (worked out to 60 digits apart
// from any library), in every build: glibc gives these too, mingw-w64's library does not for the
// first two, which once made the Windows build's transform differ.
TEST(FftKnownAnswers, StageStepsAreTheCorrectlyRoundedCosineAndSine) {
  // sr is the cosine and si the negated sine of 3.14159 / half, the step ReferenceFft uses in the
  // stage where le2 equals half; half runs 1..8192 for sizes up to 16384. For half = 1 the angle
  // is just short of pi, so sr is just above -1 and si a tiny negative.
  struct Case { int half; double sr, si; } cases[] = {
      {1, -0x1.fffffffff8420p-1, -0x1.6428a6aa44cd0p-19},
      {2, 0x1.6428a6aa4625bp-20, -0x1.fffffffffe108p-1},
      {4, 0x1.6a09f6256d727p-1, -0x1.6a09d6aa7957fp-1},
      {8, 0x1.d906c13587117p-1, -0x1.87de15da26a05p-2},
      {16, 0x1.f6297e15647e0p-1, -0x1.8f8b6df18ee0cp-3},
      {32, 0x1.fd88da82e4104p-1, -0x1.917a559b817c7p-4},
      {64, 0x1.ff621e4910aaep-1, -0x1.91f648d5304eap-5},
      {128, 0x1.ffd8860cab9bdp-1, -0x1.92154939635c3p-6},
      {256, 0x1.fff6216ad0e5ep-1, -0x1.921d098bcfe67p-7},
      {512, 0x1.fffd88592e978p-1, -0x1.921ef9a40112bp-8},
      {1024, 0x1.ffff6216334bcp-1, -0x1.921f75aa46be9p-9},
      {2048, 0x1.ffffd8858b4d5p-1, -0x1.921f94abdbbfap-10},
      {4096, 0x1.fffff62162bb0p-1, -0x1.921f9c6c41394p-11},
      {8192, 0x1.fffffd8858ad4p-1, -0x1.921f9e5c5a9b4p-12},
  };
  for (const Case& c : cases) {
    double sr = 0, si = 0;
    fft_detail::StageStep(c.half, &sr, &si);
    EXPECT_EQ(sr, c.sr) << "half=" << c.half;
    EXPECT_EQ(si, c.si) << "half=" << c.half;
  }
}

// Pairs come in increasing i, each with its bit-reversed partner j > i: for n = 8, 1 (001) with 4
// (100) and 3 (011) with 6 (110), while 2 and 5, their own reversals, stay put.
TEST(FftReferenceOrder, BitReversalExchanges) {
  using Pairs = std::vector<std::pair<int, int>>;
  struct Case {
    int n;
    Pairs exchanges;
  } cases[] = {
      {2, {}},
      {4, {{1, 2}}},
      {8, {{1, 4}, {3, 6}}},
      {16, {{1, 8}, {2, 4}, {3, 12}, {5, 10}, {7, 14}, {11, 13}}},
  };
  for (const auto& c : cases) {
    std::vector<double> re(c.n), im(c.n);
    for (int i = 0; i < c.n; ++i) {
      re[i] = i;
      im[i] = -i;
    }
    Pairs seen;
    ReferenceBitReverse(static_cast<std::int16_t>(c.n), re.data(), im.data(), &seen);
    EXPECT_EQ(seen, c.exchanges) << "n=" << c.n;
  }
}

TEST(FftReferenceOrder, PermutationReversesIndexBits) {
  for (int n : AllSizes()) {
    const int bits = std::countr_zero(static_cast<unsigned>(n));
    std::vector<double> re(n), im(n);
    for (int i = 0; i < n; ++i) {
      re[i] = i;
      // The 0.5 offset on im makes visible a value crossing from re to im, or a pair moved in only
      // one of the two arrays.
      im[i] = i + 0.5;
    }
    ReferenceBitReverse(static_cast<std::int16_t>(n), re.data(), im.data());
    for (int t = 0; t < n; ++t) {
      int r = 0;
      for (int b = 0; b < bits; ++b) r |= ((t >> b) & 1) << (bits - 1 - b);
      ASSERT_EQ(re[t], r) << "n=" << n << " t=" << t;
      ASSERT_EQ(im[t], r + 0.5) << "n=" << n << " t=" << t;
    }
  }
}

// Random complex inputs from a fixed seed, compared with a direct DFT in long double. Reducing k*t
// mod n keeps each angle below 2*pi so it loses no precision when k*t is large. The bound of 2e-5
// of the largest bin leaves room for the 3.14159-based rotation steps.
TEST(FftAccuracy, AgreesWithDirectDftToAboutOneInHundredThousand) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int n : {2, 8, 64, 512, 2048}) {
    Signal s(n);
    for (int t = 0; t < n; ++t) {
      s.re[t] = u(rng);
      s.im[t] = u(rng);
    }
    std::vector<std::complex<long double>> exact(n);
    for (int k = 0; k < n; ++k) {
      for (int t = 0; t < n; ++t) {
        const long double angle = -2.0L * 3.141592653589793238462643L * ((long long)k * t % n) / n;
        exact[k] += std::complex<long double>(s.re[t], s.im[t]) *
                    std::complex<long double>(std::cos(angle), std::sin(angle));
      }
    }
    s.Transform();
    long double largest = 0, worst = 0;
    for (int k = 0; k < n; ++k) {
      largest = std::max(largest, std::abs(exact[k]));
      worst = std::max(worst, std::abs(exact[k] - std::complex<long double>(s.re[k], s.im[k])));
    }
    EXPECT_LT(worst, 2e-5L * largest) << "n=" << n;
  }
}

namespace {
const char* PathName(FftPath path) { return path == FftPath::kAvx2 ? "Avx2" : "Portable"; }
}  // namespace

namespace quorvel {
// Declared in FftPath's own namespace so googletest finds it by argument-dependent lookup and
// prints the path's name in failure messages.
void PrintTo(FftPath path, std::ostream* os) { *os << PathName(path); }
}  // namespace quorvel

namespace {

// Runs a test on one vector path and puts the previous choice back afterwards.
class FftBitIdentity : public ::testing::TestWithParam<FftPath> {
 protected:
  void SetUp() override {
    // On a processor without AVX2 that case is skipped rather than run on the portable path.
    if (!FftPathSupported(GetParam())) GTEST_SKIP() << "this processor cannot run the AVX2 path";
    ASSERT_TRUE(SetFftPathForTests(GetParam()));
  }
  void TearDown() override { SetFftPathForTests(previous_); }
  // Initialised when the fixture is built, before SetUp switches the path, so it holds the path
  // that was active before the test.
  FftPath previous_ = ActiveFftPath();
};

INSTANTIATE_TEST_SUITE_P(EveryPath, FftBitIdentity,
                         ::testing::Values(FftPath::kPortable, FftPath::kAvx2),
                         [](const ::testing::TestParamInfo<FftPath>& info) {
                           return std::string(PathName(info.param));
                         });

}  // namespace

TEST_P(FftBitIdentity, MatchesPlainLoopOrderForEverySize) {
  ASSERT_EQ(ActiveFftPath(), GetParam());
  std::mt19937_64 rng(2024);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  struct Input {
    const char* name;
    bool complex_input;
    int offset;  // start the arrays one element in, so nothing is 16- or 32-byte aligned
  } inputs[] = {{"complex", true, 0}, {"real samples", false, 1}};
  for (const auto& in : inputs) {
    for (int n : AllSizes()) {
      // One element longer than the window so the offset-1 arrays still span 16385 elements; the
      // whole arrays, including cell 0 and the tail, are compared with memcmp, which compares
      // bits, so even -0.0 against 0.0 would fail.
      std::vector<double> re(kArraySize + 1), im(kArraySize + 1);
      for (int t = 0; t <= kArraySize; ++t) {
        re[t] = u(rng);
        im[t] = in.complex_input ? u(rng) : 0.0;
      }
      std::vector<double> ref_re = re, ref_im = im;
      FFT(static_cast<std::int16_t>(n), re.data() + in.offset, im.data() + in.offset);
      ReferenceFft(static_cast<std::int16_t>(n), ref_re.data() + in.offset,
                   ref_im.data() + in.offset);
      EXPECT_EQ(0, std::memcmp(re.data(), ref_re.data(), re.size() * sizeof(double)))
          << in.name << " n=" << n;
      EXPECT_EQ(0, std::memcmp(im.data(), ref_im.data(), im.size() * sizeof(double)))
          << in.name << " n=" << n;
    }
  }
}

TEST_P(FftBitIdentity, RepeatedCallsAndSizeChangesGiveTheSameBits) {
  ASSERT_EQ(ActiveFftPath(), GetParam());
  // The transform keeps no state between calls: a large call, then a small one, then the large
  // one again must each match the plain order.
  std::mt19937_64 rng(99);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int n : {16384, 64, 16384, 32, 1024}) {
    std::vector<double> re(kArraySize), im(kArraySize);
    for (int t = 0; t < kArraySize; ++t) {
      re[t] = u(rng);
      im[t] = u(rng);
    }
    std::vector<double> ref_re = re, ref_im = im;
    FFT(static_cast<std::int16_t>(n), re.data(), im.data());
    ReferenceFft(static_cast<std::int16_t>(n), ref_re.data(), ref_im.data());
    EXPECT_EQ(0, std::memcmp(re.data(), ref_re.data(), re.size() * sizeof(double))) << "n=" << n;
    EXPECT_EQ(0, std::memcmp(im.data(), ref_im.data(), im.size() * sizeof(double))) << "n=" << n;
  }
}

// Without a switch the active path must be AVX2 exactly when the processor reports it; this holds
// only because FftBitIdentity's TearDown restores the previous choice.
TEST(FftPaths, TheAvx2PathIsChosenExactlyWhenTheProcessorHasAvx2) {
#if defined(__x86_64__) || defined(__i386__)
  const bool avx2 = __builtin_cpu_supports("avx2");
#else
  const bool avx2 = false;
#endif
  EXPECT_EQ(FftPathSupported(FftPath::kAvx2), avx2);
  EXPECT_EQ(ActiveFftPath(), avx2 ? FftPath::kAvx2 : FftPath::kPortable);
}

// At the largest size only index 16384, the last cell of the window's arrays, lies past n and must
// keep its marker. The input is a ramp repeating every 7 samples, and every output must be finite.
TEST(FftBounds, LargestSizeLeavesIndex16384AndAboveAlone) {
  Signal s(16384);
  for (int t = 0; t < 16384; ++t) s.re[t] = (t % 7) / 7.0 - 0.5;
  s.Transform();
  EXPECT_TRUE(s.TailUntouched());
  for (int k = 0; k < 16384; ++k) ASSERT_TRUE(std::isfinite(s.re[k]) && std::isfinite(s.im[k]));
}

TEST(FftBounds, OtherSizesDoNothing) {
  // Negative sizes, zero, one, non-powers of two and 32767, the largest int16, must each leave
  // both arrays exactly as filled.
  for (int n : {-16384, -2, 0, 1, 3, 12, 100, 16383, 32767}) {
    std::vector<double> re(kArraySize), im(kArraySize);
    for (int t = 0; t < kArraySize; ++t) {
      re[t] = t * 0.25;
      im[t] = -t * 0.5;
    }
    const std::vector<double> re0 = re, im0 = im;
    FFT(static_cast<std::int16_t>(n), re.data(), im.data());
    EXPECT_EQ(re, re0) << "n=" << n;
    EXPECT_EQ(im, im0) << "n=" << n;
  }
}

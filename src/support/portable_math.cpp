// Notation:
//   k, m          x = 2^k * m with m in [sqrt(2)/2, sqrt(2)); f = m - 1
//   s, z          s = f / (2 + f), so ln(1 + f) = 2 atanh(s) = 2s + 2s^3/3 + 2s^5/5 + ...; z = s^2
//   n, (r, lo)    x = n * pi/2 + r + lo, |r + lo| <= about pi/4, lo below half an ulp of r
//   P1, P2, P3    pi/2 in three parts; P1 and P2 have 33 significant bits, so n * P1 and n * P2
//                 are exact for |n| < 2^20
#include "support/portable_math.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace quorvel {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// ln 2 in two parts: kLn2Hi has 40 significant bits, so k * kLn2Hi is exact for any exponent k.
constexpr double kLn2Hi = 0x1.62e42fefa4000p-1;
constexpr double kLn2Lo = -0x1.8432a1b0e2634p-43;

constexpr double kP1 = 0x1.921fb54400000p+0;
constexpr double kP2 = 0x1.0b4611a600000p-34;
constexpr double kP3 = 0x1.3198a2e037073p-69;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
constexpr double kLargestAngle = 64;

// 1 / j!, rounded once: j! itself is exact in a double up to j = 18.
constexpr double InverseFactorial(int j) {
  double f = 1;
  for (int i = 2; i <= j; ++i) f *= i;
  return 1 / f;
}

// Taylor coefficients. Logarithm: 2/3, 2/5, ..., 2/21, the terms of 2 atanh(s) / s beyond the
// first, as a polynomial in z = s^2 from its constant term up. With |s| <= 0.1716 (z <= 0.0295)
// the next term is 1e-17 of the result.
constexpr double kLogCoefficients[] = {2.0 / 3,  2.0 / 5,  2.0 / 7,  2.0 / 9,  2.0 / 11,
                                       2.0 / 13, 2.0 / 15, 2.0 / 17, 2.0 / 19, 2.0 / 21};
// The others highest power first, for Horner's rule:
// Sine beyond its cubic term: 1/17!, -1/15!, ..., 1/5!, as a polynomial in z = r^2; for |r| up to
// about pi/4 the next term is 1e-19 of the result.
constexpr double kSinCoefficients[] = {InverseFactorial(17),  -InverseFactorial(15),
                                       InverseFactorial(13),  -InverseFactorial(11),
                                       InverseFactorial(9),   -InverseFactorial(7),
                                       InverseFactorial(5)};
// Cosine beyond 1 - z/2: -1/18!, 1/16!, ..., 1/4!; the next term is 1e-20 of the result.
constexpr double kCosCoefficients[] = {-InverseFactorial(18), InverseFactorial(16),
                                       -InverseFactorial(14), InverseFactorial(12),
                                       -InverseFactorial(10), InverseFactorial(8),
                                       -InverseFactorial(6),  InverseFactorial(4)};

// The bits of a double and back (std::bit_cast is missing from the WebAssembly build's library).
std::uint64_t Bits(double x) {
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}
double FromBits(std::uint64_t b) {
  double x;
  std::memcpy(&x, &b, sizeof x);
  return x;
}

// The log's polynomial by Estrin's scheme: pairs, then pairs of pairs, so that its ten terms take
// four dependent multiply-adds rather than ten (the levels of a block take one log per bin).
double LogPolynomial(double z) {
  const double* a = kLogCoefficients;
  const double z2 = z * z, z4 = z2 * z2, z8 = z4 * z4;
  const double low = (a[0] + a[1] * z) + (a[2] + a[3] * z) * z2;
  const double high = (a[4] + a[5] * z) + (a[6] + a[7] * z) * z2;
  return (low + high * z4) + (a[8] + a[9] * z) * z8;
}

template <std::size_t N>
double Horner(const double (&c)[N], double z) {
  double p = c[0];
  for (std::size_t i = 1; i < N; ++i) p = c[i] + z * p;
  return p;
}

// sin(r + lo) for |r| <= about pi/4: r - r^3/3! + r^5 * (1/5! - ...) + lo * (1 - z/2).
double SinKernel(double r, double lo) {
  const double z = r * r;
  const double v = z * r;
  return r + ((v * z * Horner(kSinCoefficients, z) - v * InverseFactorial(3)) +
              lo * (1 - 0.5 * z));
}

// cos(r + lo) for |r| <= about pi/4: 1 - z/2 + z^2 * (1/4! - ...) - r * lo. The rounding of
// 1 - z/2 is recovered exactly and added back, which keeps the result within an ulp.
double CosKernel(double r, double lo) {
  const double z = r * r;
  const double hz = 0.5 * z;
  const double w = 1 - hz;
  return w + (((1 - w) - hz) + (z * z * Horner(kCosCoefficients, z) - r * lo));
}

}  // namespace

double PortableLog(double x) {
  std::uint64_t bits = Bits(x);
  int k = 0;
  // One test for all but the positive normal numbers: zero, subnormals, negatives, inf, NaN.
  if (bits - 0x0010000000000000u >= 0x7fe0000000000000u) [[unlikely]] {
    if (std::isnan(x) || x < 0) return kNaN;
    if (x == 0) return -kInf;
    if (x == kInf) return kInf;
    bits = Bits(x * 0x1p54);  // subnormal: scaled into the normal range first
    k = -54;
  }
  k += static_cast<int>(bits >> 52) - 1023;
  bits &= (std::uint64_t{1} << 52) - 1;
  // m in [1, 2); above sqrt(2) it is halved so that |f| stays small on both sides of 1.
  const std::uint64_t sqrt2_mantissa = 0x6a09e667f3bcdu;
  const bool halve = bits > sqrt2_mantissa;
  const double m = FromBits(bits | (std::uint64_t{halve ? 1022u : 1023u} << 52));
  k += halve ? 1 : 0;
  const double f = m - 1;  // exact
  const double s = f / (2 + f);
  const double hfsq = 0.5 * f * f;
  // 2s = f - s*f and s*f = hfsq - s*hfsq, so ln(1 + f) = f - (hfsq - s*(hfsq + R)); f and
  // k * ln 2 (high part) are added last, where their size keeps the others' rounding small.
  const double z = s * s;
  const double r = z * LogPolynomial(z);
  const double kd = k;
  return kd * kLn2Hi - ((hfsq - (s * (hfsq + r) + kd * kLn2Lo)) - f);
}

void PortableSinCos(double x, double& sine, double& cosine) {
  if (!(std::fabs(x) <= kLargestAngle)) {
    sine = cosine = kNaN;
    return;
  }
  if (x == 0) {  // the reduction would lose the sign of -0
    sine = x;
    cosine = 1;
    return;
  }
  const double n = std::nearbyint(x * kTwoOverPi);
  // x - n*P1 is exact (both products are, and the two lie within a factor of two of each other
  // when n != 0); the next two parts are taken off with their rounding kept in lo.
  const double t = x - n * kP1;
  const double p2 = n * kP2;
  const double r = t - p2;
  // Two-sum: the exact rounding error of t - p2, whichever is larger.
  const double t_part = r + p2;
  const double lo = ((t - t_part) + (-p2 - (r - t_part))) - n * kP3;
  const double s = SinKernel(r, lo);
  const double c = CosKernel(r, lo);
  switch (static_cast<int>(n) & 3) {
    case 0:
      sine = s;
      cosine = c;
      break;
    case 1:
      sine = c;
      cosine = -s;
      break;
    case 2:
      sine = -s;
      cosine = -c;
      break;
    default:
      sine = -c;
      cosine = s;
      break;
  }
}

}  // namespace quorvel

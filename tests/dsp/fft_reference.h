// The transform in its plain loop order: bit-reversal swaps, then stage by stage, group by group,
// with the twiddle advanced by complex multiplication after every group. The program's FFT must
// match it bit for bit.
#pragma once

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "support/portable_math.h"

namespace quorvel::test {

// Bit-reversal permutation of re/im (indices 0..n-1) by the swap loop; when `exchanges` is given,
// each exchanged pair (i, j) is appended in the order the loop makes it.
inline void ReferenceBitReverse(
    std::int16_t n, double* re, double* im, std::vector<std::pair<int, int>>* exchanges = nullptr) {
  const std::int16_t nd2 = n / 2;
  std::int16_t j = nd2;
  for (std::int16_t i = 1; i <= n - 2; ++i) {
    if (i < j) {
      std::swap(re[i], re[j]);
      std::swap(im[i], im[j]);
      if (exchanges) exchanges->emplace_back(i, j);
    }
    std::int16_t k = nd2;
    while (k <= j) {
      j = j - k;
      k = k / 2;
    }
    j = j + k;
  }
}

// Forward transform of n points (power of two 2..16384), in place. Cos and sin are the core's own,
// which every build computes alike (the C libraries do not).
inline void ReferenceFft(std::int16_t n, double* re, double* im) {
  const std::int16_t nm1 = n - 1;
  const auto m =
      static_cast<std::int16_t>(std::nearbyint(std::log(static_cast<double>(n)) / std::log(2.0)));
  ReferenceBitReverse(n, re, im);
  for (std::int16_t L = 1; L <= m; ++L) {
    const std::int16_t le = static_cast<std::int16_t>(1 << L);
    const std::int16_t le2 = le / 2;
    double ur = 1.0;
    double ui = 0.0;
    double sine = 0, cosine = 0;
    PortableSinCos(3.14159 / le2, sine, cosine);
    const double sr = cosine;
    const double si = -sine;
    for (std::int16_t J = 1; J <= le2; ++J) {
      for (std::int16_t t = J - 1; t <= nm1; t += le) {
        const std::int16_t ip = t + le2;
        const double tr = ur * re[ip] - ui * im[ip];
        const double ti = ur * im[ip] + ui * re[ip];
        re[ip] = re[t] - tr;
        im[ip] = im[t] - ti;
        re[t] = re[t] + tr;
        im[t] = im[t] + ti;
      }
      const double u0 = ur;
      ur = sr * ur - si * ui;
      ui = si * u0 + sr * ui;
    }
  }
}

}  // namespace quorvel::test

// The vector FFT's first pass: the bit-reversal permutation fused with stages 1..3, from the
// caller's arrays into the work arrays.
//
// Notation:
//   q            n/8: input index a*q + b (a = 0..7) goes to output Reverse(b)*8 + Reverse3(a)
//   row          the inputs of one a, q apart: a*q + b .. a*q + b + 7
//   block        eight consecutive outputs of one b (one cache line), after stages 1..3
//   tile         8x8 copy of eight rows, so eight rows' lines sit in the cache side by side
//   Reverse(v, bits)   v with its low `bits` bits in reverse order
//   StoreBlocks(w, d0..d3, a0..a7)  lane l of a0..a7 is block l: transposed, stored at w + d_l
#pragma once

#include "dsp/fft_twiddles.h"
#include "dsp/fft_vector.h"

namespace quorvel::fft_detail {

// Largest n whose input rows are read in place. From 4096 points on the eight rows lie a 4 KiB
// multiple apart, all in one L1 cache set, so each row's line is first copied whole into the
// tile; below that the rows do not crowd a set, and reading them in place is quicker. How to
// retune it: docs/performance.md, "Tuning the FFT's constants".
inline constexpr int kMaxDirectPoints = 2048;

// Reverses the low `bits` bits of v (bits 1..16).
inline unsigned Reverse(unsigned v, int bits) {
  v = ((v >> 1) & 0x5555u) | ((v & 0x5555u) << 1);
  v = ((v >> 2) & 0x3333u) | ((v & 0x3333u) << 2);
  v = ((v >> 4) & 0x0F0Fu) | ((v & 0x0F0Fu) << 4);
  v = ((v >> 8) & 0x00FFu) | ((v & 0x00FFu) << 8);
  return v >> (16 - bits);
}

// Writes four output blocks from eight vectors whose lane l belongs to block l: a0..a3 hold the
// blocks' first four values, a4..a7 their last four; block l goes to w + d_l.
[[gnu::always_inline]] inline void StoreBlocks(double* w, int d0, int d1, int d2, int d3, V4& a0,
                                               V4& a1, V4& a2, V4& a3, V4& a4, V4& a5, V4& a6,
                                               V4& a7) {
  Transpose(a0, a1, a2, a3);
  Transpose(a4, a5, a6, a7);
  Store(w + d0, a0);
  Store(w + d0 + 4, a4);
  Store(w + d1, a1);
  Store(w + d1 + 4, a5);
  Store(w + d2, a2);
  Store(w + d2 + 4, a6);
  Store(w + d3, a3);
  Store(w + d3 + 4, a7);
}

// One pass over (re, im) for n >= 64 into (wre, wim), with stage 1..3 twiddles from the chains'
// table. Eight consecutive b per step; four b side by side, one per vector lane, then transposes
// turn lanes into output blocks. kDirect: rows read in place rather than through the tile.
template <bool kDirect>
[[gnu::always_inline]] inline void FirstStages(int n, int m, const double* re, const double* im,
                                               double* wre, double* wim, Chains& chains) {
  const double* twr = chains.twr;
  const double* twi = chains.twr + chains.im_offset;
  static constexpr int kRev3[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  alignas(64) double tile_r[8][8];
  alignas(64) double tile_i[8][8];
  const int q = n >> 3;
  const int bits = m - 3;
  const V4 w1r = Splat(twr[1]), w1i = Splat(twi[1]);
  const V4 w2r0 = Splat(twr[2]), w2i0 = Splat(twi[2]);
  const V4 w2r1 = Splat(twr[3]), w2i1 = Splat(twi[3]);
  for (int b = 0; b < q; b += 8) {
    // Tile row k holds a = Reverse3(k), so the butterflies below pair rows as stages 1..3 do.
    for (int k = 0; k < 8 && !kDirect; ++k) {
      const int row = kRev3[k] * q + b;
      Store(tile_r[k], Load(re + row));
      Store(tile_r[k] + 4, Load(re + row + 4));
      Store(tile_i[k], Load(im + row));
      Store(tile_i[k] + 4, Load(im + row + 4));
    }
    for (int half = 0; half < 8; half += 4) {
      chains.TickEvery();
      const auto src_r = [&](int k) {
        const int row = kRev3[k] * q + b + half;
        return kDirect ? re + row : tile_r[k] + half;
      };
      const auto src_i = [&](int k) {
        const int row = kRev3[k] * q + b + half;
        return kDirect ? im + row : tile_i[k] + half;
      };
      V4 r0 = Load(src_r(0)), r1 = Load(src_r(1)), r2 = Load(src_r(2)), r3 = Load(src_r(3)),
         r4 = Load(src_r(4)), r5 = Load(src_r(5)), r6 = Load(src_r(6)), r7 = Load(src_r(7));
      V4 i0 = Load(src_i(0)), i1 = Load(src_i(1)), i2 = Load(src_i(2)), i3 = Load(src_i(3)),
         i4 = Load(src_i(4)), i5 = Load(src_i(5)), i6 = Load(src_i(6)), i7 = Load(src_i(7));
      Butterfly(r0, i0, r1, i1, w1r, w1i);
      Butterfly(r2, i2, r3, i3, w1r, w1i);
      Butterfly(r4, i4, r5, i5, w1r, w1i);
      Butterfly(r6, i6, r7, i7, w1r, w1i);
      Butterfly(r0, i0, r2, i2, w2r0, w2i0);
      Butterfly(r1, i1, r3, i3, w2r1, w2i1);
      Butterfly(r4, i4, r6, i6, w2r0, w2i0);
      Butterfly(r5, i5, r7, i7, w2r1, w2i1);
      Butterfly(r0, i0, r4, i4, Splat(twr[4]), Splat(twi[4]));
      Butterfly(r1, i1, r5, i5, Splat(twr[5]), Splat(twi[5]));
      Butterfly(r2, i2, r6, i6, Splat(twr[6]), Splat(twi[6]));
      Butterfly(r3, i3, r7, i7, Splat(twr[7]), Splat(twi[7]));
      // b + l (l < 4) differs from b in its two low bits, which reverse into the two top ones.
      const int d0 = static_cast<int>(Reverse(static_cast<unsigned>(b + half), bits)) * 8;
      const int d1 = d0 + 4 * q, d2 = d0 + 2 * q, d3 = d0 + 6 * q;
      StoreBlocks(wre, d0, d1, d2, d3, r0, r1, r2, r3, r4, r5, r6, r7);
      StoreBlocks(wim, d0, d1, d2, d3, i0, i1, i2, i3, i4, i5, i6, i7);
    }
  }
}

}  // namespace quorvel::fft_detail

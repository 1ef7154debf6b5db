// The FFT's vector paths and the run-time choice between them. Internal to the FFT and its tests.
//
// Notation:
//   path        one compilation of the vector transform for one instruction set
//   portable    the baseline of the target (SSE2 on x86-64); runs on every processor
//   AVX2        256-bit vectors; chosen once, at the first transform, when the processor has it
//   n, m        points (a power of two, 64..16384) and log2(n)
//
// Every path gives the same bits: the arithmetic is the same operations in the same order, and
// the build forbids fused multiply-add (-ffp-contract=off), which AVX2 alone does not offer anyway.
#pragma once

namespace quorvel {

enum class FftPath { kPortable, kAvx2 };

// Whether this processor (and this build's target) can run `path`.
bool FftPathSupported(FftPath path);

// The path the transform uses now: the widest supported one, unless a test chose another.
FftPath ActiveFftPath();

// For tests: makes the transform use `path` from now on. Returns false, and changes nothing,
// when the path is not supported here.
bool SetFftPathForTests(FftPath path);

namespace fft_detail {

// The whole vector transform for n >= 64 (bit reversal, then stages 1..m), in place.
void VectorFftPortable(int n, int m, double* re, double* im);
#if defined(__x86_64__) || defined(__i386__)
#define QUORVEL_FFT_HAS_AVX2_PATH 1
void VectorFftAvx2(int n, int m, double* re, double* im);
#endif

}  // namespace fft_detail
}  // namespace quorvel

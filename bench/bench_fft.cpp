// Speed of the program's FFT beside FFTW's double complex transform of the same size, and of the
// level conversion over a full spectrum. Run (see docs/performance.md):
//   bench_fft --benchmark_repetitions=20 --benchmark_min_time=0.03
//     --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "../tests/dsp/fft_reference.h"
#include "dsp/fft.h"
#include "dsp/fft_paths.h"
#include "dsp/level_spectrum.h"

namespace {

// The window keeps its arrays as adjacent members of this shape; the FFT is measured on that
// layout, since two large arrays a page multiple apart can collide in the cache.
struct WindowArrays {
  std::array<double, 16385> dblRe;
  std::array<double, 16385> dblIm;
  std::array<double, 8194> dblTrace1;
};

void FillRandom(double* re, double* im, int n, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int i = 0; i < n; ++i) {
    re[i] = u(rng);
    im[i] = u(rng);
  }
}

// The transform works in place and its output grows about sqrt(n) per call, so the input is
// reloaded every 16 calls (a small copy, amortised over the 16 transforms).
template <void (*Transform)(std::int16_t, double*, double*)>
void RunInPlace(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto w = std::make_unique<WindowArrays>();
  std::vector<double> re0(n), im0(n);
  FillRandom(re0.data(), im0.data(), n, 1);
  int calls = 0;
  for (auto _ : state) {
    if (calls++ % 16 == 0) {
      std::memcpy(w->dblRe.data(), re0.data(), n * sizeof(double));
      std::memcpy(w->dblIm.data(), im0.data(), n * sizeof(double));
    }
    Transform(static_cast<std::int16_t>(n), w->dblRe.data(), w->dblIm.data());
    benchmark::DoNotOptimize(w->dblRe.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_Fft(benchmark::State& state) { RunInPlace<quorvel::FFT>(state); }
void BM_FftPlainLoops(benchmark::State& state) { RunInPlace<quorvel::test::ReferenceFft>(state); }

// The portable vector path, which a processor without AVX2 runs (the program's FFT with the
// choice forced, then put back).
void BM_FftPortablePath(benchmark::State& state) {
  const quorvel::FftPath chosen = quorvel::ActiveFftPath();
  quorvel::SetFftPathForTests(quorvel::FftPath::kPortable);
  RunInPlace<quorvel::FFT>(state);
  quorvel::SetFftPathForTests(chosen);
}

// FFTW's double complex transform, planned with FFTW_MEASURE, out of place (its fastest form; the
// input is left intact, so no reload is needed).
void BM_Fftw(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  fftw_complex* in = fftw_alloc_complex(n);
  fftw_complex* out = fftw_alloc_complex(n);
  fftw_plan plan = fftw_plan_dft_1d(n, in, out, FFTW_FORWARD, FFTW_MEASURE);
  std::vector<double> re(n), im(n);
  FillRandom(re.data(), im.data(), n, 1);
  for (int i = 0; i < n; ++i) {
    in[i][0] = re[i];
    in[i][1] = im[i];
  }
  for (auto _ : state) {
    fftw_execute(plan);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
  fftw_destroy_plan(plan);
  fftw_free(in);
  fftw_free(out);
}

void BM_MergeLevels(benchmark::State& state) {
  auto w = std::make_unique<WindowArrays>();
  FillRandom(w->dblRe.data(), w->dblIm.data(), 16384, 2);
  w->dblTrace1.fill(0.0);
  for (auto _ : state) {
    quorvel::MergeLevels(8192, w->dblRe.data(), w->dblIm.data(), w->dblTrace1.data(), true, false,
                         false, 10.0);
    benchmark::DoNotOptimize(w->dblTrace1.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 8193);
}

// The fastest repetition: on a shared machine other work only ever adds time, so the minimum is
// the steadiest estimate of each transform's own cost.
double Fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// Side by side per size, so the ratios come from one run on one machine state.
#define QUORVEL_SIZES ->Arg(64)->Arg(1024)->Arg(8192)->Arg(16384)->ComputeStatistics("min", Fastest)
BENCHMARK(BM_Fft) QUORVEL_SIZES;
BENCHMARK(BM_Fftw) QUORVEL_SIZES;
BENCHMARK(BM_FftPlainLoops) QUORVEL_SIZES;
BENCHMARK(BM_FftPortablePath) QUORVEL_SIZES;
BENCHMARK(BM_MergeLevels)->ComputeStatistics("min", Fastest);

}  // namespace

BENCHMARK_MAIN();

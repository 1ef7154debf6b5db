// One block through the web page's engine, the same program natively and as WebAssembly under
// node, so the two can be compared: push N samples (quantise, FFT, levels, scaling, readout, the
// finer estimate) and record the frame's plot calls. The block sizes are bench_block's. Also the
// FFT alone. A plain timing loop, not Google Benchmark, which has no WebAssembly build here.
//
//   build/bench/bench_web_block [SECONDS]
//   node build-web/cmake/bench_web_block.js [SECONDS]      (scripts/bench-web-core)
//
// Prints, per case, the minimum and the median of the per-block times of repeated rounds.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <vector>

#include "dsp/fft.h"
#include "web/core/engine.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs `body` in rounds of `per_round` calls for about `seconds`; returns the minimum and the
// median time of one call, in microseconds.
void Time(const char* name, double seconds, int per_round, const std::function<void()>& body) {
  std::vector<double> rounds;
  const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(seconds));
  body();  // warm caches and the engine's buffers
  while (Clock::now() < end || rounds.size() < 5) {
    const Clock::time_point t0 = Clock::now();
    for (int i = 0; i < per_round; ++i) body();
    rounds.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count() /
                     per_round);
  }
  std::sort(rounds.begin(), rounds.end());
  std::printf("%-32s min %9.1f us   median %9.1f us   (%zu rounds)\n", name, rounds.front(),
              rounds[rounds.size() / 2], rounds.size());
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
  struct Case { const char* name; int rate, bins; } cases[] = {
      {"block 48000 Hz, N = 64", 48000, 64},
      {"block 5512 Hz, N = 16384", 5512, 16384},
      {"block 48000 Hz, N = 16384", 48000, 16384},
  };
  for (const Case& c : cases) {
    // A 110 Hz tone at 12000 of full scale, as bench_block's.
    std::vector<float> block(static_cast<std::size_t>(c.bins));
    for (std::size_t i = 0; i < block.size(); ++i)
      block[i] = std::round(12000 * std::sin(2 * std::numbers::pi * 110.0 * i / c.rate)) / 32768.0f;
    quorvel::web::Engine engine;
    engine.Configure(c.rate, c.bins);
    engine.SetTargetText("110");
    quorvel::web::CallListCanvas canvas;
    Time(c.name, seconds, std::max(1, 16384 / c.bins), [&] {
      engine.Push(block);
      canvas.Reset();
      engine.Draw(canvas);
    });
  }
  std::vector<double> input(16385);
  for (std::size_t i = 0; i < input.size(); ++i) input[i] = std::sin(static_cast<double>(i) * 0.1);
  for (int n : {64, 1024, 8192, 16384}) {
    std::vector<double> re(16385), im(16385);
    char name[40];
    std::snprintf(name, sizeof name, "FFT, N = %d", n);
    // Each call transforms the same input afresh: the copy is part of the time, as small as it is.
    Time(name, seconds / 2, std::max(1, 65536 / n), [&] {
      std::copy_n(input.begin(), n, re.begin());
      std::fill_n(im.begin(), n, 0.0);
      quorvel::FFT(static_cast<std::int16_t>(n), re.data(), im.data());
    });
  }
  return 0;
}

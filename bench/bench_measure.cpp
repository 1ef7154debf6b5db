// quorvel-measure on a one-minute 48000 Hz stereo recording at the start-up settings (5512 Hz,
// N = 8192): the whole measurement, and its parts — reading and mixing, resampling and
// quantising, the block path. "x_real_time" is how many times faster than the recording lasts.
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "audio/block_path.h"
#include "measure/measure.h"

namespace {

using namespace quorvel;
using namespace quorvel::measure;

constexpr double kSeconds = 60.0;
constexpr int kFileRate = 48000;

// A minute of plucks, one every 1.5 s, written once per run.
const std::string& Recording() {
  // The lambda runs once per process, on the first call, so every benchmark reads the same file;
  // the process id in the name keeps runs that overlap in time from writing over each other's
  // file.
  static const std::string path = [] {
    const std::string p =
        (std::filesystem::temp_directory_path() / ("quorvel-bench-" + std::to_string(getpid()) + ".wav")).string();
    SF_INFO info{};
    info.samplerate = kFileRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
    // 60 s at 48000 Hz gives 2,880,000 frames; the buffer holds twice that because the left and
    // right samples are interleaved.
    const auto frames = static_cast<sf_count_t>(kSeconds * kFileRate);
    std::vector<float> buf(static_cast<std::size_t>(frames) * 2);
    for (sf_count_t i = 0; i < frames; ++i) {
      // u is the time since the latest pluck and restarts every 1.5 s, so each pluck is a 112 Hz
      // sine decaying with a 0.4 s time constant.
      const double t = static_cast<double>(i) / kFileRate, u = std::fmod(t, 1.5);
      const float v = static_cast<float>(0.3 * std::exp(-u / 0.4) * std::sin(2 * std::numbers::pi * 112.0 * u));
      buf[2 * i] = v;
      buf[2 * i + 1] = 0.8f * v;
    }
    sf_writef_float(f, buf.data(), frames);
    sf_close(f);
    // The handler calls Recording() again, which returns the path already made.
    std::atexit([] { std::remove(Recording().c_str()); });
    return p;
  }();
  return path;
}

void RealTime(benchmark::State& state) {
  // With this flag the counter is 60 times the iterations divided by the elapsed time, e.g. one
  // minute measured in 30 ms reads as 2000.
  state.counters["x_real_time"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

std::unique_ptr<SoundSource> Open() {
  std::string error;
  return SoundSource::OpenFile(Recording(), error);
}

std::vector<float> ReadAll() {
  auto s = Open();
  std::vector<float> mono(static_cast<std::size_t>(kSeconds * kFileRate));
  std::size_t at = 0;
  while (std::size_t got = s->ReadMono(mono.data() + at, mono.size() - at)) at += got;
  mono.resize(at);
  return mono;
}

void BM_Measure(benchmark::State& state) {
  for (auto _ : state) {
    auto s = Open();
    Measurement m;
    std::string error;
    if (!Measure(*s, 5512, 8192, m, error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(m.blocks.data());
  }
  RealTime(state);
}
BENCHMARK(BM_Measure)->Unit(benchmark::kMillisecond);

void BM_ReadAndMix(benchmark::State& state) {
  // Each iteration opens the file again, so opening is part of the time.
  for (auto _ : state) benchmark::DoNotOptimize(ReadAll().data());
  RealTime(state);
}
BENCHMARK(BM_ReadAndMix)->Unit(benchmark::kMillisecond);

void BM_ResampleAndQuantise(benchmark::State& state) {
  // Reading happens once, outside the loop, so only resampling and quantising are timed.
  const std::vector<float> mono = ReadAll();
  for (auto _ : state) {
    std::string error;
    Resampler r(kFileRate, 5512, error);
    std::vector<std::int16_t> out;
    for (std::size_t at = 0; at < mono.size(); at += 4096)
      r.Push(std::span<const float>(mono.data() + at, std::min<std::size_t>(4096, mono.size() - at)), false, out);
    r.Push({}, true, out);
    benchmark::DoNotOptimize(out.data());
  }
  RealTime(state);
}
BENCHMARK(BM_ResampleAndQuantise)->Unit(benchmark::kMillisecond);

// The block path alone over the minute's 40 blocks: transform, levels, scaling pass, estimate.
void BM_BlockPath(benchmark::State& state) {
  const std::vector<float> mono = ReadAll();
  std::string error;
  Resampler r(kFileRate, 5512, error);
  std::vector<std::int16_t> samples;
  r.Push(mono, true, samples);
  for (auto _ : state) {
    // A fresh BlockPath each iteration, so every pass starts from the same state.
    BlockPath path(5512, 8192);
    // Only whole blocks are processed: 60 s at 5512 Hz is 330,720 samples, 40 blocks of 8192, and
    // the last 3,040 samples are left out.
    for (std::size_t at = 0; at + 8192 <= samples.size(); at += 8192)
      benchmark::DoNotOptimize(path.Process(std::span<const std::int16_t>(samples.data() + at, 8192)));
  }
  RealTime(state);
}
BENCHMARK(BM_BlockPath)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

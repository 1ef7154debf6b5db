// Cost of the pluck measurement per second of sound, beside the block path it runs next to: the
// onset detector alone (room noise, no pluck) and with a pluck every 2 s, each measured on its own
// window (one transform, levels, peak finder and estimate per pluck).
//
//   build/bench/bench_pluck --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//
// The counter "per_sound_s" is the CPU time per second of sound.
#include <benchmark/benchmark.h>

#include <span>
#include <vector>

#include "audio/block_stream.h"
#include "pluck/pluck_meter.h"
#include "sound/test_signals.h"

namespace {

using namespace quorvel;

constexpr double kSeconds = 10;

std::vector<std::int16_t> Sound(std::int32_t rate, bool plucks) {
  std::vector<testing::Strike> strikes;
  for (double at = 0.5; plucks && at < kSeconds; at += 2)
    strikes.push_back({at, testing::BeltPartials(124, 0.3)});
  return testing::ToPcm16(
      testing::Struck(rate, kSeconds, strikes, testing::RoomNoise(rate, kSeconds, 0.00316)));
}

// Arguments: rate, FFT length, plucks (0: room noise only, 1: a pluck every 2 s).
void BM_PluckMeter(benchmark::State& state) {
  const auto rate = static_cast<std::int32_t>(state.range(0));
  const auto bins = static_cast<std::int32_t>(state.range(1));
  const std::vector<std::int16_t> sound = Sound(rate, state.range(2) != 0);
  PluckMeter meter(rate, bins);
  std::int64_t plucks = 0;
  for (auto _ : state) {
    // The stream goes on: the same 10 s again, as a microphone would keep sending.
    meter.Push(std::span<const std::int16_t>(sound), [&](const PluckReading&) { ++plucks; });
  }
  state.counters["per_sound_s"] = benchmark::Counter(
      kSeconds * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["plucks"] = static_cast<double>(plucks) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PluckMeter)
    ->ArgNames({"rate", "bins", "plucks"})
    ->Args({5512, 8192, 0})
    ->Args({5512, 8192, 1})
    ->Args({11025, 8192, 0})
    ->Args({11025, 8192, 1})
    ->Args({11025, 16384, 1})
    ->Unit(benchmark::kMillisecond);

// The block path over the same sound, for scale: what runs beside the pluck measurement anyway.
void BM_BlockStream(benchmark::State& state) {
  const auto rate = static_cast<std::int32_t>(state.range(0));
  const auto bins = static_cast<std::int32_t>(state.range(1));
  const std::vector<std::int16_t> sound = Sound(rate, true);
  BlockStream stream(rate, bins);
  for (auto _ : state) stream.Push(std::span<const std::int16_t>(sound), [](const BlockReading&) {});
  state.counters["per_sound_s"] = benchmark::Counter(
      kSeconds * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BlockStream)
    ->ArgNames({"rate", "bins"})
    ->Args({5512, 8192})
    ->Args({11025, 8192})
    ->Args({11025, 16384})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Time from the done bit being found to the next buffer being queued: the StopInput + StartInput
// pair the measurement loop runs for every block, at 48000 Hz with 64-sample blocks. With the
// scripted backend this is the layer's own cost; with PortAudio it includes the device, which is
// kept running across the reopen (see portaudio_backend.h). The cold case waits until the parked
// stream has been closed, i.e. what every block would cost without cheap reopen.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "audio/capture_module.h"
#include "platform/portaudio_backend.h"
#include "platform/scripted_backend.h"

namespace {

using namespace quorvel;
using Clock = std::chrono::steady_clock;

bool Done() {
  return (Module1::whdr.dwFlags.load(std::memory_order_acquire) & platform::WHDR_DONE) != 0;
}

void Prepare(std::shared_ptr<platform::WaveInBackend> backend) {
  Module1::ResetForTests();
  platform::SetWaveInBackend(std::move(backend));
  Module1::SetHooks({[] { return std::string("48000"); }, [](const std::string&) {}, nullptr});
  Module1::lngBufferBytes = 128;
}

// Runs blocks: waits (untimed) for the done bit, then times StopInput + StartInput.
void RunBlocks(benchmark::State& state, std::chrono::milliseconds pause_after_block) {
  if (!Module1::StartInput() || !Module1::blnCapturing) {
    state.SkipWithError("the device did not open");
    return;
  }
  double waited = 0;  // seconds spent waiting for blocks (untimed)
  for (auto _ : state) {
    const auto w0 = Clock::now();
    const auto give_up = w0 + std::chrono::seconds(5);
    while (!Done() && Clock::now() < give_up) std::this_thread::yield();
    waited += std::chrono::duration<double>(Clock::now() - w0).count();
    if (!Done()) {
      state.SkipWithError("no block within 5 s");
      break;
    }
    if (pause_after_block.count() > 0) {
      Module1::StopInput();
      std::this_thread::sleep_for(pause_after_block);
      const auto t0 = Clock::now();
      Module1::StartInput();
      state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
      continue;
    }
    const auto t0 = Clock::now();
    Module1::StopInput();
    Module1::StartInput();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
  }
  if (state.iterations() > 0) state.counters["block_wait_ms"] = 1e3 * waited / state.iterations();
  Module1::StopInput();
}

void BM_ReopenScripted(benchmark::State& state) {
  Prepare(std::make_shared<platform::ScriptedBackend>());
  RunBlocks(state, std::chrono::milliseconds(0));
  Module1::ResetForTests();
}
BENCHMARK(BM_ReopenScripted)->UseManualTime()->Unit(benchmark::kMicrosecond);

std::shared_ptr<platform::WaveInBackend> PortAudioOrSkip(benchmark::State& state) {
  static std::shared_ptr<platform::WaveInBackend> backend = platform::CreatePortAudioBackend();
  if (backend->DeviceCount() == 0) {
    state.SkipWithError("no sound input device: PortAudio lists no input");
    return nullptr;
  }
  return backend;
}

void BM_ReopenPortAudio(benchmark::State& state) {
  auto backend = PortAudioOrSkip(state);
  if (!backend) return;
  Prepare(backend);
  const auto before = platform::GetPortAudioStats(*backend);
  RunBlocks(state, std::chrono::milliseconds(0));
  const auto after = platform::GetPortAudioStats(*backend);
  state.counters["real_opens"] = static_cast<double>(after.streams_opened - before.streams_opened);
  state.counters["overflows"] = static_cast<double>(after.input_overflows - before.input_overflows);
  Module1::ResetForTests();
}
BENCHMARK(BM_ReopenPortAudio)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The stream is closed for real before each start (the parked one has timed out).
void BM_ReopenPortAudioCold(benchmark::State& state) {
  auto backend = PortAudioOrSkip(state);
  if (!backend) return;
  Prepare(backend);
  RunBlocks(state, std::chrono::milliseconds(platform::kParkMillis + 150));
  Module1::ResetForTests();
}
BENCHMARK(BM_ReopenPortAudioCold)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace

BENCHMARK_MAIN();

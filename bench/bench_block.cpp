// Cost of one whole block in the window: GetAudio (read, scale, overload test, FFT) and
// DrawSpectrum (levels, trace mode, ScaleTraces, PlotTraces on the real picture widget).
// The block must be processed well within the shortest block, 1.3 ms (48000 Hz, N = 64).
#include <QApplication>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "app/form_access.h"
#include "app/main_window.h"
#include "audio/capture_module.h"
#include "platform/scripted_backend.h"
#include "platform/wave_in.h"

namespace {

using quorvel::Form9;
using quorvel::platform::ScriptedBackend;

// A window with one recorded block (a 110 Hz tone) waiting in the capture buffer.
struct Bench {
  std::shared_ptr<ScriptedBackend> backend =
      std::make_shared<ScriptedBackend>(std::vector<std::string>{"bench"},
                                        ScriptedBackend::Fill::kManual);
  std::unique_ptr<Form9> form;
  std::unique_ptr<Form9::TestAccess> parts;  // its controls and state, by name

  Bench(int rate_index, int bins_index) {
    quorvel::platform::SetWaveInBackend(backend);
    backend->SetSignal([](std::uint64_t i, std::uint32_t rate) {
      return static_cast<std::int16_t>(12000 * std::sin(2 * M_PI * 110.0 * i / rate));
    });
    form = std::make_unique<Form9>();
    parts = std::make_unique<Form9::TestAccess>(*form);
    form->show();
    parts->FormActivate();
    parts->cboSRate->SetListIndex(rate_index);
    parts->cboBins->SetListIndex(bins_index);
    parts->CmdSwitch->click();
    backend->Feed(static_cast<std::size_t>(parts->dblBins));
  }
  ~Bench() {
    parts->CmdSwitch->click();
    parts.reset();
    form.reset();
    quorvel::platform::SetWaveInBackend(nullptr);
  }
};

// Arguments: index in the rate list (0 = 48000, 4 = 5512), index in the length list (0 = 16384,
// 8 = 64).
void BM_WholeBlock(benchmark::State& state) {
  Bench b(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    b.parts->GetAudio();
    b.parts->DrawSpectrum();
  }
  state.SetLabel(std::to_string(b.parts->lngSampleRate) + " Hz, N = " +
                 std::to_string(static_cast<int>(b.parts->dblBins)));
}
BENCHMARK(BM_WholeBlock)->Args({0, 8})->Args({4, 0})->Args({0, 0})->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// One standard redraw of the plot as the window does it after every block: scale the traces,
// then draw grid, trace and marker into the window-sized picture box. 5512 Hz with N = 16384 is
// the densest band (about 450 points).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "ui/qt/picture_box.h"
#include "plot/spectrum_plot.h"

namespace {

using namespace quorvel;

void BM_StandardRedraw(benchmark::State& state) {
  PictureBox box;
  box.resize(561, 577);  // the window's plot area

  // A plausible spectrum: a noise floor around 0 dB with a strong line near 110 Hz.
  constexpr double kBins = 16384;
  constexpr std::int32_t kRate = 5512;
  std::vector<double> trace1(kTraceArraySize), trace2(kTraceArraySize, 0.0);
  for (int i = 0; i < kTraceArraySize; ++i) {
    const double hz = i * kRate / kBins;
    trace1[i] = 5 * std::sin(i * 0.37) + 45 * std::exp(-(hz - 110) * (hz - 110) / 2);
  }
  std::vector<double> x1(kTraceArraySize), y1(kTraceArraySize), x2(kTraceArraySize),
      y2(kTraceArraySize);
  std::string label10 = kLabel10StartText;
  const TraceScaling scaling{false, false, 0, 10, 0, kBins, kRate, RedrawBinCount(kBins)};
  const TraceArrays arrays{trace1.data(), trace2.data(), x1.data(), y1.data(), x2.data(), y2.data()};
  const GridSettings grid{false, false, 0, 0x464646, 110};

  for (auto _ : state) {
    std::string readout = ScaleTraces(box, scaling, arrays, label10);
    PlotTraces(box, 0x10FF10, false, 70, false, grid, x1.data(), y1.data(), x2.data(), y2.data(),
               label10);
    benchmark::DoNotOptimize(readout);
    // Finish painting into the image, as the next paint of the widget does.
    benchmark::DoNotOptimize(box.image().constBits());
  }
  int points = 0;
  while (x1[points] != kEndMarker) ++points;
  state.counters["points"] = points;
  state.counters["lines"] = 23 + (points - 1) + 2;
}
BENCHMARK(BM_StandardRedraw)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Headless by default; a display given explicitly is kept.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

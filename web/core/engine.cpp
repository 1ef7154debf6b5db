#include "web/core/engine.h"

#include <algorithm>

#include "plot/spectrum_plot.h"
#include "presets/belt_presets.h"
#include "support/conversions.h"

namespace quorvel::web {

const StartSettings& Start() {
  static const StartSettings settings{
      .rates = {48000, 44100, 22050, 11025, 5512},
      .lengths = {16384, 8192, 4096, 2048, 1024, 512, 256, 128, 64},
      .rate = 5512,
      .bins = 8192,
      .model = static_cast<int>(kBeltPresets.size()) - 1,
      .position_h = true,
      .back_brightness = 0,
      .grid_brightness = 70,
  };
  return settings;
}

Engine::Engine()
    : stream_(Start().rate, Start().bins),
      target_hz_(PresetTarget(Start().model, Start().position_h ? 1 : 0).value_or(0)) {}

bool Engine::Configure(std::int32_t rate, std::int32_t bins) {
  const StartSettings& s = Start();
  if (std::find(s.rates.begin(), s.rates.end(), rate) == s.rates.end() ||
      std::find(s.lengths.begin(), s.lengths.end(), bins) == s.lengths.end())
    return false;
  stream_ = BlockStream(rate, bins);
  dropped_ = 0;
  last_color_.reset();
  results_.clear();
  return true;
}

void Engine::Reset() {
  dropped_ += static_cast<std::int64_t>(stream_.pending());
  stream_.DropPartial();
}

void Engine::Push(std::span<const float> samples) {
  results_.clear();
  stream_.Push(samples, [&](const BlockReading& reading) {
    const std::int64_t index = stream_.blocks() - 1;
    results_.push_back(BlockResult{
        .index = index,
        .start_sample = index * bins() + dropped_,
        .reading_hz = Val(reading.readout),
        .reading = reading,
    });
    last_color_ = reading.trace_color;
  });
}

void Engine::Draw(Canvas& canvas) const {
  const GridSettings grid{
      .overwrite = false,
      .small = false,
      .back_color = GreyFromBrightness(Start().back_brightness),
      .grid_color = GreyFromBrightness(Start().grid_brightness),
      .target_hz = target_hz_,
  };
  if (!last_color_) {
    DrawGrid(canvas, grid);
    return;
  }
  const BlockPath& path = stream_.path();
  PlotTraces(canvas, *last_color_, /*bw=*/false, Start().grid_brightness, /*show_trace2=*/false,
             grid, path.x1(), path.y1(), path.x2(), path.y2(), path.label10());
}

}  // namespace quorvel::web

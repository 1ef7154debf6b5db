#include "web/core/engine.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "plot/spectrum_plot.h"
#include "presets/belt_presets.h"
#include "presets/belt_tension.h"
#include "presets/start_settings.h"
#include "support/conversions.h"

namespace quorvel::web {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool Within(double v, double low, double high) { return v >= low && v <= high; }
bool SpanAccepted(double span_mm, double mass_g_per_m) {
  return Within(span_mm, kMinSpanMm, kMaxSpanMm) &&
         Within(mass_g_per_m, kMinMassGPerM, kMaxMassGPerM);
}

}  // namespace

Engine::Engine()
    : stream_(kStartSampleRate, kStartFftLength),
      target_hz_(PresetTarget(kStartModel, kStartPosH).value_or(0)) {}

bool Engine::Configure(std::int32_t rate, std::int32_t bins) {
  if (std::find(std::begin(kSampleRates), std::end(kSampleRates), rate) == std::end(kSampleRates) ||
      std::find(std::begin(kFftLengths), std::end(kFftLengths), bins) == std::end(kFftLengths))
    return false;
  stream_ = BlockStream(rate, bins);
  dropped_ = 0;
  last_.reset();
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
    last_ = reading;
  });
}

bool Engine::SetTargetText(std::string_view text) {
  target_hz_ = Val(text);
  return TargetInBand(target_hz_);
}

std::string Engine::Advice() const {
  if (!last_ || !TargetInBand(target_hz_)) return "";
  return BlockAdvice(*last_, target_hz_);
}

double Engine::LatestTensionN(double span_mm, double mass_g_per_m, bool& from_estimate) const {
  from_estimate = last_ && last_->has_estimate();
  if (!last_) return kNaN;
  return SpanTensionN(span_mm, mass_g_per_m,
                      from_estimate ? last_->estimate_hz : ReadingHz(*last_));
}

void Engine::Draw(Canvas& canvas) const {
  // The page has no "Overwrite", "Small", "B/W" or trace 2: they stay as the window starts.
  const GridSettings grid{
      .overwrite = false,
      .small = false,
      .back_color = GreyFromBrightness(kStartBackBrightness),
      .grid_color = GreyFromBrightness(kStartGridBrightness),
      .target_hz = target_hz_,
  };
  if (!last_) {
    DrawGrid(canvas, grid);
    return;
  }
  const BlockPath& path = stream_.path();
  PlotTraces(canvas, last_->trace_color, /*bw=*/false, kStartGridBrightness, /*show_trace2=*/false,
             grid, path.x1(), path.y1(), path.x2(), path.y2(), path.label10());
}

double SpanTensionN(double span_mm, double mass_g_per_m, double frequency_hz) {
  if (!SpanAccepted(span_mm, mass_g_per_m) || !(frequency_hz >= 0) || std::isinf(frequency_hz))
    return kNaN;
  return BeltTensionN(BeltSpanFromMmAndGPerM(span_mm, mass_g_per_m), frequency_hz);
}

double SpanFrequencyHz(double span_mm, double mass_g_per_m, double tension_n) {
  if (!SpanAccepted(span_mm, mass_g_per_m) || !Within(tension_n, kMinTensionN, kMaxTensionN))
    return kNaN;
  return BeltFrequencyHz(BeltSpanFromMmAndGPerM(span_mm, mass_g_per_m), tension_n);
}

std::string TensionTargetText(double span_mm, double mass_g_per_m, double tension_n) {
  const double hz = SpanFrequencyHz(span_mm, mass_g_per_m, tension_n);
  return std::isnan(hz) ? "" : std::to_string(std::lround(hz));
}

}  // namespace quorvel::web

/*
 * Drives the web page's measurement. Pushed samples are resampled from the input rate to the
 * reading rate, then fed both to the block stream, which yields block readings, and to the pluck
 * meter, which yields plucks that may join a bounded series. Configure rebuilds the stream,
 * resampler and meter and clears all state. Reset drops the partial block but adds its samples to
 * a running count, so later block start offsets stay continuous. Series, advice and tension
 * queries read the latest block or the counted plucks against the current target and tolerance,
 * and Draw renders the latest block's path or a bare grid.
 */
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

// Returned by the tension queries when there is nothing to measure from.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The input rates a browser may run its audio at: from telephone rates to the fastest studio ones.
constexpr std::int32_t kMinInputRate = 1000, kMaxInputRate = 768000;

}  // namespace

Engine::Engine()
    : stream_(kStartSampleRate, kStartFftLength),
      target_hz_(PresetTarget(kStartModel, kStartPosH).value_or(0)),
      meter_(kStartSampleRate, kStartFftLength) {
  MakeResampler();
}

void Engine::MakeResampler() {
  std::string error;
  // Until SetInputRate is called, input_rate_ is 0 and the resampler converts the reading rate to
  // itself.
  resampler_ = std::make_unique<Resampler>(input_rate_ != 0 ? input_rate_ : rate(), rate(), error);
}

bool Engine::Configure(std::int32_t rate, std::int32_t bins) {
  // Both values are checked before any state is touched, so a rejected call changes nothing.
  if (std::find(std::begin(kSampleRates), std::end(kSampleRates), rate) == std::end(kSampleRates) ||
      std::find(std::begin(kFftLengths), std::end(kFftLengths), bins) == std::end(kFftLengths))
    return false;
  stream_ = BlockStream(rate, bins);
  MakeResampler();
  // Zeroed because start_sample counts from Configure.
  dropped_ = 0;
  last_.reset();
  results_.clear();
  // A pluck waiting for its window was heard at the old settings: it goes with the series.
  meter_ = PluckMeter(rate, bins);
  meter_fresh_ = true;
  plucks_.clear();
  NewSeries();
  return true;
}

bool Engine::SetInputRate(std::int32_t input_rate) {
  if (input_rate < kMinInputRate || input_rate > kMaxInputRate) return false;
  Reset();
  input_rate_ = input_rate;
  // Reset has already cleared the resampler, so it is rebuilt only when the rate actually changes.
  if (input_rate != resampler_->in_rate()) MakeResampler();
  return true;
}

void Engine::Reset() {
  // Counting the discarded samples keeps start_sample true. For example, after blocks 0 and 1 at
  // 1024 bins, dropping 300 pending samples makes block 2 start at 2*1024+300 = 2348.
  dropped_ += static_cast<std::int64_t>(stream_.pending());
  stream_.DropPartial();
  resampler_->Clear();
  plucks_.clear();
  // A meter that never saw a sample has nothing to flush. Otherwise Finish measures any waiting
  // pluck through TakePluck, so plucks() then holds it.
  if (meter_fresh_) return;
  meter_.Finish([&](const PluckReading& pluck) { TakePluck(pluck); });
  meter_ = PluckMeter(rate(), bins());
  meter_fresh_ = true;
}

void Engine::TakePluck(const PluckReading& pluck) {
  // Every measured pluck takes a number, even one that does not count in the series.
  plucks_.push_back(PluckResult{
      .number = ++plucks_seen_,
      .pluck = pluck,
      .hint_hz = HarmonicHintHz(pluck, target_hz_),
  });
  if (!CountsInSeries(pluck)) return;
  // counted_ never exceeds kMaxSeriesPlucks; the oldest is dropped to make room.
  if (counted_.size() == static_cast<std::size_t>(kMaxSeriesPlucks)) counted_.erase(counted_.begin());
  counted_.push_back(pluck);
}

void Engine::NewSeries() {
  plucks_seen_ = 0;
  counted_.clear();
}

bool Engine::SetSeriesPlucks(double plucks) {
  if (!PlucksAccepted(plucks)) return false;
  series_plucks_ = static_cast<int>(plucks);
  return true;
}

bool Engine::SetTolerance(double tolerance_hz) {
  if (!FigureAccepted(kToleranceFigure, tolerance_hz)) return false;
  tolerance_hz_ = tolerance_hz;
  return true;
}

SeriesResult Engine::Series() const {
  SeriesResult r;
  r.summary = Summarise(counted_, series_plucks_, tolerance_hz_);
  ForEachInSeries(counted_, series_plucks_,
                  [&](const PluckReading& p) { r.estimates_hz.push_back(p.reading.estimate_hz); });
  // Reversing the visit order gives estimates_hz in the oldest-first order the struct promises.
  std::reverse(r.estimates_hz.begin(), r.estimates_hz.end());
  // Without a counted pluck, hint, band and advice stay empty.
  if (r.summary.count == 0) return r;
  r.hint = SummariseHints(counted_, series_plucks_, target_hz_);
  r.hint_text = SeriesHintText(r.summary, r.hint);
  if (!TargetInBand(target_hz_)) return r;
  r.band = JudgeBand(r.summary.mean_hz, target_hz_, tolerance_hz_);
  r.advice = BandAdvice(r.summary.mean_hz, target_hz_, tolerance_hz_);
  return r;
}

double Engine::SeriesTensionN(double span_mm, double mass_g_per_m) const {
  const SeriesSummary s = Summarise(counted_, series_plucks_, tolerance_hz_);
  return s.count == 0 ? kNaN : SpanTensionN(span_mm, mass_g_per_m, s.mean_hz);
}

void Engine::Push(std::span<const float> samples) {
  // Results and plucks describe only this call's samples.
  results_.clear();
  plucks_.clear();
  resampled_.clear();
  // Both rates lie within 256 times of each other, so the converter cannot refuse them; it has
  // no other way to fail.
  resampler_->Push(samples, /*last=*/false, resampled_);
  stream_.Push(std::span<const float>(resampled_), [&](const BlockReading& reading) {
    // The stream has already counted this block when the callback runs, hence the minus one.
    const std::int64_t index = stream_.blocks() - 1;
    results_.push_back(BlockResult{
        .index = index,
        .start_sample = index * bins() + dropped_,
        .reading_hz = Val(reading.readout),
        .reading = reading,
    });
    last_ = reading;
  });
  // The plucks beside the blocks, from the same samples (both quantise them alike).
  if (resampled_.empty()) return;
  // Set only once samples actually reach the meter, so Reset can skip flushing an unused one.
  meter_fresh_ = false;
  meter_.Push(std::span<const float>(resampled_), [&](const PluckReading& pluck) { TakePluck(pluck); });
}

bool Engine::SetTargetText(std::string_view text) {
  // The target is kept even when out of band; the result only tells whether to redraw.
  target_hz_ = Val(text);
  return TargetInBand(target_hz_);
}

std::string Engine::Advice() const {
  if (!last_ || !TargetInBand(target_hz_)) return "";
  return BlockAdvice(*last_, target_hz_);
}

double Engine::LatestTensionN(double span_mm, double mass_g_per_m, bool& from_estimate) const {
  // Assigned before the no-block return, so it is false when there is no block.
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
  // The path holds the traces of the last finished block.
  const BlockPath& path = stream_.path();
  PlotTraces(canvas, last_->trace_color, /*bw=*/false, kStartGridBrightness, /*show_trace2=*/false,
             grid, path.x1(), path.y1(), path.x2(), path.y2(), path.label10());
}

}  // namespace quorvel::web

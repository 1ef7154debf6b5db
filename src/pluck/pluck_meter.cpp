#include "pluck/pluck_meter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/peak_estimate.h"
#include "plot/spectrum_plot.h"
#include "support/portable_math.h"

namespace quorvel {
namespace {

// Mean square of a frame in dB re full scale. The core's own logarithm, so the desktop and the web
// page find the same onsets; 1e-20 keeps digital silence finite.
double FrameLevelDbfs(double sum_of_squares, std::int32_t samples) {
  return 10 * PortableLog(sum_of_squares / samples + 1e-20) / std::numbers::ln10;
}

}  // namespace

PluckMeter::PluckMeter(std::int32_t rate, std::int32_t bins)
    : rate_(rate),
      frame_samples_(
          std::max(1, static_cast<std::int32_t>(std::lround(rate * kOnsetFrameSeconds)))),
      levels_(kOnsetFloorFrames + kOnsetConfirmFrames + 2),
      path_(rate, bins) {
  // A second-order Butterworth high-pass (the audio EQ cookbook's, Q = 1/sqrt 2), with the core's
  // own sine and cosine so every build filters alike.
  double sine = 0, cosine = 1;
  PortableSinCos(2 * std::numbers::pi * kOnsetHighPassHz / rate, sine, cosine);
  const double alpha = sine / std::numbers::sqrt2;
  const double a0 = 1 + alpha;
  b0_ = (1 + cosine) / 2 / a0;
  b1_ = -(1 + cosine) / a0;
  b2_ = b0_;
  a1_ = -2 * cosine / a0;
  a2_ = (1 - alpha) / a0;
  window_.reserve(static_cast<std::size_t>(std::max(bins, 0)) +
                  static_cast<std::size_t>(frame_samples_) * (kOnsetConfirmFrames + 3));
  band_levels_.reserve(kTraceArraySize);
}

bool PluckMeter::Step(std::int16_t raw) {
  if (pending_ && sample_ >= window_start_) window_.push_back(raw);
  const double x = ScaleSample(raw);
  const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
  x2_ = x1_;
  x1_ = x;
  y2_ = y1_;
  y1_ = y;
  frame_sum_ += y * y;
  ++sample_;
  if (++frame_fill_ < frame_samples_) return false;
  const bool measured = EndFrame();
  frame_sum_ = 0;
  frame_fill_ = 0;
  ++frame_;
  return measured;
}

bool PluckMeter::EndFrame() {
  const std::int64_t k = frame_;
  Level(k) = FrameLevelDbfs(frame_sum_, frame_samples_);

  // Frame c is the candidate, confirmed by the frames after it up to this one. Its floor: frames
  // c-1-F .. c-2, none of them the latest onset's frame or earlier, and only once the stream has
  // that many frames behind it.
  const std::int64_t c = k - kOnsetConfirmFrames;
  const std::int64_t lo = std::max<std::int64_t>(c - 1 - kOnsetFloorFrames, last_onset_frame_ + 1);
  const std::int64_t hi = c - 2;
  const bool rested = last_onset_frame_ < 0 || c - last_onset_frame_ >= kOnsetHoldOffFrames;
  bool onset = false;
  if (c - 1 - kOnsetFloorFrames >= 0 && lo <= hi && rested && Level(c) >= kOnsetMinLevelDbfs) {
    double floor = Level(lo);
    for (std::int64_t j = lo + 1; j <= hi; ++j) floor = std::min(floor, Level(j));
    onset = true;
    for (std::int64_t j = c; j <= k; ++j) onset = onset && Level(j) >= floor + kOnsetRiseDb;
  }

  const auto bins = static_cast<std::int64_t>(path_.bins());
  bool measured = false;
  if (onset) {
    if (pending_) {
      // Cut at the start of the frame before the onset's: the new strike may have begun in it.
      const std::int64_t count = std::clamp<std::int64_t>((c - 1) * frame_samples_ - window_start_,
                                                          0, bins);
      measured = MeasurePending(std::min(static_cast<std::size_t>(count), window_.size()),
                                count == bins ? PluckEnd::kFullWindow : PluckEnd::kNextPluck);
    }
    last_onset_frame_ = c;
    pending_ = true;
    pending_onset_ = c * frame_samples_;
    window_start_ = pending_onset_ + static_cast<std::int64_t>(kSettleFrames) * frame_samples_;
    // The window's samples are safe once no onset can cut into them any more: an onset in the
    // frame after the one holding its last sample cuts it, and is known kOnsetConfirmFrames later.
    const std::int64_t last_frame = (window_start_ + bins - 1) / frame_samples_;
    full_at_ = (last_frame + 2 + kOnsetConfirmFrames) * frame_samples_;
    window_.clear();
  } else if (pending_ && sample_ >= full_at_) {
    measured = MeasurePending(static_cast<std::size_t>(bins), PluckEnd::kFullWindow);
  }
  return measured;
}

bool PluckMeter::FinishPending() {
  if (!pending_) return false;
  const std::size_t count = std::min(window_.size(), static_cast<std::size_t>(path_.bins()));
  if (count < static_cast<std::size_t>(kMinMeasuredFrames) * frame_samples_) {
    pending_ = false;
    window_.clear();
    ++ignored_;
    return false;
  }
  return MeasurePending(count, count == static_cast<std::size_t>(path_.bins())
                                   ? PluckEnd::kFullWindow
                                   : PluckEnd::kStreamEnd);
}

bool PluckMeter::MeasurePending(std::size_t count, PluckEnd end) {
  pending_ = false;
  const BlockReading reading = path_.Process(std::span<const std::int16_t>(window_.data(), count));
  window_.clear();
  if (!reading.own_peak) {
    ++ignored_;
    return false;
  }

  const std::int32_t bins = path_.bins();
  const std::int32_t half_n = bins / 2;
  const double* levels = path_.trace1().data();

  // The band's floor: the median level of the bins the peak finder looks at.
  band_levels_.clear();
  for (std::int32_t i = 0; i <= half_n; ++i) {
    const float hz = BinFrequencyHz(i, bins, rate_);
    if (hz > 200) break;
    if (InPeakBand(hz)) band_levels_.push_back(levels[i]);
  }
  const auto middle = band_levels_.begin() + static_cast<std::ptrdiff_t>(band_levels_.size() / 2);
  std::nth_element(band_levels_.begin(), middle, band_levels_.end());
  const double floor_db = *middle;  // own_peak: the band holds at least the peak's bin
  const double top_db = levels[ClimbToLocalMaximum(levels, half_n, reading.peak_bin)];

  std::optional<double> lower;
  if (reading.has_estimate()) {
    // f/3 first, so that when both pass the lower, the likelier fundamental, is named.
    for (const int divisor : {3, 2}) {
      const double hz = reading.estimate_hz / divisor;
      if (hz < kLowestHintHz) continue;
      const double centre = hz * bins / rate_;
      const double half_width = std::max(kHintFrequencyTolerance * centre,
                                         static_cast<double>(kHintMinHalfWidthBins));
      const auto lo = std::max<std::int32_t>(1, static_cast<std::int32_t>(std::ceil(centre - half_width)));
      const auto hi = std::min<std::int32_t>(half_n - 1,
                                             static_cast<std::int32_t>(std::floor(centre + half_width)));
      if (lo > hi) continue;
      std::int32_t best = lo;
      for (std::int32_t i = lo + 1; i <= hi; ++i)
        if (levels[i] > levels[best]) best = i;
      const double l = levels[best];
      if (l > levels[best - 1] && l > levels[best + 1] && l >= top_db - kHintWithinDb &&
          l >= floor_db + kHintAboveFloorDb) {
        lower = ParabolicPeakBin(levels, half_n, best) * rate_ / bins;
        break;
      }
    }
  }

  last_ = PluckReading{
      .onset_sample = pending_onset_,
      .time_s = static_cast<double>(pending_onset_) / rate_,
      .measured_samples = static_cast<std::int32_t>(count),
      .end = end,
      .reading = reading,
      .noise_floor_db = floor_db,
      .clear = top_db >= floor_db + kClearOfNoiseDb,
      .lower_peak_hz = lower,
  };
  return true;
}

}  // namespace quorvel

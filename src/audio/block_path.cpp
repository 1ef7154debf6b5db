#include "audio/block_path.h"

#include <cmath>

#include "dsp/peak_estimate.h"
#include "presets/belt_advice.h"

namespace quorvel {
namespace {

// The scaling pass draws its peak line; a recording has no picture to draw it on.
class NullCanvas final : public Canvas {
 public:
  void SetBackColor(std::int32_t) override {}
  void SetScale(float, float, float, float) override {}
  void Clear() override {}
  void Line(float, float, float, float, std::int32_t) override {}
};

constexpr std::size_t kSampleArraySize = 16385;  // as the window's dblRe and dblIm

// Half width, in bins, of the search for the spectrum's top around the quadratic's estimate: wider
// than the quadratic's worst error (0.17 bin, bench/estimate_error), narrow enough that the
// interval stays inside the main lobe (1 bin either side of the tone).
constexpr double kSearchHalfWidthBins = 0.3;

}  // namespace

std::int32_t MergeBlockLevels(double dblBins, const double* dblRe, const double* dblIm,
                              double* dblTrace1, bool normal, bool maxhold, bool average,
                              double avg_factor) {
  const std::int32_t half_n = RedrawBinCount(dblBins);
  MergeLevels(half_n, dblRe, dblIm, dblTrace1, normal, maxhold, average, avg_factor);
  return half_n;
}

std::int32_t CaptureBufferBytes(double dblBins) {
  return RoundToInt32(dblBins + dblBins).value_or(0);
}

std::string UpdateTimeCaption(int update_time) {
  return "T=  " + std::to_string(TickIntervalMs(update_time) - 1) + " ms";
}

BlockPath::BlockPath(std::int32_t rate, std::int32_t bins)
    : rate_(rate),
      bins_(bins),
      re_(kSampleArraySize),
      im_(kSampleArraySize),
      trace1_(kTraceArraySize),
      trace2_(kTraceArraySize),
      x1_(kTraceArraySize),
      y1_(kTraceArraySize),
      x2_(kTraceArraySize),
      y2_(kTraceArraySize),
      samples_(static_cast<std::size_t>(bins > 0 ? bins : 0)) {}

BlockReading BlockPath::Process(std::span<const std::int16_t> samples) {
  const double dblBins = bins_;
  double dblSample = 0;
  const std::size_t size = samples.size();
  // Past the end of a short span reads as silence, as the capture layer reads past its buffer.
  const auto read = [&](std::int32_t i, double& value) {
    value = static_cast<std::size_t>(i) < size ? ScaleSample(samples[i]) : 0.0;
    samples_[static_cast<std::size_t>(i)] = value;  // kept for the estimate: the FFT is in place
  };
  BlockReading out{};
  out.trace_color = AcquireBlock(dblBins, read, re_.data(), im_.data(), dblSample);
  std::int32_t count = MergeBlockLevels(dblBins, re_.data(), im_.data(), trace1_.data(),
                                        /*normal=*/true, /*maxhold=*/false, /*average=*/false,
                                        /*avg_factor=*/10.0);
  const TraceScaling scaling{
      .blnTraceMath = false,
      .blnShowTrace2 = false,
      .sngRefLevel = kStartRefLevel,
      .sngDbPerDiv = kStartDbPerDiv,
      .sngT2Offset = 0.0f,
      .dblBins = dblBins,
      .lngSampleRate = rate_,
      .count = count,
  };
  const TraceArrays arrays{trace1_.data(), trace2_.data(), x1_.data(),
                           y1_.data(),     x2_.data(),     y2_.data()};
  NullCanvas canvas;
  out.readout = ScaleTraces(canvas, scaling, arrays, label10_);

  // The kept position back to its bin.
  const double f = PeakPositionHz(Val(label10_));
  std::int32_t bin = static_cast<std::int32_t>(std::lround(f * dblBins / rate_));
  if (bin < 0) bin = 0;
  if (bin > count) bin = count;
  out.peak_bin = bin;
  out.peak_level_db = trace1_[bin];
  // A bin passes the peak test when it is drawn above the bottom line; when the kept bin is not
  // drawn there now, no bin was, and the position was kept from an earlier block.
  out.own_peak = AboveBottomLine(
      LevelHeight(scaling.sngRefLevel, scaling.sngDbPerDiv, out.peak_level_db));
  if (!out.own_peak) return out;
  // The peak finder compares clamped heights, so a loud peak can be read on its flank; the
  // estimate starts from the top of the peak the finder pointed at.
  const std::int32_t top = ClimbToLocalMaximum(trace1_.data(), count, bin);
  // A top outside the finder's band means the reading lies on the flank of a louder sound below
  // 55 Hz (hum, rumble) or above 200 Hz: there is no peak in the band to refine.
  if (!InPeakBand(BinFrequencyHz(top, dblBins, rate_))) return out;
  // The quadratic on the dB levels lands within 0.17 bin of a lone tone; the search around it
  // finds the top of the spectrum between the bins.
  const double coarse = ParabolicPeakBin(trace1_.data(), count, top);
  out.estimate_hz =
      SpectrumMaximumBin(samples_.data(), bins_, coarse, kSearchHalfWidthBins) * rate_ / dblBins;
  return out;
}

int ReadingHz(const BlockReading& reading) { return static_cast<int>(Val(reading.readout)); }

std::string BlockAdvice(const BlockReading& reading, double target_hz) {
  // The estimate is finer than whole hertz, so it is judged against the target as it is; the
  // whole-hertz reading against a whole-hertz target, as the window's target box holds one.
  if (reading.has_estimate()) return EstimateAdvice(reading.estimate_hz, target_hz);
  return Advice(ReadingHz(reading), static_cast<int>(std::lround(target_hz)));
}

}  // namespace quorvel

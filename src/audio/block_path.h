// The road of one recorded block, from 16-bit samples to the whole-hertz readout: scaling and the
// overload colour, the FFT, the levels merged into trace 1, the scaling pass with its peak finder.
// The window runs the two halves around its device reopen (GetAudio, then DrawSpectrum with its
// ScaleTraces); BlockPath runs them back to back for a recording. Either way each rule lives here
// or in the function named, once, so a file and the window read the same block alike.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "dsp/fft.h"
#include "dsp/level_spectrum.h"
#include "plot/spectrum_plot.h"
#include "presets/start_settings.h"
#include "support/conversions.h"

namespace quorvel {

inline constexpr std::int32_t kTraceGreen = 0x10FF10;  // a block within +/-0.5 of full scale
inline constexpr std::int32_t kTraceRed = 0x0000FF;    // a block with a sample beyond it

// A raw 16-bit sample as the transform sees it: raw / 32768, -1.0 .. 32767/32768.
constexpr double ScaleSample(std::int16_t raw) { return raw / 32768.0; }

// A sample strictly beyond half of full scale overloads its block (raw 16384 does not, 16385 does).
constexpr bool IsOverload(double sample) { return sample < -0.5 || sample > 0.5; }

// Block acquisition: for i = 0 .. round(dblBins) - 1, read_sample(i, value) gives sample i scaled
// to -1..1, which goes to dblRe[i] with 0 in dblIm[i]; `dblSample` is left holding the last one.
// Then FFT(round(dblBins) as 16 bits) in place. Returns the trace colour: kTraceRed when any
// sample overloads, else kTraceGreen. Indices from N upwards are left as they are.
// `read_sample` is callable as read_sample(std::int32_t index, double& value).
template <class ReadSample>
std::int32_t AcquireBlock(double dblBins, ReadSample&& read_sample, double* dblRe, double* dblIm,
                          double& dblSample) {
  std::int32_t color = kTraceGreen;
  const std::int32_t last = RoundToInt32(dblBins - 1).value_or(-1);
  for (std::int32_t i = 0; i <= last; ++i) {
    read_sample(i, dblSample);
    dblRe[i] = dblSample;
    dblIm[i] = 0;
    if (IsOverload(dblSample)) color = kTraceRed;
  }
  FFT(RoundToInt16(dblBins).value_or(0), dblRe, dblIm);
  return color;
}

// The level half: bins 0..N/2 of the transform become dB levels merged into trace1 by the trace
// mode (flags as the three option buttons, `avg_factor` 1..100). Returns the bin count N/2 the
// scaling pass that follows is given.
std::int32_t MergeBlockLevels(double dblBins, const double* dblRe, const double* dblIm,
                              double* dblTrace1, bool normal, bool maxhold, bool average,
                              double avg_factor);

// Capture buffer size in bytes for an FFT length `dblBins` (64..16384): two bytes a 16-bit sample,
// 2 * N rounded halves to even; 0 when it does not fit a 32-bit integer.
// 8192 -> 16384, 64 -> 128.
std::int32_t CaptureBufferBytes(double dblBins);

// The update-time bar (value 0..40 in steps of 50 ms): the tick's interval in ms is value * 50 + 1,
// so 0 is the fastest 1 ms poll. 0 -> 1, 1 -> 51, 40 -> 2001.
constexpr int TickIntervalMs(int update_time) { return update_time * 50 + 1; }
// Its caption names the added wait, interval - 1: 0 -> "T=  0 ms", 40 -> "T=  2000 ms".
std::string UpdateTimeCaption(int update_time);

// What one block gave.
struct BlockReading {
  std::string readout;       // the whole-hertz text the window shows under the plot, e.g. "110"
  std::int32_t trace_color;  // kTraceGreen or kTraceRed
  std::int32_t peak_bin;     // bin of the kept peak position, 0..N/2
  double peak_level_db;      // trace-1 level of that bin, dB re a bin magnitude of 1
  bool own_peak;             // this block has a bin above the plot's bottom line in 55..200 Hz;
                             // without one the readout is the one kept from an earlier block
  double estimate_hz;        // finer estimate of the peak's frequency, Hz (dsp/peak_estimate);
                             // 0 without an own peak, and 0 when the top of the peak the finder
                             // chose lies outside 55..200 Hz (the reading then sits on the flank
                             // of a louder sound outside the band)
  bool has_estimate() const { return estimate_hz > 0; }
};

// The whole-hertz reading of a block, the readout's value ("124" -> 124).
int ReadingHz(const BlockReading& reading);

// What to do about the belt after `reading`, against `target_hz` (finite, within +/-1e9): on the
// finer estimate when the block has one (EstimateAdvice), else on the whole-hertz reading against
// the target rounded to whole hertz (Advice). quorvel-measure and the web page both say this.
std::string BlockAdvice(const BlockReading& reading, double target_hz);

// The block path outside the window, read with the window's display at start-up (kStartRefLevel,
// kStartDbPerDiv; trace 2 hidden, no difference, the "Normal" trace mode): its own arrays, sized
// as the window's, and its own kept peak position, which carries from block to block exactly as
// the window's does (a block with no bin
// above the bottom line keeps the previous block's peak; before the first one it reads 50).
class BlockPath {
 public:
  // `rate`: samples per second (> 0); `bins`: FFT length, a power of two 64..16384.
  BlockPath(std::int32_t rate, std::int32_t bins);

  // Runs one block of exactly `bins` samples through the path.
  BlockReading Process(std::span<const std::int16_t> samples);

  std::int32_t rate() const { return rate_; }
  std::int32_t bins() const { return bins_; }
  // The last block's transform (bins 0..N-1) and trace-1 levels (dB, bins 0..N/2).
  std::span<const double> re() const { return {re_.data(), static_cast<std::size_t>(bins_)}; }
  std::span<const double> im() const { return {im_.data(), static_cast<std::size_t>(bins_)}; }
  std::span<const double> samples() const { return samples_; }
  std::span<const double> trace1() const {
    return {trace1_.data(), static_cast<std::size_t>(bins_ / 2 + 1)};
  }
  // The last block's plot points as ScaleTraces left them (kTraceArraySize each; trace 1's end
  // marker after its last point) and the kept peak position, for PlotTraces.
  const double* x1() const { return x1_.data(); }
  const double* y1() const { return y1_.data(); }
  const double* x2() const { return x2_.data(); }
  const double* y2() const { return y2_.data(); }
  const std::string& label10() const { return label10_; }

 private:
  std::int32_t rate_;
  std::int32_t bins_;
  std::vector<double> re_, im_;                  // 16385 each, as the window's dblRe, dblIm
  std::vector<double> trace1_, trace2_;          // kTraceArraySize each
  std::vector<double> x1_, y1_, x2_, y2_;        // kTraceArraySize each
  std::string label10_ = kLabel10StartText;      // the kept peak position
  std::vector<double> samples_;                  // the last block, scaled, before its transform
};

}  // namespace quorvel

// Plucks found in a stream of sound and each measured once: where the short-term level jumps
// above its recent floor a pluck starts, and a window of N samples from a short settle time after
// that onset goes through the window's own block path (transform, levels, peak finder and
// whole-hertz floor, finer estimate). Per pluck: onset time, reading, estimate, level, overload,
// whether the peak stands clear of the band's noise, and a peak near f/2 or f/3 if there is one.
// Plain C++, no Qt: quorvel-measure feeds it a converted recording, the web page its microphone.
//
// The stream is 16-bit samples at the reading rate, in pieces of any length; everything counts
// in samples from the stream's start, so the plucks, and every bit of them, are the same however
// the stream is cut into pieces.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "audio/block_path.h"
#include "audio/block_stream.h"

namespace quorvel {

// ---- onset: where a pluck starts ------------------------------------------------------------
// The short-term level is the mean square of consecutive 30 ms frames of the stream after a
// high-pass, in dB re full scale (a full-scale sine reads -3 dBFS). Every duration below is a whole
// number of frames, so the rules hold alike at every rate.
//
// The high-pass (second order, Butterworth) sits at 50 Hz, the lower end of the plotted band: no
// belt rings below it, and rumble there (traffic, handling noise) swells and fades too slowly to be
// measured in 30 ms; left in, it made such noise start plucks of its own.
inline constexpr double kOnsetHighPassHz = 50.0;
// 30 ms holds 1.6 periods of the lowest frequency the peak finder looks at (55 Hz), so a steady
// hum reads steady from frame to frame, and is short beside a pluck's ring-down (a few hundred ms).
inline constexpr double kOnsetFrameSeconds = 0.03;
// The recent floor is the lower of the levels of the two frames before the frame just before the
// one tested (that one is left out: a strike late in a frame rises over two frames), never
// reaching back to the latest onset's frame or before it. So during a ring-down the floor follows
// the sound down and the ring-down never rises above it, while a new strike stands out against
// what is left of the old one. Two frames, not more: the lowest of many noisy frames lies further
// below the noise's true level.
inline constexpr int kOnsetFloorFrames = 2;
// How far a frame must rise above that floor: 6 dB, the amplitude doubled. Steady noise stays well
// inside it, and a second strike of the same force 0.3 s into a ring-down with a 0.25 s time
// constant still rises 10 dB above what is left of the first.
inline constexpr double kOnsetRiseDb = 6.0;
// The frame after must stand as high above the same floor: a strike rings on, a flicker of noise
// does not. The onset is therefore known one frame after its own.
inline constexpr int kOnsetConfirmFrames = 1;
// No onset below -60 dBFS: a rise out of digital silence, or within a microphone's own hiss, is
// no strike on a belt.
inline constexpr double kOnsetMinLevelDbfs = -60.0;
// After an onset no other one for 5 frames (0.15 s): a strike's attack spans two frames, and no
// hand strikes a belt twice within 0.15 s.
inline constexpr int kOnsetHoldOffFrames = 5;

// ---- the window a pluck is measured on -------------------------------------------------------
// The window starts 2 frames (60 ms) after the onset frame's start: past the onset's frame and
// the finger's click, as soon as the onset is known; a ring-down with a 0.25 s time constant has
// lost a fifth of its amplitude by then.
inline constexpr int kSettleFrames = 2;
// A pluck cut short by the next one ends at the start of the frame before the next onset's frame
// (the new strike may have begun in it); the hold-off leaves it at least this much. A window at
// the end of the stream with less is not measured.
inline constexpr int kMinMeasuredFrames = 2;
static_assert(kSettleFrames >= 1 + kOnsetConfirmFrames,
              "the window starts once the onset is known, so no sample has to be kept back");
static_assert(kOnsetHoldOffFrames - 1 - kSettleFrames >= kMinMeasuredFrames,
              "a pluck cut short by the next one always has its minimum to be measured on");

// ---- the pluck's quality ---------------------------------------------------------------------
// The peak stands clear of the band's noise when its level is at least 20 dB above the median
// level of the bins in 55..200 Hz (the band's floor: a pluck fills a handful of bins, the median
// lies in the rest). Noise levels are Rayleigh distributed; no noise bin comes within sight of
// 20 dB (ten times the amplitude) above their median, so such a peak is the pluck's.
inline constexpr double kClearOfNoiseDb = 20.0;

// ---- the harmonic hint: the belt may ring at f/2 or f/3 ------------------------------------
// A phone's microphone loses the low end (below about 60-80 Hz), so a belt ringing at 70 Hz can
// show its 2nd harmonic strongest. A peak near f/2 or f/3 hints at that:
//   - within 3 % of f/2 or f/3 (room for overtones a stiff belt sharpens a little, and for the
//     estimate's own error), but at least 2 bins either side, so a short block's coarse bins
//     still find it;
inline constexpr double kHintFrequencyTolerance = 0.03;
inline constexpr int kHintMinHalfWidthBins = 2;
//   - within 14 dB of the main peak: a roll-off of 12 dB an octave takes about that much from a
//     fundamental an octave below the microphone's corner; a peak weaker still is more likely
//     noise or hum;
inline constexpr double kHintWithinDb = 14.0;
//   - a peak of its own (higher than both neighbouring bins) at least 12 dB above the band's
//     floor: a noise bin lies 12 dB above the median of Rayleigh-distributed levels about once
//     in 60000 (the main peak's own skirts raise the median, which only makes the test
//     stricter);
inline constexpr double kHintAboveFloorDb = 12.0;
//   - at 20 Hz or above, searched below 55 Hz too: below 20 Hz no belt rings and microphones
//     hear nothing.
inline constexpr double kLowestHintHz = 20.0;

// How a pluck's window ended.
enum class PluckEnd {
  kFullWindow,  // N samples of its own
  kNextPluck,   // cut short by the next pluck: measured on what it has
  kStreamEnd,   // cut short by the end of the stream (Finish): measured on what it has
};

// One measured pluck.
struct PluckReading {
  std::int64_t onset_sample;  // first sample of the frame whose level jumped, from the stream's
                              // start; the strike lies within about a frame (30 ms) of it
  double time_s;              // onset_sample / rate, seconds
  std::int32_t measured_samples;  // samples of its own in the window: N, or fewer when cut short
                                  // (the rest of the window reads as silence)
  PluckEnd end;
  BlockReading reading;   // the window through the block path (always with a peak of its own)
  double noise_floor_db;  // median level of the window's bins in 55..200 Hz, dB as trace 1
  bool clear;             // the peak stands kClearOfNoiseDb or more above noise_floor_db
  std::optional<double> lower_peak_hz;  // a peak near f/2 or f/3 that passes the hint's tests,
                                        // Hz (the lower of the two when both do)

  int reading_hz() const { return ReadingHz(reading); }
  bool overload() const { return reading.trace_color == kTraceRed; }
  bool cut_short() const { return end != PluckEnd::kFullWindow; }
};

class PluckMeter {
 public:
  // `rate`: samples per second (> 0); `bins`: FFT length, a power of two 64..16384.
  PluckMeter(std::int32_t rate, std::int32_t bins);

  // Appends `samples` (16-bit, or floats in -1..1 quantised by QuantiseSample) and calls
  // on_pluck(const PluckReading&) for every pluck measured meanwhile, in order of onset. A pluck is
  // measured once its window is full, or when the next onset cuts it short; at most one at a time.
  template <class Sample, class OnPluck>
  void Push(std::span<const Sample> samples, OnPluck&& on_pluck) {
    for (const Sample s : samples) {
      if (Step(Raw(s))) on_pluck(last_);
    }
  }

  // The end of the stream: measures a pluck still waiting for its window on what it has (when
  // that is at least kMinMeasuredFrames) and calls on_pluck with it. Further samples start no new
  // window until the next onset.
  template <class OnPluck>
  void Finish(OnPluck&& on_pluck) {
    if (FinishPending()) on_pluck(last_);
  }

  // Onsets whose window had no peak of its own in 55..200 Hz (a clap, a knock), or was too short:
  // found, but not reported as plucks.
  std::int64_t ignored_onsets() const { return ignored_; }
  std::int32_t rate() const { return rate_; }
  std::int32_t bins() const { return path_.bins(); }

 private:
  static std::int16_t Raw(std::int16_t s) { return s; }
  static std::int16_t Raw(float s) { return QuantiseSample(s); }

  // One sample; true when a pluck was measured at it (then in last_).
  bool Step(std::int16_t raw);
  // The frame just completed: its level, the onset test and what follows from it.
  bool EndFrame();
  // The level of frame `k` (one of the latest in the ring).
  double& Level(std::int64_t k) {
    return levels_[static_cast<std::size_t>(k % static_cast<std::int64_t>(levels_.size()))];
  }
  bool FinishPending();
  // Measures the pending window's first `count` samples; false when it is ignored.
  bool MeasurePending(std::size_t count, PluckEnd end);

  std::int32_t rate_;
  std::int32_t frame_samples_;     // samples per level frame
  double b0_, b1_, b2_, a1_, a2_;  // the high-pass, a0 = 1
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;  // its last inputs and outputs

  std::int64_t sample_ = 0;        // samples seen
  double frame_sum_ = 0;           // sum of squares of the current frame's high-passed samples
  std::int32_t frame_fill_ = 0;    // samples in the current frame
  std::int64_t frame_ = 0;         // frames completed
  std::vector<double> levels_;     // the latest frame levels, dBFS, a ring
  std::int64_t last_onset_frame_ = -1;

  bool pending_ = false;            // an onset whose pluck is not yet measured
  std::int64_t pending_onset_ = 0;  // its onset sample
  std::int64_t window_start_ = 0;   // its window's first sample
  std::int64_t full_at_ = 0;        // sample count at which its whole window is safe from a cut
  std::vector<std::int16_t> window_;  // its window's samples so far

  BlockPath path_;
  std::vector<double> band_levels_;  // scratch for the band's median
  PluckReading last_{};
  std::int64_t ignored_ = 0;
};

}  // namespace quorvel

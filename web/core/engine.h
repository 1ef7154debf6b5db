// The web page's engine: the window's block path and plot behind a few calls that the
// WebAssembly module exports to JavaScript (engine_api.cpp, engine.js). Plain C++; the same class
// runs natively in the tests, so the page and the desktop can be compared bit for bit.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "audio/block_stream.h"
#include "plot/canvas.h"

namespace quorvel::web {

// One finished block.
struct BlockResult {
  std::int64_t index;         // 0 for the first block after Configure
  std::int64_t start_sample;  // its first sample, counted from Configure (dropped ones included)
  double reading_hz;          // the readout's value (the readout is reading.readout)
  BlockReading reading;
};

// A Canvas that keeps its calls as six floats each, for JavaScript to replay on an HTML canvas:
// kind (kBackColor, kScale, kClear, kLine), four arguments (SetScale's left, top, width, height;
// Line's x1, y1, x2, y2; otherwise 0) and a colour (&H00BBGGRR, low 24 bits; exact in a float).
class CallListCanvas final : public Canvas {
 public:
  enum Kind { kBackColor = 0, kScale = 1, kClear = 2, kLine = 3 };
  static constexpr int kFloatsPerCall = 6;

  void SetBackColor(std::int32_t bgr) override { Add(kBackColor, 0, 0, 0, 0, bgr); }
  void SetScale(float left, float top, float width, float height) override {
    Add(kScale, left, top, width, height, 0);
  }
  void Clear() override { Add(kClear, 0, 0, 0, 0, 0); }
  void Line(float x1, float y1, float x2, float y2, std::int32_t bgr) override {
    Add(kLine, x1, y1, x2, y2, bgr);
  }

  void Reset() { calls_.clear(); }
  std::size_t count() const { return calls_.size() / kFloatsPerCall; }
  const float* data() const { return calls_.data(); }

 private:
  void Add(Kind kind, float a, float b, float c, float d, std::int32_t bgr) {
    calls_.insert(calls_.end(), {static_cast<float>(kind), a, b, c, d,
                                 static_cast<float>(bgr & 0xFFFFFF)});
  }
  std::vector<float> calls_;
};

class Engine {
 public:
  // At the start settings (presets/start_settings.h), with the start model's target.
  Engine();

  // A rate and an FFT length from the lists the window offers; anything else returns false and
  // changes nothing. Starts a fresh block and a fresh kept peak, as a new recording does.
  bool Configure(std::int32_t rate, std::int32_t bins);
  // The target box's text, as the window reads it: its number (Val) is the target for the red
  // line and the advice, whatever it is. Returns whether that target lies in the plotted band,
  // that is whether the window redraws its plot for the change now.
  bool SetTargetText(std::string_view text);
  double target_hz() const { return target_hz_; }
  // Drops the unfinished block (Stop); the kept peak and the last block's plot stay.
  void Reset();

  // Quantises `samples` (-1..1) to 16 bits and appends them to the current block. results() then
  // holds every block they finished, oldest first (usually none or one).
  void Push(std::span<const float> samples);
  const std::vector<BlockResult>& results() const { return results_; }

  // The current frame as the window draws it at its start settings: before any block the grid
  // with the target line, after one its trace in its colour and the yellow peak marker too.
  void Draw(Canvas& canvas) const;

  // What to do about the belt after the latest block, against the current target (BlockAdvice);
  // "" before a block and while the target lies outside the plotted band, where a reading (always
  // within 55..200 Hz) would only ever be told to go one way.
  std::string Advice() const;
  // The tension in newtons the latest block means for a span (millimetres, grams per metre): from
  // its estimate when it has one, else from its whole-hertz reading. NaN before a block or when a
  // figure lies outside the accepted range. `from_estimate` says which it was.
  double LatestTensionN(double span_mm, double mass_g_per_m, bool& from_estimate) const;

  std::int32_t rate() const { return stream_.path().rate(); }
  std::int32_t bins() const { return stream_.path().bins(); }

 private:
  BlockStream stream_;
  double target_hz_;
  std::int64_t dropped_ = 0;  // samples Reset dropped since Configure
  std::optional<BlockReading> last_;  // the last block's reading; none before one
  std::vector<BlockResult> results_;
};

// Tension in newtons of a belt span (millimetres, grams per metre) ringing at `frequency_hz`, and
// the frequency in hertz it rings at under `tension_n` (presets/belt_tension); NaN when a figure
// lies outside the range quorvel-measure also accepts, or the frequency is negative.
double SpanTensionN(double span_mm, double mass_g_per_m, double frequency_hz);
double SpanFrequencyHz(double span_mm, double mass_g_per_m, double tension_n);
// The target text for a tension: SpanFrequencyHz in whole hertz, as the target box holds it and
// as quorvel-measure judges a reading against it ("112" for 112.37 Hz); "" when SpanFrequencyHz
// is NaN.
std::string TensionTargetText(double span_mm, double mass_g_per_m, double tension_n);

}  // namespace quorvel::web

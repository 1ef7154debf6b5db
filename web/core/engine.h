// The web page's engine: the window's block path and plot behind a few calls that the
// WebAssembly module exports to JavaScript (engine_api.cpp, engine.js). Plain C++; the same class
// runs natively in the tests, so the page and the desktop can be compared bit for bit.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "audio/block_stream.h"
#include "audio/resampler.h"
#include "pluck/pluck_meter.h"
#include "pluck/pluck_series.h"
#include "plot/canvas.h"
#include "presets/belt_advice.h"
#include "web/core/protocol.h"

namespace quorvel::web {

// One finished block.
struct BlockResult {
  std::int64_t index;         // 0 for the first block after Configure
  // Its first sample at the reading rate, counted from Configure: every sample the resampler gave
  // since, those of dropped partial blocks included.
  std::int64_t start_sample;
  double reading_hz;          // the readout's value (the readout is reading.readout)
  BlockReading reading;
};

// A Canvas that keeps its calls as six floats each, for JavaScript to replay on an HTML canvas:
// kind (kBackColor, kScale, kClear, kLine: the protocol's call kinds), four arguments (SetScale's left, top, width, height;
// Line's x1, y1, x2, y2; otherwise 0) and a colour (&H00BBGGRR, low 24 bits; exact in a float).
class CallListCanvas final : public Canvas {
 public:
  enum Kind {
    kBackColor = protocol::kCall_backColor,
    kScale = protocol::kCall_scale,
    kClear = protocol::kCall_clear,
    kLine = protocol::kCall_line,
  };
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

// One pluck the engine measured.
struct PluckResult {
  std::int64_t number;            // 1 for the first pluck of the series (NewSeries, Configure)
  PluckReading pluck;             // its onset counted from where the input was last fresh
  std::optional<double> hint_hz;  // HarmonicHintHz against the target when it was measured
};

// What the plucks of the series say together, judged against the current target and tolerance.
struct SeriesResult {
  SeriesSummary summary;
  std::vector<double> estimates_hz;  // the estimates of the plucks it takes, oldest first
  std::optional<BandVerdict> band;   // the mean against target +/- tolerance; none without a
                                     // pluck, or while the target lies outside the plotted band
  std::string advice;                // BandAdvice on the mean; "" without a band verdict
  SeriesHint hint;
  std::string hint_text;             // SeriesHintText; "" without a hint
};

class Engine {
 public:
  // At the start settings (presets/start_settings.h), with the start model's target.
  Engine();

  // A rate and an FFT length from the lists the window offers; anything else returns false and
  // changes nothing. Starts a fresh block and a fresh kept peak, as a new recording does. The
  // input rate stays.
  bool Configure(std::int32_t rate, std::int32_t bins);
  // The rate of the samples Push is given (the microphone's, whatever the browser runs it at):
  // they are resampled to the reading rate as quorvel-measure resamples a recording. Until it is
  // set, Push takes samples at the reading rate. 1000..768000 Hz; anything else returns false and
  // changes nothing. Drops the unfinished block as Reset does.
  bool SetInputRate(std::int32_t input_rate);
  std::int32_t input_rate() const { return resampler_->in_rate(); }
  // The target box's text, as the window reads it: its number (Val) is the target for the red
  // line and the advice, whatever it is. Returns whether that target lies in the plotted band,
  // that is whether the window redraws its plot for the change now.
  bool SetTargetText(std::string_view text);
  double target_hz() const { return target_hz_; }
  // Drops the unfinished block and what the resampler holds (Stop, or a gap in the sound: a block
  // holds contiguous sound only); the kept peak and the last block's plot stay. A pluck still
  // waiting for its window is measured on what it has (as at a recording's end), and plucks()
  // then holds it; the next sound starts a fresh pluck detector, so no pluck spans a Stop or a
  // gap. The series stays.
  void Reset();

  // Resamples `samples` (-1..1, at the input rate, contiguous with the last ones since a Reset) to
  // the reading rate, quantises them to 16 bits and appends them to the current block. results()
  // then holds every block they finished, oldest first (usually none or one). How the sound is cut
  // into calls does not change a bit of it.
  void Push(std::span<const float> samples);
  const std::vector<BlockResult>& results() const { return results_; }
  // The plucks the last Push or Reset measured, oldest first (usually none or one). They join the
  // series when they count in it (CountsInSeries).
  const std::vector<PluckResult>& plucks() const { return plucks_; }

  // Forgets the series' plucks (Start: the tensioner may have been turned meanwhile); the next
  // pluck is number 1. Configure does the same.
  void NewSeries();
  // How many plucks the series takes (PlucksAccepted: whole, 1..10) and the band's half width in
  // hertz (kToleranceFigure's range); anything else returns false and changes nothing. The series
  // is judged anew with them, its plucks kept.
  bool SetSeriesPlucks(double plucks);
  bool SetTolerance(double tolerance_hz);
  int series_plucks() const { return series_plucks_; }
  double tolerance_hz() const { return tolerance_hz_; }
  // The latest series_plucks() plucks that count, against the current target and tolerance.
  SeriesResult Series() const;
  // The tension in newtons the series' mean means for a span (millimetres, grams per metre); NaN
  // without a pluck in the series or with a figure outside its range.
  double SeriesTensionN(double span_mm, double mass_g_per_m) const;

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
  void MakeResampler();
  // Collects a measured pluck into plucks_ and, when it counts, the series.
  void TakePluck(const PluckReading& pluck);

  BlockStream stream_;
  std::int32_t input_rate_ = 0;           // SetInputRate's; 0: the reading rate
  std::unique_ptr<Resampler> resampler_;  // input rate -> reading rate
  std::vector<float> resampled_;          // the last Push's samples at the reading rate
  double target_hz_;
  std::int64_t dropped_ = 0;  // reading-rate samples Reset dropped since Configure
  std::optional<BlockReading> last_;  // the last block's reading; none before one
  std::vector<BlockResult> results_;

  PluckMeter meter_;                       // fresh after every Reset, at the reading rate
  bool meter_fresh_ = true;                // no sample pushed into meter_ yet
  std::vector<PluckResult> plucks_;        // measured by the last Push or Reset
  std::int64_t plucks_seen_ = 0;           // plucks of the series so far
  std::vector<PluckReading> counted_;      // the latest kMaxSeriesPlucks plucks that count:
                                           // all any series can take
  int series_plucks_ = kDefaultSeriesPlucks;
  double tolerance_hz_ = kDefaultToleranceHz;
};

}  // namespace quorvel::web

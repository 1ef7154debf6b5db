// The engine's C interface for JavaScript (engine.js calls these through cwrap). One engine per
// module instance. Numbers cross as int and double; a result is read back as one double per
// field of the protocol (protocol.h), its readout as a C string; names cross as C strings.
#include <emscripten/emscripten.h>

#include <array>
#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

#include "pluck/pluck_series.h"
#include "presets/belt_advice.h"
#include "presets/belt_presets.h"
#include "presets/belt_tension.h"
#include "presets/start_settings.h"
#include "support/conversions.h"
#include "web/core/engine.h"
#include "web/core/protocol.h"

namespace {

using quorvel::web::Engine;
namespace protocol = quorvel::web::protocol;

Engine& TheEngine() {
  static Engine engine;
  return engine;
}

std::vector<float> g_input;                   // samples handed in by JavaScript
std::vector<double> g_results;                // kResultFieldCount per result of the last push
std::vector<double> g_plucks;                 // kPluckFieldCount per pluck of the last push/reset
std::vector<double> g_series;                 // the series' fields, then its estimates
std::string g_word, g_band, g_advice, g_hint;  // the last qv_series' texts
quorvel::web::CallListCanvas g_canvas;        // the last frame's calls
std::string g_text;                           // the last text handed out
bool g_from_estimate = false;                 // the last qv_latest_tension's source

// A list's length, and values[i] or `none` for an index outside it.
template <class T, std::size_t N>
int Count(const T (&)[N]) {
  return static_cast<int>(N);
}
template <class T, std::size_t N>
T Item(const T (&values)[N], int i, std::type_identity_t<T> none) {
  return i >= 0 && static_cast<std::size_t>(i) < N ? values[i] : none;
}

// One result's fields, in the protocol's order.
std::array<double, protocol::kResultFieldCount> Fields(const quorvel::web::BlockResult& r) {
  std::array<double, protocol::kResultFieldCount> f{};
  f[protocol::kResult_index] = static_cast<double>(r.index);
  f[protocol::kResult_startSample] = static_cast<double>(r.start_sample);
  f[protocol::kResult_readingHz] = r.reading_hz;
  f[protocol::kResult_estimateHz] = r.reading.estimate_hz;
  f[protocol::kResult_levelDb] = r.reading.peak_level_db;
  f[protocol::kResult_ownPeak] = r.reading.own_peak ? 1.0 : 0.0;
  f[protocol::kResult_traceColor] = static_cast<double>(r.reading.trace_color);
  f[protocol::kResult_overload] = r.reading.trace_color == quorvel::kTraceRed ? 1.0 : 0.0;
  return f;
}

// One pluck's fields, in the protocol's order.
std::array<double, protocol::kPluckFieldCount> Fields(const quorvel::web::PluckResult& r) {
  const quorvel::PluckReading& p = r.pluck;
  std::array<double, protocol::kPluckFieldCount> f{};
  f[protocol::kPluck_number] = static_cast<double>(r.number);
  f[protocol::kPluck_timeS] = p.time_s;
  f[protocol::kPluck_readingHz] = p.reading_hz();
  f[protocol::kPluck_estimateHz] = p.reading.has_estimate() ? p.reading.estimate_hz : 0.0;
  f[protocol::kPluck_levelDb] = p.reading.peak_level_db;
  f[protocol::kPluck_overload] = p.overload() ? 1.0 : 0.0;
  f[protocol::kPluck_clear] = p.clear ? 1.0 : 0.0;
  f[protocol::kPluck_cutShort] = p.cut_short() ? 1.0 : 0.0;
  f[protocol::kPluck_inSeries] = quorvel::CountsInSeries(p) ? 1.0 : 0.0;
  f[protocol::kPluck_hintHz] = r.hint_hz.value_or(0.0);
  return f;
}

// The series' fields, in the protocol's order.
std::array<double, protocol::kSeriesFieldCount> Fields(const quorvel::web::SeriesResult& r) {
  std::array<double, protocol::kSeriesFieldCount> f{};
  f[protocol::kSeries_count] = r.summary.count;
  f[protocol::kSeries_wanted] = r.summary.wanted;
  f[protocol::kSeries_meanHz] = r.summary.mean_hz;
  f[protocol::kSeries_spreadHz] = r.summary.spread_hz;
  f[protocol::kSeries_steady] = r.summary.steady ? 1.0 : 0.0;
  f[protocol::kSeries_hintCount] = r.hint.count;
  f[protocol::kSeries_hintHz] = r.hint.mean_hz;
  return f;
}

// The plucks the engine measured last (by a push or a reset), as fields.
int CollectPlucks() {
  g_plucks.clear();
  for (const quorvel::web::PluckResult& r : TheEngine().plucks()) {
    const auto fields = Fields(r);
    g_plucks.insert(g_plucks.end(), fields.begin(), fields.end());
  }
  return static_cast<int>(TheEngine().plucks().size());
}

const quorvel::BeltFigure* Figure(int i) { return Item(protocol::kFigures, i, nullptr); }
const protocol::Layout* Layout(int l) {
  return l >= 0 && l < Count(protocol::kLayouts) ? &protocol::kLayouts[l] : nullptr;
}
quorvel::TensionUnit Unit(int u) {
  return Item(quorvel::kTensionUnits, u, quorvel::TensionUnit::kNewton);
}

}  // namespace

extern "C" {

// The protocol's names (protocol.h): the layouts (result, pluck, series) with their fields and
// which are flags, call kinds, figures.
EMSCRIPTEN_KEEPALIVE int qv_layouts() { return Count(protocol::kLayouts); }
EMSCRIPTEN_KEEPALIVE const char* qv_layout(int l) { return Layout(l) ? Layout(l)->name : ""; }
EMSCRIPTEN_KEEPALIVE int qv_layout_fields(int l) {
  return Layout(l) ? static_cast<int>(Layout(l)->count) : 0;
}
EMSCRIPTEN_KEEPALIVE const char* qv_layout_field(int l, int i) {
  const protocol::Layout* layout = Layout(l);
  return layout && i >= 0 && static_cast<std::size_t>(i) < layout->count ? layout->fields[i] : "";
}
EMSCRIPTEN_KEEPALIVE int qv_layout_flag(int l, int i) {
  const protocol::Layout* layout = Layout(l);
  const bool known = layout && i >= 0 && static_cast<std::size_t>(i) < layout->count;
  return known && layout->flags[i] ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE int qv_call_kinds() { return Count(protocol::kCallKindNames); }
EMSCRIPTEN_KEEPALIVE const char* qv_call_kind(int i) { return Item(protocol::kCallKindNames, i, ""); }
EMSCRIPTEN_KEEPALIVE int qv_call_floats() { return quorvel::web::CallListCanvas::kFloatsPerCall; }
EMSCRIPTEN_KEEPALIVE int qv_figures() { return Count(protocol::kFigureNames); }
EMSCRIPTEN_KEEPALIVE const char* qv_figure(int i) { return Item(protocol::kFigureNames, i, ""); }
EMSCRIPTEN_KEEPALIVE double qv_figure_min(int i) { return Figure(i) ? Figure(i)->min : 0; }
EMSCRIPTEN_KEEPALIVE double qv_figure_max(int i) { return Figure(i) ? Figure(i)->max : 0; }
// "a span in millimetres from 1 to 10000": what to give, in quorvel-measure's words.
EMSCRIPTEN_KEEPALIVE const char* qv_figure_range(int i) {
  g_text = Figure(i) ? quorvel::FigureRangeText(*Figure(i)) : "";
  return g_text.c_str();
}

// The tension units (presets/belt_tension), in their list order: symbol, and a tension in one.
EMSCRIPTEN_KEEPALIVE int qv_units() { return Count(quorvel::kTensionUnits); }
EMSCRIPTEN_KEEPALIVE const char* qv_unit(int u) { return quorvel::TensionUnitSymbol(Unit(u)); }
EMSCRIPTEN_KEEPALIVE double qv_in_unit(double tension_n, int u) {
  return quorvel::TensionInUnit(tension_n, Unit(u));
}

// Start settings: the lists (by index), the start values.
EMSCRIPTEN_KEEPALIVE int qv_rate_count() { return Count(quorvel::kSampleRates); }
EMSCRIPTEN_KEEPALIVE int qv_rate(int i) { return Item(quorvel::kSampleRates, i, 0); }
EMSCRIPTEN_KEEPALIVE int qv_length_count() { return Count(quorvel::kFftLengths); }
EMSCRIPTEN_KEEPALIVE int qv_length(int i) { return Item(quorvel::kFftLengths, i, 0); }
EMSCRIPTEN_KEEPALIVE int qv_start_rate() { return quorvel::kStartSampleRate; }
EMSCRIPTEN_KEEPALIVE int qv_start_bins() { return quorvel::kStartFftLength; }
EMSCRIPTEN_KEEPALIVE int qv_start_model() { return quorvel::kStartModel; }
EMSCRIPTEN_KEEPALIVE int qv_start_position_h() { return quorvel::kStartPosH; }
EMSCRIPTEN_KEEPALIVE int qv_start_plucks() { return quorvel::kDefaultSeriesPlucks; }
EMSCRIPTEN_KEEPALIVE double qv_start_tolerance() { return quorvel::kDefaultToleranceHz; }

// The preset table, in the window's list order.
EMSCRIPTEN_KEEPALIVE int qv_model_count() { return static_cast<int>(quorvel::kBeltPresets.size()); }
EMSCRIPTEN_KEEPALIVE const char* qv_model_name(int i) {
  if (i < 0 || static_cast<std::size_t>(i) >= quorvel::kBeltPresets.size()) return "";
  return quorvel::kBeltPresets[static_cast<std::size_t>(i)].model;
}
EMSCRIPTEN_KEEPALIVE int qv_model_target(int i, int position_h) {
  return quorvel::PresetTarget(i, position_h != 0 ? 1 : 0).value_or(0);
}

EMSCRIPTEN_KEEPALIVE int qv_configure(int rate, int bins) {
  return TheEngine().Configure(rate, bins) ? 1 : 0;
}
// The target box: its text's number becomes the target; 1 when it lies in the plotted band.
EMSCRIPTEN_KEEPALIVE int qv_set_target_text(const char* text) {
  return TheEngine().SetTargetText(text) ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE double qv_target_hz() { return TheEngine().target_hz(); }
EMSCRIPTEN_KEEPALIVE int qv_text_in_band(const char* text) {
  return quorvel::TargetInBand(quorvel::Val(text)) ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE int qv_target_max_length() { return quorvel::kTargetTextMaxLength; }
EMSCRIPTEN_KEEPALIVE double qv_target_band(int high) {
  return high != 0 ? quorvel::kTargetBandHighHz : quorvel::kTargetBandLowHz;
}
// Stop or a gap: returns the plucks it measured (a pluck waiting for its window), at qv_plucks().
EMSCRIPTEN_KEEPALIVE int qv_reset() {
  TheEngine().Reset();
  return CollectPlucks();
}
// The microphone's rate: what qv_push's samples are resampled from. 0 for a rate it refuses.
EMSCRIPTEN_KEEPALIVE int qv_set_input_rate(int rate) {
  return TheEngine().SetInputRate(rate) ? 1 : 0;
}

// Room for `count` samples; JavaScript writes them there, then calls qv_push(count).
EMSCRIPTEN_KEEPALIVE float* qv_input(int count) {
  if (count > 0 && g_input.size() < static_cast<std::size_t>(count))
    g_input.resize(static_cast<std::size_t>(count));
  return g_input.data();
}

// Pushes the first `count` samples of the input; returns the number of blocks they finished,
// whose fields are then at qv_results() and readouts at qv_readout(i); the plucks they finished
// are at qv_plucks().
EMSCRIPTEN_KEEPALIVE int qv_push(int count) {
  if (count < 0 || static_cast<std::size_t>(count) > g_input.size()) count = 0;
  Engine& engine = TheEngine();
  engine.Push(std::span<const float>(g_input.data(), static_cast<std::size_t>(count)));
  g_results.clear();
  for (const quorvel::web::BlockResult& r : engine.results()) {
    const auto fields = Fields(r);
    g_results.insert(g_results.end(), fields.begin(), fields.end());
  }
  CollectPlucks();
  return static_cast<int>(engine.results().size());
}
EMSCRIPTEN_KEEPALIVE const double* qv_results() { return g_results.data(); }
// The plucks the last qv_push (or qv_reset) measured: qv_pluck_count() of them, their fields at
// qv_plucks() and readouts at qv_pluck_readout(i).
EMSCRIPTEN_KEEPALIVE int qv_pluck_count() {
  return static_cast<int>(g_plucks.size() / protocol::kPluckFieldCount);
}
EMSCRIPTEN_KEEPALIVE const double* qv_plucks() { return g_plucks.data(); }
EMSCRIPTEN_KEEPALIVE const char* qv_pluck_readout(int i) {
  return TheEngine().plucks().at(static_cast<std::size_t>(i)).pluck.reading.readout.c_str();
}

// The series: a new one (Start), how many plucks it takes and the band's tolerance (1 when
// taken), and its state, whose fields and estimates are then at qv_series_fields(); its word
// ("steady", "pluck again") at qv_series_word(), its band word, advice and hint text (each ""
// without one) at qv_series_band() and so on.
EMSCRIPTEN_KEEPALIVE void qv_new_series() { TheEngine().NewSeries(); }
EMSCRIPTEN_KEEPALIVE int qv_set_series_plucks(double plucks) {
  return TheEngine().SetSeriesPlucks(plucks) ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE int qv_set_tolerance(double tolerance_hz) {
  return TheEngine().SetTolerance(tolerance_hz) ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE int qv_series() {
  const quorvel::web::SeriesResult r = TheEngine().Series();
  const auto fields = Fields(r);
  g_series.assign(fields.begin(), fields.end());
  g_series.insert(g_series.end(), r.estimates_hz.begin(), r.estimates_hz.end());
  g_word = quorvel::SeriesWord(r.summary);
  g_band = r.band ? quorvel::BandWord(*r.band) : "";
  g_advice = r.advice;
  g_hint = r.hint_text;
  return static_cast<int>(r.estimates_hz.size());
}
EMSCRIPTEN_KEEPALIVE const double* qv_series_fields() { return g_series.data(); }
EMSCRIPTEN_KEEPALIVE const char* qv_series_word() { return g_word.c_str(); }
EMSCRIPTEN_KEEPALIVE const char* qv_series_band() { return g_band.c_str(); }
EMSCRIPTEN_KEEPALIVE const char* qv_series_advice() { return g_advice.c_str(); }
EMSCRIPTEN_KEEPALIVE const char* qv_series_hint() { return g_hint.c_str(); }
// The series' mean as a tension in newtons for a span (mm, g/m); NaN without one.
EMSCRIPTEN_KEEPALIVE double qv_series_tension(double span_mm, double mass_g_per_m) {
  return TheEngine().SeriesTensionN(span_mm, mass_g_per_m);
}
EMSCRIPTEN_KEEPALIVE const char* qv_readout(int i) {
  return TheEngine().results().at(static_cast<std::size_t>(i)).reading.readout.c_str();
}

// The advice line for the latest block against the target; "" when there is none.
EMSCRIPTEN_KEEPALIVE const char* qv_advice() {
  g_text = TheEngine().Advice();
  return g_text.c_str();
}

// A belt span's tension at a frequency, and its frequency under a tension; NaN outside the ranges.
EMSCRIPTEN_KEEPALIVE double qv_tension(double span_mm, double mass_g_per_m, double hz) {
  return quorvel::SpanTensionN(span_mm, mass_g_per_m, hz);
}
EMSCRIPTEN_KEEPALIVE double qv_frequency(double span_mm, double mass_g_per_m, double tension_n) {
  return quorvel::SpanFrequencyHz(span_mm, mass_g_per_m, tension_n);
}
// The latest block's tension for a span; qv_tension_from_estimate then says whether it came from
// the block's estimate (1) or its whole-hertz reading (0).
EMSCRIPTEN_KEEPALIVE double qv_latest_tension(double span_mm, double mass_g_per_m) {
  return TheEngine().LatestTensionN(span_mm, mass_g_per_m, g_from_estimate);
}
EMSCRIPTEN_KEEPALIVE int qv_tension_from_estimate() { return g_from_estimate ? 1 : 0; }
// The target for a tension, whole hertz (presets/belt_tension); NaN outside the ranges.
EMSCRIPTEN_KEEPALIVE double qv_tension_target(double span_mm, double mass_g_per_m,
                                              double tension_n) {
  return quorvel::TensionTargetHz(span_mm, mass_g_per_m, tension_n);
}

// Records the current frame; returns the number of calls, whose floats are at qv_calls().
EMSCRIPTEN_KEEPALIVE int qv_draw() {
  g_canvas.Reset();
  TheEngine().Draw(g_canvas);
  return static_cast<int>(g_canvas.count());
}
EMSCRIPTEN_KEEPALIVE const float* qv_calls() { return g_canvas.data(); }

}  // extern "C"

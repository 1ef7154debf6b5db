// The engine's C interface for JavaScript (engine.js calls these through cwrap). One engine per
// module instance. Numbers cross as int and double; a result is read back as kResultFields
// doubles, its readout as a C string.
#include <emscripten/emscripten.h>

#include <cstddef>
#include <vector>

#include "presets/belt_presets.h"
#include "web/core/engine.h"

namespace {

using quorvel::web::Engine;
using quorvel::web::Start;

Engine& TheEngine() {
  static Engine engine;
  return engine;
}

std::vector<float> g_input;                   // samples handed in by JavaScript
std::vector<double> g_results;                // kResultFields per result of the last push
quorvel::web::CallListCanvas g_canvas;        // the last frame's calls

// index, start sample, reading (Hz), estimate (Hz), level (dB), own peak (0/1), trace colour,
// overload (0/1)
constexpr int kResultFields = 8;

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE int qv_result_fields() { return kResultFields; }
EMSCRIPTEN_KEEPALIVE int qv_call_floats() { return quorvel::web::CallListCanvas::kFloatsPerCall; }

// Start settings: the lists (by index), the start values.
EMSCRIPTEN_KEEPALIVE int qv_rate_count() { return static_cast<int>(Start().rates.size()); }
EMSCRIPTEN_KEEPALIVE int qv_rate(int i) { return Start().rates.at(static_cast<std::size_t>(i)); }
EMSCRIPTEN_KEEPALIVE int qv_length_count() { return static_cast<int>(Start().lengths.size()); }
EMSCRIPTEN_KEEPALIVE int qv_length(int i) { return Start().lengths.at(static_cast<std::size_t>(i)); }
EMSCRIPTEN_KEEPALIVE int qv_start_rate() { return Start().rate; }
EMSCRIPTEN_KEEPALIVE int qv_start_bins() { return Start().bins; }
EMSCRIPTEN_KEEPALIVE int qv_start_model() { return Start().model; }
EMSCRIPTEN_KEEPALIVE int qv_start_position_h() { return Start().position_h ? 1 : 0; }

// The preset table, in the window's list order.
EMSCRIPTEN_KEEPALIVE int qv_model_count() { return static_cast<int>(quorvel::kBeltPresets.size()); }
EMSCRIPTEN_KEEPALIVE const char* qv_model_name(int i) {
  return quorvel::kBeltPresets.at(static_cast<std::size_t>(i)).model;
}
EMSCRIPTEN_KEEPALIVE int qv_model_target(int i, int position_h) {
  return quorvel::PresetTarget(i, position_h != 0 ? 1 : 0).value_or(0);
}

EMSCRIPTEN_KEEPALIVE int qv_configure(int rate, int bins) {
  return TheEngine().Configure(rate, bins) ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE void qv_set_target(double hz) { TheEngine().SetTarget(hz); }
EMSCRIPTEN_KEEPALIVE void qv_reset() { TheEngine().Reset(); }

// Room for `count` samples; JavaScript writes them there, then calls qv_push(count).
EMSCRIPTEN_KEEPALIVE float* qv_input(int count) {
  if (count > 0 && g_input.size() < static_cast<std::size_t>(count))
    g_input.resize(static_cast<std::size_t>(count));
  return g_input.data();
}

// Pushes the first `count` samples of the input; returns the number of blocks they finished,
// whose fields are then at qv_results() and readouts at qv_readout(i).
EMSCRIPTEN_KEEPALIVE int qv_push(int count) {
  if (count < 0 || static_cast<std::size_t>(count) > g_input.size()) count = 0;
  Engine& engine = TheEngine();
  engine.Push(std::span<const float>(g_input.data(), static_cast<std::size_t>(count)));
  g_results.clear();
  for (const quorvel::web::BlockResult& r : engine.results()) {
    g_results.insert(g_results.end(),
                     {static_cast<double>(r.index), static_cast<double>(r.start_sample),
                      r.reading_hz, r.reading.estimate_hz, r.reading.peak_level_db,
                      r.reading.own_peak ? 1.0 : 0.0, static_cast<double>(r.reading.trace_color),
                      r.reading.trace_color == quorvel::kTraceRed ? 1.0 : 0.0});
  }
  return static_cast<int>(engine.results().size());
}
EMSCRIPTEN_KEEPALIVE const double* qv_results() { return g_results.data(); }
EMSCRIPTEN_KEEPALIVE const char* qv_readout(int i) {
  return TheEngine().results().at(static_cast<std::size_t>(i)).reading.readout.c_str();
}

// Records the current frame; returns the number of calls, whose floats are at qv_calls().
EMSCRIPTEN_KEEPALIVE int qv_draw() {
  g_canvas.Reset();
  TheEngine().Draw(g_canvas);
  return static_cast<int>(g_canvas.count());
}
EMSCRIPTEN_KEEPALIVE const float* qv_calls() { return g_canvas.data(); }

}  // extern "C"

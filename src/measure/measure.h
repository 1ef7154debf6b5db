// quorvel-measure: reads recordings, runs each block through the window's block path and reports
// the readings, the strongest block, the target (the model's, or one from a belt tension), the
// tension the reading means and what to do about the belt; then each pluck found in the recording,
// measured on its own window, and the series of the latest plucks against the band around the
// target. Several files at once, with a table. No Qt: it links the core and the two sound
// libraries only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "audio/block_path.h"
#include "measure/sound_source.h"
#include "pluck/pluck_meter.h"
#include "pluck/pluck_series.h"
#include "presets/belt_advice.h"
#include "presets/belt_tension.h"
#include "presets/start_settings.h"

namespace quorvel::measure {

inline constexpr const char* kProgramName = "quorvel-measure";

// The command line, with the window's start-up choices as defaults.
struct Options {
  std::vector<std::string> files;  // in the order given; the reports follow it
  int model = kStartModel;                // list index into kBeltPresets
  std::int16_t pos_h = kStartPosH;        // 1: "H", 0: "V"
  std::int32_t rate = kStartSampleRate;   // Hz, one of kSampleRates
  std::int32_t bins = kStartFftLength;    // FFT length, one of kFftLengths
  // The belt's span in mm and its mass in g/m (--span, --mass, always both): the reading is then
  // also given as a tension. With them, --tension in N replaces the model's target.
  std::optional<double> span_mm, mass_g_per_m, tension_n;
  // The unit tensions are printed in (--unit, with --span and --mass); --tension and JSON stay in
  // newtons.
  TensionUnit unit = TensionUnit::kNewton;
  int plucks = kDefaultSeriesPlucks;          // --plucks K: the series' length, 1..10
  double tolerance_hz = kDefaultToleranceHz;  // --tolerance HZ: the band's half width
  bool json = false;
  bool list_models = false;
  bool help = false;
};

// Reads `args` (without the program name). On a bad command line returns false with `error` set
// to the one-line reason naming the option or argument, and `usage_helps` when the usage lines
// should follow it.
bool ParseOptions(std::span<const std::string> args, Options& options, std::string& error,
                  bool& usage_helps);

// One measured block.
struct BlockLine {
  std::int64_t index;  // 0, 1, ... in recording order
  double start_s;      // start time in the converted recording, seconds
  BlockReading reading;
};

struct Measurement {
  std::int32_t file_rate = 0;
  std::int32_t channels = 0;
  std::int64_t file_frames = 0;    // frames read from the file
  std::int64_t samples = 0;        // samples after conversion to the measuring rate
  std::vector<BlockLine> blocks;
  std::int64_t dropped_samples = 0;  // the short last block, not measured
  std::string read_error;          // reading stopped early on damaged data
  std::vector<PluckReading> plucks;  // in order of onset; times in the converted recording
  std::int64_t ignored_onsets = 0;   // sudden sounds without a peak in 55..200 Hz
};

// Converts `source` to `rate` and measures every whole block of `bins` samples, and every pluck on
// its own window of `bins` samples (a pluck that the recording's end cuts short on what it has).
// Returns false
// with `error` set (without the file name) when not one whole block results or the converter
// fails. Safe to call from several threads at once (each with its own source).
bool Measure(SoundSource& source, std::int32_t rate, std::int32_t bins, Measurement& m,
             std::string& error);

// The block whose peak level is highest, the earliest among equals; nullptr when there is none.
const BlockLine* StrongestBlock(const std::vector<BlockLine>& blocks);

// The frequency to reach: the model's whole-hertz target, or with --tension the frequency at
// which the given span rings under that tension.
struct Target {
  double hz;
  bool from_tension;
};
Target TargetOf(const Options& o);

// What the summary says about one recording, worked out once for the text, the table and JSON.
struct Verdict {
  const BlockLine* best;                    // the strongest block
  int reading_hz;                           // its whole-hertz reading, as the window shows it
  std::optional<double> estimate_hz;        // its finer estimate, when it has a peak of its own
  Target target;
  std::optional<double> tension_n;          // from the estimate, with --span and --mass
  std::optional<double> reading_tension_n;  // from the whole-hertz reading, the same
  std::string advice;  // on the estimate when there is one, else on the whole-hertz reading
};
// `m` has at least one block (Measure guarantees it).
Verdict Judge(const Options& o, const Measurement& m);

// What the plucks of one recording say together, worked out once for the text, the table and JSON.
struct SeriesVerdict {
  SeriesSummary series;             // the latest o.plucks plucks that count
  std::optional<BandVerdict> band;  // their mean against target +/- tolerance; none without one
  std::string advice;               // BandAdvice on the mean; "" without a pluck in the series
  std::optional<double> tension_n;  // from the mean, with --span and --mass
  SeriesHint hint;                  // the harmonic hints among the series' plucks
};
SeriesVerdict JudgePlucks(const Options& o, const Measurement& m);

// One file's outcome.
struct FileReport {
  std::string file;
  Measurement m;
  std::string error;  // the one-line reason, without the file name; empty when measured
};

// Opens and measures one file; never throws (running out of memory is its error).
FileReport MeasureFile(const std::string& file, const Options& o);

// Measures `o.files`, up to `workers` at a time, and hands each report to `done` on the calling
// thread in the order of the files, each as soon as it and every file before it are finished.
void MeasureFiles(const Options& o, unsigned workers,
                  const std::function<void(const FileReport&)>& done);

// Report texts: one file's lines (its blocks and the summary), the table over several files, or
// JSON (one object for one file; several make an array of them, a failed file an object with its
// "file" and "error").
void WriteText(std::ostream& out, const std::string& file, const Options& o, const Measurement& m);
void WriteTable(std::ostream& out, const Options& o, const std::vector<FileReport>& reports);
void WriteJson(std::ostream& out, const std::string& file, const Options& o, const Measurement& m);
void WriteModels(std::ostream& out);
void WriteHelp(std::ostream& out);

// The program: exit status 0 after every file's report, --help or --list-models; 2 after a bad
// command line or when any file could not be measured (each such file's one-line reason goes to
// `err`, and the other files are still measured and reported).
int Run(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace quorvel::measure

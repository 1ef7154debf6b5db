/*
 * Reads the command line, measures each sound file through the same block path the window uses,
 * and writes the results. Run parses the options into Options, then either prints help or the
 * model list, or hands the files to MeasureFiles. MeasureFiles runs MeasureFile on worker threads
 * but delivers each FileReport to its callback on the calling thread, in the order the files were
 * given. Measure feeds the resampled samples to a BlockStream and a PluckMeter under one
 * process-wide lock, because the FFT works in a single shared area. Judge and JudgePlucks turn a
 * Measurement into verdicts, which WriteText, JsonObject and WriteTable format.
 */
#include "measure/measure.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <new>
#include <sstream>
#include <thread>

#include "audio/block_stream.h"
#include "presets/belt_presets.h"
#include "presets/belt_tension.h"
#include "support/conversions.h"

namespace quorvel::measure {
namespace {

// printf-style number text in the C locale's format (the program never sets a locale).
std::string Fixed(double v, int decimals) {
  // %.*f takes the digit count from `decimals` and rounds to it: Fixed(86.64, 1) gives "86.6".
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// A whole decimal number and nothing else ("5512"; not "5512.0", " 5512" or "5512Hz").
bool WholeNumber(const std::string& text, std::int64_t& value) {
  // At most nine digits keep the value below 10^9, so callers can cast it to int without overflow.
  // Leading zeros are accepted ("007" reads as 7). On a refusal `value` may already hold a partial
  // number.
  if (text.empty() || text.size() > 9) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

// A plain decimal number ("120", "8.4", "0.5"): digits with at most one point; no sign, exponent,
// blank or unit.
bool DecimalNumber(const std::string& text, double& value) {
  // The scan refuses a sign, an exponent, blanks and a lone "."; from_chars then has the final say
  // and must consume every character. `value` is only meaningful when the function returns true.
  if (text.empty() || text.size() > 20) return false;
  bool digit = false;
  int points = 0;
  for (char c : text) {
    if (c == '.') ++points;
    else if (c >= '0' && c <= '9') digit = true;
    else return false;
  }
  if (!digit || points > 1) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// The shortest text that reads back as `v` ("200", "8.4", "0.1").
std::string Shortest(double v) {
  // With chars_format::fixed and no precision, to_chars writes the shortest digits that read back
  // exactly: 200.0 gives "200" and 8.4 gives "8.4". A number too long for 32 characters falls back
  // to six decimals.
  char buf[32];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return ec == std::errc() ? std::string(buf, end) : Fixed(v, 6);
}

template <std::size_t N>
std::string ListText(const std::int32_t (&values)[N]) {
  std::string s;
  for (std::int32_t v : values) s += (s.empty() ? "" : " ") + std::to_string(v);
  return s;
}

template <std::size_t N>
bool OneOf(const std::string& text, const std::int32_t (&values)[N], std::int32_t& out) {
  std::int64_t v = 0;
  if (!WholeNumber(text, v)) return false;
  for (std::int32_t allowed : values) {
    if (v == allowed) {
      out = allowed;
      return true;
    }
  }
  return false;
}

const char* kUsage =
    "usage: quorvel-measure FILE... [--model MODEL] [--position H|V] [--rate HZ] [--bins N]\n"
    "                       [--plucks K] [--tolerance HZ]\n"
    "                       [--span MM --mass G_PER_M [--tension N] [--unit N|lbf|kgf]] [--json]\n"
    "       quorvel-measure --list-models | --help\n";

// Only 1 means H; every other value prints as V.
std::string PositionText(std::int16_t pos_h) { return pos_h == 1 ? "H" : "V"; }

// A belt figure of the command line: its option and what it takes (presets/belt_tension).
struct FigureOption {
  const char* option;
  // Held by reference, so each FigureOption below refers to the belt figure constant itself.
  const BeltFigure& figure;
};
constexpr FigureOption kSpanOption{"--span", kSpanFigure};
constexpr FigureOption kMassOption{"--mass", kMassFigure};
constexpr FigureOption kTensionOption{"--tension", kTensionFigure};
// The series' tolerance is no belt figure, but is read and refused the same way.
constexpr FigureOption kToleranceOption{"--tolerance", kToleranceFigure};

bool ReadFigure(const FigureOption& f, const std::string& text, std::optional<double>& out,
                std::string& error) {
  // On a refusal, `out` keeps its earlier value, and the message names the option, the text as
  // given and the accepted range.
  double v = 0;
  if (!DecimalNumber(text, v) || !FigureAccepted(f.figure, v)) {
    error = std::string(f.option) + ": \"" + text + "\" is not " + FigureRangeText(f.figure);
    return false;
  }
  out = v;
  return true;
}

// "span 200 mm, mass 75 g/m"
std::string SpanText(const Options& o) {
  // Dereferences both figures. ParseOptions refuses either one without the other, and every caller
  // here first checks that they are set.
  return "span " + Shortest(*o.span_mm) + " mm, mass " + Shortest(*o.mass_g_per_m) + " g/m";
}

BeltSpan SpanOf(const Options& o) { return BeltSpanFromMmAndGPerM(*o.span_mm, *o.mass_g_per_m); }

// A tension in the unit asked for, to a tenth: "86.6 N", "19.5 lbf".
std::string TensionText(double tension_n, TensionUnit unit) {
  return Fixed(TensionInUnit(tension_n, unit), 1) + " " + TensionUnitSymbol(unit);
}

constexpr const char* kUnitSymbols = "N, lbf, kgf";

// Code points of a UTF-8 text, for lining up a table's columns.
std::size_t Width(const std::string& s) {
  // Counts every byte except UTF-8 continuation bytes (10xxxxxx). "é", two bytes, therefore counts
  // as one column.
  return static_cast<std::size_t>(
      std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// The FFT works in one shared area (dsp/fft_work_area.h), so files measured side by side take
// turns through the block path; their reading and resampling still run at once.
std::mutex& BlockPathLock() {
  // A function-local static is built once, on first use, and its initialisation is thread-safe, so
  // every worker gets the same mutex.
  static std::mutex lock;
  return lock;
}

}  // namespace

bool ParseOptions(std::span<const std::string> args, Options& o, std::string& error,
                  bool& usage_helps) {
  // Set only for errors that the usage text helps with: unknown options, missing values, no files.
  // A bad value to a known option leaves it false.
  usage_helps = false;
  // o.unit always holds a value, the default included, so this flag is what tells an explicit
  // --unit apart.
  bool unit_given = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // A copy, because the "--name=value" form shortens it to the name below.
    std::string arg = args[i];
    std::string value;
    bool has_value = false;
    // "--rate=8000" splits into the name "--rate" and the value "8000". "--rate=" gives an empty
    // value, which every check below refuses. A bare "--" is two characters long, so it falls to
    // the unknown-option branch.
    if (arg.rfind("--", 0) == 0 && arg.size() > 2) {
      if (const auto eq = arg.find('='); eq != std::string::npos) {
        value = arg.substr(eq + 1);
        arg.resize(eq);
        has_value = true;
      }
    } else if (arg != "-" && arg.rfind('-', 0) == 0) {
      error = arg + ": unknown option";
      usage_helps = true;
      return false;
    } else {
      // Files are kept in the order given. Options may come before, between or after them.
      o.files.push_back(arg);
      continue;
    }

    const bool takes_value = arg == "--model" || arg == "--position" || arg == "--rate" ||
                             arg == "--bins" || arg == "--span" || arg == "--mass" ||
                             arg == "--tension" || arg == "--plucks" || arg == "--tolerance" ||
                             arg == "--unit";
    const bool is_flag =
        arg == "--json" || arg == "--list-models" || arg == "--help";
    if (!takes_value && !is_flag) {
      error = arg + ": unknown option";
      usage_helps = true;
      return false;
    }
    // Flags never take "=value". Given more than once, a flag simply stays set.
    if (is_flag) {
      if (has_value) {
        error = arg + ": takes no value";
        usage_helps = true;
        return false;
      }
      if (arg == "--json") o.json = true;
      if (arg == "--list-models") o.list_models = true;
      if (arg == "--help") o.help = true;
      continue;
    }
    // The next argument is taken as the value even when it starts with "--": "--model --json" asks
    // for a model named "--json".
    if (!has_value) {
      if (i + 1 >= args.size()) {
        error = arg + ": needs a value";
        usage_helps = true;
        return false;
      }
      value = args[++i];
    }
    // A whole number is first tried as a preset index; PresetTarget must give a target for it. Any
    // other text, including digits that are no valid index, is looked up as an entry's text.
    if (arg == "--model") {
      std::int64_t index = 0;
      if (WholeNumber(value, index) && PresetTarget(static_cast<int>(index), 1)) {
        o.model = static_cast<int>(index);
      } else if (auto found = FindPreset(value)) {
        o.model = *found;
      } else {
        error = "--model: no model \"" + value + "\" (--list-models shows the entries)";
        return false;
      }
    } else if (arg == "--position") {
      // Lower and upper case are both accepted. pos_h is 1 for H and 0 for V, the values
      // PositionText expects.
      if (value == "H" || value == "h") {
        o.pos_h = 1;
      } else if (value == "V" || value == "v") {
        o.pos_h = 0;
      } else {
        error = "--position: \"" + value + "\" is neither H nor V";
        return false;
      }
    } else if (arg == "--rate") {
      if (!OneOf(value, kSampleRates, o.rate)) {
        error = "--rate: \"" + value + "\" is not one of " + ListText(kSampleRates);
        return false;
      }
    } else if (arg == "--bins") {
      if (!OneOf(value, kFftLengths, o.bins)) {
        error = "--bins: \"" + value + "\" is not one of " + ListText(kFftLengths);
        return false;
      }
    } else if (arg == "--span") {
      if (!ReadFigure(kSpanOption, value, o.span_mm, error)) return false;
    } else if (arg == "--mass") {
      if (!ReadFigure(kMassOption, value, o.mass_g_per_m, error)) return false;
    } else if (arg == "--tension") {
      if (!ReadFigure(kTensionOption, value, o.tension_n, error)) return false;
    } else if (arg == "--plucks") {
      std::int64_t k = 0;
      if (!WholeNumber(value, k) || !PlucksAccepted(static_cast<double>(k))) {
        error = "--plucks: \"" + value + "\" is not " + FigureRangeText(kSeriesPlucksFigure);
        return false;
      }
      o.plucks = static_cast<int>(k);
    } else if (arg == "--tolerance") {
      // Read through a local optional so that ReadFigure can be shared with the belt figures;
      // o.tolerance_hz itself is a plain double.
      std::optional<double> tolerance;
      if (!ReadFigure(kToleranceOption, value, tolerance, error)) return false;
      o.tolerance_hz = *tolerance;
    } else if (arg == "--unit") {
      const std::optional<TensionUnit> unit = TensionUnitFromSymbol(value);
      if (!unit) {
        error = "--unit: \"" + value + "\" is none of " + kUnitSymbols;
        return false;
      }
      o.unit = *unit;
      unit_given = true;
    }
  }
  // The string law needs both belt figures; neither means anything alone.
  if (o.span_mm && !o.mass_g_per_m) {
    error = "--span: needs --mass too (the belt's mass in grams per metre)";
    return false;
  }
  if (o.mass_g_per_m && !o.span_mm) {
    error = "--mass: needs --span too (the belt's span in millimetres)";
    return false;
  }
  // --tension with --span alone has already been refused above, for its missing --mass.
  if (o.tension_n && !o.span_mm) {
    error = "--tension: needs --span and --mass (the belt's span in mm and mass in g/m)";
    return false;
  }
  if (unit_given && !o.span_mm) {
    error = "--unit: needs --span and --mass (without them no tension is given)";
    return false;
  }
  // --help and --list-models need no file; every other run needs at least one.
  if (o.files.empty() && !o.help && !o.list_models) {
    error = "no sound file given";
    usage_helps = true;
    return false;
  }
  return true;
}

bool Measure(SoundSource& source, std::int32_t rate, std::int32_t bins, Measurement& m,
             std::string& error) {
  // Cleared first, so no field from an earlier call survives a failure part way through.
  m = Measurement{};
  m.file_rate = source.rate();
  m.channels = source.channels();
  // The resampler converts from the file's own rate to the measuring rate; when it cannot, it
  // leaves its reason in `error`.
  Resampler resampler(source.rate(), rate, error);
  if (!resampler.ok()) return false;

  BlockStream stream(rate, bins);
  PluckMeter plucks(rate, bins);
  const auto on_pluck = [&](const PluckReading& pluck) { m.plucks.push_back(pluck); };
  // Called with each chunk of resampled mono samples. The lock is taken per chunk, so other files'
  // reading and resampling go on while this file waits for its turn.
  const auto sink = [&](std::span<const std::int16_t> samples) {
    m.samples += static_cast<std::int64_t>(samples.size());
    const std::lock_guard one_at_a_time(BlockPathLock());
    stream.Push(samples, [&](const BlockReading& reading) {
      const auto index = static_cast<std::int64_t>(m.blocks.size());
      m.blocks.push_back(BlockLine{
          .index = index,
          .start_s = static_cast<double>(index) * bins / rate,
          .reading = reading,
      });
    });
    plucks.Push(samples, on_pluck);
  };
  const Conversion c = ConvertSound(source, resampler, sink);
  {
    const std::lock_guard one_at_a_time(BlockPathLock());
    plucks.Finish(on_pluck);
  }
  m.ignored_onsets = plucks.ignored_onsets();
  m.file_frames = c.file_frames;
  m.read_error = c.read_error;
  // The samples still pending in the stream never filled a block; WriteText reports them as not
  // measured.
  m.dropped_samples = static_cast<std::int64_t>(stream.pending());
  // A conversion error fails the file even when blocks were read. A read error does not: it stays
  // in m.read_error, and Run reports it as a warning.
  if (!c.convert_error.empty()) {
    error = c.convert_error;
    return false;
  }

  // With no frames at all, the message says whether the file was empty or could not be read.
  if (m.file_frames == 0) {
    error = m.read_error.empty() ? "has no sound in it" : "has no readable sound: " + m.read_error;
    return false;
  }
  if (m.blocks.empty()) {
    // An example of the message's figures: 3000 samples at 8000 Hz give 0.375 s, against 4096 /
    // 8000 = 0.512 s for one block.
    error = "is shorter than one block: " + Fixed(static_cast<double>(m.samples) / rate, 3) +
            " s, a block of " + std::to_string(bins) + " samples at " + std::to_string(rate) +
            " Hz is " + Fixed(static_cast<double>(bins) / rate, 3) + " s";
    return false;
  }
  return true;
}

// Equal levels keep the earlier block, because the test is strictly greater. An empty list gives
// nullptr; Judge relies on Measure having refused that case.
const BlockLine* StrongestBlock(const std::vector<BlockLine>& blocks) {
  const BlockLine* best = nullptr;
  for (const BlockLine& b : blocks)
    if (best == nullptr || b.reading.peak_level_db > best->reading.peak_level_db) best = &b;
  return best;
}

Target TargetOf(const Options& o) {
  // The tension's target is used only when all three figures are given. Otherwise the preset's
  // target applies, and 0 stands in when the model and position give none.
  if (o.tension_n && o.span_mm && o.mass_g_per_m)
    return {TensionTargetHz(*o.span_mm, *o.mass_g_per_m, *o.tension_n), true};
  return {static_cast<double>(PresetTarget(o.model, o.pos_h).value_or(0)), false};
}

// A block whose reading sits on the flank of a louder sound outside the band has no estimate.
constexpr const char* kNoEstimateText = " (no estimate: the peak's top lies outside 55..200 Hz)";

Verdict Judge(const Options& o, const Measurement& m) {
  // Judge dereferences v.best, so it may only be called on a Measurement that Measure accepted.
  Verdict v{};
  v.best = StrongestBlock(m.blocks);
  v.reading_hz = ReadingHz(v.best->reading);
  if (v.best->reading.has_estimate()) v.estimate_hz = v.best->reading.estimate_hz;
  v.target = TargetOf(o);
  // Tensions are given only with both belt figures. The one from the estimate needs the estimate
  // as well; the one from the whole-hertz reading is always given.
  if (o.span_mm && o.mass_g_per_m) {
    if (v.estimate_hz) v.tension_n = BeltTensionN(SpanOf(o), *v.estimate_hz);
    v.reading_tension_n = BeltTensionN(SpanOf(o), v.reading_hz);
  }
  v.advice = BlockAdvice(v.best->reading, v.target.hz);
  return v;
}

SeriesVerdict JudgePlucks(const Options& o, const Measurement& m) {
  // With no pluck in the series, the band, advice, tension and hint keep their empty defaults;
  // JsonObject prints them as null.
  SeriesVerdict v;
  v.series = Summarise(m.plucks, o.plucks, o.tolerance_hz);
  if (v.series.count == 0) return v;
  const double target_hz = TargetOf(o).hz;
  v.band = JudgeBand(v.series.mean_hz, target_hz, o.tolerance_hz);
  v.advice = BandAdvice(v.series.mean_hz, target_hz, o.tolerance_hz);
  if (o.span_mm && o.mass_g_per_m) v.tension_n = BeltTensionN(SpanOf(o), v.series.mean_hz);
  v.hint = SummariseHints(m.plucks, o.plucks, target_hz);
  return v;
}

namespace {

// One pluck's line: "pluck 1 at 0.988 s: 123 Hz (estimate 124.00 Hz), level 44.3 dB, no
// overload", then what to watch for.
std::string PluckLine(std::size_t number, const PluckReading& p, double target_hz,
                      std::int32_t rate) {
  const BlockReading& r = p.reading;
  // The pluck's line follows the block line's wording, with the pluck's own time in place of a
  // block start.
  std::string line = "pluck " + std::to_string(number) + " at " + Fixed(p.time_s, 3) + " s: " +
                     r.readout + " Hz" +
                     (r.has_estimate() ? " (estimate " + Fixed(r.estimate_hz, 2) + " Hz)"
                                       : kNoEstimateText) +
                     ", level " + Fixed(r.peak_level_db, 1) + " dB" +
                     (p.overload() ? ", overload" : ", no overload");
  // The measured time counts only the samples the pluck's block got before something ended it.
  const std::string measured = Fixed(static_cast<double>(p.measured_samples) / rate, 3) + " s";
  if (p.end == PluckEnd::kNextPluck) line += ", cut short by the next pluck after " + measured;
  if (p.end == PluckEnd::kStreamEnd) line += ", cut short by the recording's end after " + measured;
  if (!p.clear) line += ", not clear of the noise";
  if (const auto hint = HarmonicHintHz(p, target_hz))
    line += "; the belt may ring at " + Fixed(*hint, 1) + " Hz (" +
            HintFraction(r.estimate_hz, *hint) + ")";
  return line;
}

// "series of the latest 3 plucks: mean 124.00 Hz, spread 0.05 Hz: steady"
std::string SeriesLine(const Options& o, const SeriesVerdict& v) {
  const SeriesSummary& s = v.series;
  if (s.count == 0) return "series: no pluck with a clear peak in 55..200 Hz: pluck again";
  // The line says "the latest K" only when the series got all the plucks it wanted; otherwise it
  // names both counts, e.g. "series of 2 plucks (3 wanted)".
  std::string line = s.count == s.wanted
                         ? "series of the latest " + std::to_string(s.count) +
                               (s.count == 1 ? " pluck" : " plucks")
                         : "series of " + std::to_string(s.count) +
                               (s.count == 1 ? " pluck (" : " plucks (") +
                               std::to_string(s.wanted) + " wanted)";
  line += ": mean " + Fixed(s.mean_hz, 2) + " Hz, spread " + Fixed(s.spread_hz, 2) + " Hz";
  // The note appears only when the plucks spread wider than the tolerance.
  if (s.spread_hz > o.tolerance_hz) line += " (more than " + Shortest(o.tolerance_hz) + " Hz)";
  return line + ": " + SeriesWord(s);
}

}  // namespace

void WriteText(std::ostream& out, const std::string& file, const Options& o,
               const Measurement& m) {
  // A header line with the file's rate, its channels, its length in seconds, the measuring rate
  // and the block length.
  out << file << ": " << m.file_rate << " Hz, " << m.channels
      << (m.channels == 1 ? " channel, " : " channels, ")
      << Fixed(static_cast<double>(m.file_frames) / m.file_rate, 3) << " s; read at " << o.rate
      << " Hz in blocks of " << o.bins << " samples ("
      << Fixed(static_cast<double>(o.bins) / o.rate, 3) << " s)\n";
  for (const BlockLine& b : m.blocks) {
    const BlockReading& r = b.reading;
    // There are three cases: an estimate; a peak of its own whose top lies outside the band; or no
    // peak of its own, the block showing the previous reading.
    out << "block " << b.index << " at " << Fixed(b.start_s, 3) << " s: " << r.readout << " Hz"
        << (r.has_estimate() ? " (estimate " + Fixed(r.estimate_hz, 2) + " Hz)"
            : r.own_peak     ? kNoEstimateText
                             : " (no peak of its own, the last one kept)")
        << ", level " << Fixed(r.peak_level_db, 1) << " dB"
        << (r.trace_color == kTraceRed ? ", overload" : ", no overload") << "\n";
  }
  if (m.dropped_samples > 0) {
    out << "last " << Fixed(static_cast<double>(m.dropped_samples) / o.rate, 3) << " s ("
        << m.dropped_samples << " samples) is shorter than a block and not measured\n";
  }
  const Verdict v = Judge(o, m);
  out << "strongest block " << v.best->index << " at " << Fixed(v.best->start_s, 3)
      << " s: " << v.best->reading.readout << " Hz"
      << (v.estimate_hz            ? " (estimate " + Fixed(*v.estimate_hz, 2) + " Hz)"
          : v.best->reading.own_peak ? kNoEstimateText
                                     : " (no block has a peak of its own)")
      << "\n";
  // from_tension is set only when all three figures are present, so dereferencing o.tension_n here
  // is sound.
  if (v.target.from_tension) {
    out << "tension " << Shortest(*o.tension_n) << " N, " << SpanText(o) << ": rings at "
        << Fixed(BeltFrequencyHz(SpanOf(o), *o.tension_n), 2) << " Hz, target " << v.target.hz
        << " Hz"
        << (TargetInBand(v.target.hz) ? "" : " (outside the plotted 50..200 Hz)") << "\n";
  } else {
    out << "model \"" << kBeltPresets[o.model].model << "\", position " << PositionText(o.pos_h)
        << ": target " << v.target.hz << " Hz\n";
  }
  if (v.reading_tension_n) {
    out << SpanText(o) << ": tension ";
    if (v.tension_n) out << TensionText(*v.tension_n, o.unit) << " from the estimate, ";
    out << TensionText(*v.reading_tension_n, o.unit) << " from the reading " << v.reading_hz
        << " Hz\n";
  }
  out << v.advice << "\n";

  // Without plucks the report stops here, with no series line or series advice.
  if (m.plucks.empty()) {
    out << "no pluck found\n";
    return;
  }
  for (std::size_t i = 0; i < m.plucks.size(); ++i)
    out << PluckLine(i + 1, m.plucks[i], v.target.hz, o.rate) << "\n";
  const SeriesVerdict series = JudgePlucks(o, m);
  out << SeriesLine(o, series) << "\n";
  // An empty series has no advice or hint, only the "pluck again" line.
  if (series.series.count == 0) return;
  out << series.advice << "\n";
  if (series.hint.count > 0) {
    // The reading stays the strongest peak; the hint says what it may be a harmonic of.
    out << "hint: " << SeriesHintText(series.series, series.hint) << "\n";
  }
  if (series.tension_n)
    out << SpanText(o) << ": tension " << TensionText(*series.tension_n, o.unit)
        << " from the mean\n";
}

void WriteTable(std::ostream& out, const Options& o, const std::vector<FileReport>& reports) {
  // The tension column exists only with both belt figures, in the header and in every row alike.
  const bool tension = o.span_mm && o.mass_g_per_m;
  std::vector<std::vector<std::string>> rows;
  rows.push_back({"file", "reading", "estimate", "level"});
  if (tension) rows.back().push_back("tension");
  rows.back().push_back("plucks");
  rows.back().push_back("advice");
  for (const FileReport& r : reports) {
    std::vector<std::string> row{r.file};
    if (!r.error.empty()) {
      // Four or five dashes, so a failed file's row has as many cells as the header; its reason
      // fills the advice column.
      row.insert(row.end(), tension ? 5 : 4, "-");
      row.push_back("not measured: " + r.error);
    } else {
      const Verdict v = Judge(o, r.m);
      row.push_back(std::to_string(v.reading_hz) + " Hz");
      row.push_back(v.estimate_hz ? Fixed(*v.estimate_hz, 2) + " Hz" : "-");
      row.push_back(Fixed(v.best->reading.peak_level_db, 1) + " dB");
      if (tension) row.push_back(v.tension_n ? TensionText(*v.tension_n, o.unit) : "-");
      // The series in brief: how many plucks, their mean, steady or not.
      const SeriesSummary s = JudgePlucks(o, r.m).series;
      row.push_back(s.count == 0 ? "none"
                                 : std::to_string(s.count) + " at " + Fixed(s.mean_hz, 2) +
                                       " Hz, " + SeriesWord(s));
      row.push_back(v.advice);
    }
    rows.push_back(std::move(row));
  }
  // Column widths come from code points, not bytes, so accented file names still line up.
  std::vector<std::size_t> widths(rows.front().size(), 0);
  for (const auto& row : rows)
    for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], Width(row[c]));
  for (const auto& row : rows) {
    // Each column but the last is padded to its width plus two blanks: "file" in a column eight
    // wide gets six blanks. The last column is not padded, so lines end without trailing blanks.
    for (std::size_t c = 0; c + 1 < row.size(); ++c)
      out << row[c] << std::string(widths[c] - Width(row[c]) + 2, ' ');
    out << row.back() << "\n";
  }
}

namespace {

// One file's JSON object, its lines after the first starting with `indent`; no newline after it.
std::string JsonObject(const std::string& file, const Options& o, const Measurement& m,
                       const std::string& indent) {
  const Verdict v = Judge(o, m);
  // Every target is whole hertz, a model's and one from a tension alike.
  const std::string target = std::to_string(std::lround(v.target.hz));
  const std::string difference = std::to_string(v.reading_hz - std::lround(v.target.hz));
  const std::string in = indent + "  ";
  std::ostringstream out;
  out << "{\n";
  out << in << "\"file\": " << JsonString(file) << ",\n";
  out << in << "\"file_rate_hz\": " << m.file_rate << ",\n";
  out << in << "\"channels\": " << m.channels << ",\n";
  out << in << "\"duration_s\": " << Fixed(static_cast<double>(m.file_frames) / m.file_rate, 6)
      << ",\n";
  out << in << "\"rate_hz\": " << o.rate << ",\n";
  out << in << "\"bins\": " << o.bins << ",\n";
  // The model is written even when the target comes from a tension; target_source tells which of
  // the two applies.
  out << in << "\"model\": " << JsonString(kBeltPresets[o.model].model) << ",\n";
  out << in << "\"model_index\": " << o.model << ",\n";
  out << in << "\"position\": \"" << PositionText(o.pos_h) << "\",\n";
  out << in << "\"target_hz\": " << target << ",\n";
  out << in << "\"target_source\": \"" << (v.target.from_tension ? "tension" : "model")
      << "\",\n";
  out << in << "\"blocks\": [\n";
  // Every block but the last ends with a comma, as JSON requires.
  for (std::size_t i = 0; i < m.blocks.size(); ++i) {
    const BlockLine& b = m.blocks[i];
    out << in << "  {\"index\": " << b.index << ", \"start_s\": " << Fixed(b.start_s, 6)
        << ", \"reading_hz\": " << ReadingHz(b.reading)
        << ", \"own_peak\": " << (b.reading.own_peak ? "true" : "false")
        << ", \"estimate_hz\": "
        << (b.reading.has_estimate() ? Fixed(b.reading.estimate_hz, 4) : "null")
        << ", \"level_db\": " << Fixed(b.reading.peak_level_db, 3)
        << ", \"overload\": " << (b.reading.trace_color == kTraceRed ? "true" : "false") << "}"
        << (i + 1 < m.blocks.size() ? ",\n" : "\n");
  }
  out << in << "],\n";
  out << in << "\"dropped_samples\": " << m.dropped_samples << ",\n";
  out << in << "\"strongest_block\": " << v.best->index << ",\n";
  out << in << "\"reading_hz\": " << v.reading_hz << ",\n";
  out << in << "\"estimate_hz\": " << (v.estimate_hz ? Fixed(*v.estimate_hz, 4) : "null")
      << ",\n";
  out << in << "\"tension_n\": " << (v.tension_n ? Fixed(*v.tension_n, 4) : "null") << ",\n";
  out << in << "\"difference_hz\": " << difference << ",\n";
  out << in << "\"advice\": " << JsonString(v.advice) << ",\n";
  // With no plucks, "[" is followed directly by "]" on the same line. Otherwise each pluck gets a
  // line, and the last one ends with the indent, so the closing bracket lines up.
  out << in << "\"plucks\": [" << (m.plucks.empty() ? "" : "\n");
  for (std::size_t i = 0; i < m.plucks.size(); ++i) {
    const PluckReading& p = m.plucks[i];
    const std::optional<double> hint = HarmonicHintHz(p, v.target.hz);
    out << in << "  {\"time_s\": " << Fixed(p.time_s, 6) << ", \"reading_hz\": " << p.reading_hz()
        << ", \"estimate_hz\": "
        << (p.reading.has_estimate() ? Fixed(p.reading.estimate_hz, 4) : "null")
        << ", \"level_db\": " << Fixed(p.reading.peak_level_db, 3)
        << ", \"harmonic_hint_hz\": " << (hint ? Fixed(*hint, 4) : "null")
        << ", \"overload\": " << (p.overload() ? "true" : "false")
        << ", \"clear\": " << (p.clear ? "true" : "false")
        << ", \"cut_short\": " << (p.cut_short() ? "true" : "false")
        << ", \"measured_s\": " << Fixed(static_cast<double>(p.measured_samples) / o.rate, 6)
        << ", \"in_series\": " << (CountsInSeries(p) ? "true" : "false") << "}"
        << (i + 1 < m.plucks.size() ? ",\n" : "\n" + in);
  }
  out << "],\n";
  const SeriesVerdict series = JudgePlucks(o, m);
  const SeriesSummary& s = series.series;
  // With no pluck in the series, the mean, spread, band, advice and tension are all null; advice
  // follows band, since both are set together.
  out << in << "\"series\": {\"count\": " << s.count << ", \"wanted\": " << s.wanted
      << ", \"mean_hz\": " << (s.count > 0 ? Fixed(s.mean_hz, 4) : "null")
      << ", \"spread_hz\": " << (s.count > 0 ? Fixed(s.spread_hz, 4) : "null")
      << ", \"verdict\": \"" << SeriesWord(s) << "\""
      << ", \"tolerance_hz\": " << Shortest(o.tolerance_hz)
      << ", \"band\": " << (series.band ? JsonString(BandWord(*series.band)) : "null")
      << ", \"advice\": " << (series.band ? JsonString(series.advice) : "null")
      << ", \"tension_n\": " << (series.tension_n ? Fixed(*series.tension_n, 4) : "null")
      << ", \"harmonic_hint_hz\": "
      << (series.hint.count > 0 ? Fixed(series.hint.mean_hz, 4) : "null") << "}\n";
  out << indent << "}";
  return out.str();
}

}  // namespace

void WriteJson(std::ostream& out, const std::string& file, const Options& o,
               const Measurement& m) {
  // A single file's object sits at the top level without indent and ends with a newline.
  out << JsonObject(file, o, m, "") << "\n";
}

FileReport MeasureFile(const std::string& file, const Options& o) {
  FileReport r;
  r.file = file;
  // Every exception is caught and turned into the report's error, so a worker thread never lets
  // one escape.
  try {
    auto source = SoundSource::OpenFile(file, r.error);
    // A measurement that fails without giving a reason still gets a message, so the report is
    // marked as failed.
    if (source != nullptr && !Measure(*source, o.rate, o.bins, r.m, r.error) && r.error.empty())
      r.error = "could not be measured";
  } catch (const std::bad_alloc&) {
    r.error = "out of memory";
  } catch (const std::exception& e) {
    r.error = e.what();
  }
  return r;
}

void MeasureFiles(const Options& o, unsigned workers,
                  const std::function<void(const FileReport&)>& done) {
  const std::size_t n = o.files.size();
  // With one worker or one file, everything runs on the calling thread, one file after another.
  if (workers <= 1 || n <= 1) {
    for (const std::string& file : o.files) done(MeasureFile(file, o));
    return;
  }
  std::mutex lock;
  std::condition_variable finished;
  std::vector<std::optional<FileReport>> slots(n);
  std::size_t next = 0;
  // Each worker claims the next unclaimed index under the lock, measures that file without the
  // lock, and stores the report in its slot. It returns once every index has been claimed.
  const auto work = [&] {
    for (;;) {
      std::size_t i = 0;
      {
        const std::lock_guard hold(lock);
        if (next == n) return;
        i = next++;
      }
      FileReport r = MeasureFile(o.files[i], o);
      {
        const std::lock_guard hold(lock);
        slots[i] = std::move(r);
      }
      // notify_all wakes the waiting thread, which is waiting for one particular slot that may not
      // be this one.
      finished.notify_all();
    }
  };
  std::vector<std::jthread> threads;
  // No more threads than files. The jthreads join when the function returns, which happens only
  // after every slot has been consumed.
  for (std::size_t t = 0; t < std::min<std::size_t>(workers, n); ++t) threads.emplace_back(work);
  // Reports are handed over in file order: a file that finishes early waits in its slot until
  // every file before it has been delivered. `done` therefore runs only on this thread.
  for (std::size_t i = 0; i < n; ++i) {
    FileReport r;
    {
      std::unique_lock hold(lock);
      finished.wait(hold, [&] { return slots[i].has_value(); });
      r = std::move(*slots[i]);
      // The slot is emptied once its report has been moved out, which releases the measurement's
      // memory.
      slots[i].reset();
    }
    done(r);
  }
}

void WriteModels(std::ostream& out) {
  out << "index    H    V  model\n";
  for (std::size_t i = 0; i < kBeltPresets.size(); ++i) {
    char buf[32];
    // Index, H target and V target in fixed-width columns under the header, then the model's text.
    std::snprintf(buf, sizeof buf, "%5zu  %3d  %3d  ", i, kBeltPresets[i].target_h,
                  kBeltPresets[i].target_v);
    out << buf << kBeltPresets[i].model << "\n";
  }
}

void WriteHelp(std::ostream& out) {
  // Each default and range is built from the same constants that ParseOptions and the presets
  // check, so the help cannot drift from them.
  out << kUsage
      << "\n"
         "Measures recordings of a plucked timing belt the way the Quorvel window measures the\n"
         "microphone: the sound is mixed to mono, resampled to the measuring rate, cut into\n"
         "blocks and each block's strongest frequency above 55 Hz is read in whole hertz.\n"
         "Then each pluck (a sudden rise of the sound) is measured once, on a block of its own\n"
         "that starts just after it, and the latest plucks are averaged and judged against the\n"
         "target plus or minus the tolerance. Several files are measured side by side and\n"
         "reported in the order given, then summed up in one table.\n"
         "\n"
         "  --model MODEL     bike model: its entry text or its index (default " +
             std::to_string(kStartModel) + ", \"" + kBeltPresets[kStartModel].model +
             "\")\n"
             "  --position H|V    belt position (default " + PositionText(kStartPosH) + ")\n"
             "  --rate HZ         measuring rate: " +
             ListText(kSampleRates) + " (default " + std::to_string(kStartSampleRate) + ")\n"
             "  --bins N          block length: " +
             ListText(kFftLengths) + " (default " + std::to_string(kStartFftLength) + ")\n"
             "  --plucks K        the series averages the latest K plucks, " +
             std::to_string(kMinSeriesPlucks) + " to " + std::to_string(kMaxSeriesPlucks) +
             " (default " + std::to_string(kDefaultSeriesPlucks) +
             ")\n"
             "  --tolerance HZ    the band is the target plus or minus this, and a series whose\n"
             "                    plucks spread wider says \"pluck again\" (" +
             Shortest(kMinToleranceHz) + " to " + Shortest(kMaxToleranceHz) + ", default " +
             Shortest(kDefaultToleranceHz) + ")\n"
             "  --span MM         the belt's free span in millimetres (" +
             Shortest(kSpanFigure.min) + " to " + Shortest(kSpanFigure.max) +
             "), with --mass:\n"
             "                    the reading is also given as the belt's tension in newtons\n"
             "  --mass G_PER_M    the belt's mass in grams per metre (" +
             Shortest(kMassFigure.min) + " to " + Shortest(kMassFigure.max) +
             ")\n"
             "  --tension N       with --span and --mass: the target is the frequency of this\n"
             "                    tension in whole hertz (" +
             Shortest(kTensionFigure.min) + " to " + Shortest(kTensionFigure.max) +
             " N) instead of the model's\n"
             "  --unit N|lbf|kgf  with --span and --mass: the unit the tensions are printed in\n"
             "                    (default N; --tension and JSON stay in newtons)\n"
             "  --json            JSON instead of text: one object, an array for several files\n"
             "  --list-models     print the models and their targets\n"
             "  --help            print this help\n"
             "\n"
             "Tension T in N from mass m in kg/m, span L in m and frequency f in Hz: T = 4 m L^2 f^2.\n"
             "Exit status: 0 after every report, 2 when an option or any file cannot be used.\n";
}

int Run(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  try {
    Options o;
    std::string error;
    bool usage_helps = false;
    // An option error exits with 2 before any file is opened; the usage follows only when it
    // helps.
    if (!ParseOptions(args, o, error, usage_helps)) {
      err << kProgramName << ": " << error << "\n";
      if (usage_helps) err << kUsage;
      return 2;
    }
    // --help wins over --list-models when both are given, and neither measures files.
    if (o.help) {
      WriteHelp(out);
      return 0;
    }
    if (o.list_models) {
      WriteModels(out);
      return 0;
    }
    const bool several = o.files.size() > 1;
    bool failed = false, any_written = false;
    std::vector<FileReport> reports;  // for the table
    if (o.json && several) out << "[\n";
    // hardware_concurrency may report 0, so at least one worker is used.
    MeasureFiles(o, std::max(1u, std::thread::hardware_concurrency()), [&](const FileReport& r) {
      // The two streams may share a terminal: what came before goes out first.
      if (!r.error.empty() || !r.m.read_error.empty()) out.flush();
      // A failed file sets the exit status to 2. A file that only stopped reading early is warned
      // about on err but still reported.
      if (!r.error.empty()) {
        failed = true;
        err << kProgramName << ": " << r.file << ": " << r.error << "\n";
      } else if (!r.m.read_error.empty()) {
        err << kProgramName << ": " << r.file << ": reading stopped early: " << r.m.read_error
            << "\n";
      }
      // With several files, JSON output is one array: a measured file's object, or {"file",
      // "error"} for a failure, with a comma between entries.
      if (o.json && several) {
        out << (any_written ? ",\n  " : "  ");
        if (r.error.empty()) out << JsonObject(r.file, o, r.m, "  ");
        else out << "{\"file\": " << JsonString(r.file) << ", \"error\": " << JsonString(r.error) << "}";
        any_written = true;
      } else if (r.error.empty()) {
        if (o.json) {
          WriteJson(out, r.file, o, r.m);
        } else {
          if (any_written) out << "\n";
          WriteText(out, r.file, o, r.m);
        }
        any_written = true;
      }
      // Failed files also go into the table, where their row says why they were not measured.
      if (several && !o.json) reports.push_back(r);
    });
    if (o.json && several) out << "\n]\n";
    // The text table comes last, after a blank line, once every report has been written.
    if (!o.json && several) {
      out << "\n";
      WriteTable(out, o, reports);
    }
    out.flush();
    return failed ? 2 : 0;
  } catch (const std::bad_alloc&) {
    err << kProgramName << ": out of memory\n";
  } catch (const std::exception& e) {
    err << kProgramName << ": " << e.what() << "\n";
  }
  // Reached only through an exception; it always exits with 2.
  return 2;
}

}  // namespace quorvel::measure

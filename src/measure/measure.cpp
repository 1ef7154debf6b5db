#include "measure/measure.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <new>

#include "presets/belt_advice.h"
#include "presets/belt_presets.h"
#include "support/conversions.h"

namespace quorvel::measure {
namespace {

// printf-style number text in the C locale's format (the program never sets a locale).
std::string Fixed(double v, int decimals) {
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
  if (text.empty() || text.size() > 9) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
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
    "usage: quorvel-measure FILE [--model MODEL] [--position H|V] [--rate HZ] [--bins N] [--json]\n"
    "       quorvel-measure --list-models | --help\n";

std::string PositionText(std::int16_t pos_h) { return pos_h == 1 ? "H" : "V"; }

}  // namespace

bool ParseOptions(std::span<const std::string> args, Options& o, std::string& error,
                  bool& usage_helps) {
  usage_helps = false;
  bool have_file = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    std::string value;
    bool has_value = false;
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
      if (have_file) {
        error = arg + ": one sound file at a time (already given: " + o.file + ")";
        usage_helps = true;
        return false;
      }
      o.file = arg;
      have_file = true;
      continue;
    }

    const bool takes_value =
        arg == "--model" || arg == "--position" || arg == "--rate" || arg == "--bins";
    const bool is_flag =
        arg == "--json" || arg == "--list-models" || arg == "--help";
    if (!takes_value && !is_flag) {
      error = arg + ": unknown option";
      usage_helps = true;
      return false;
    }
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
    if (!has_value) {
      if (i + 1 >= args.size()) {
        error = arg + ": needs a value";
        usage_helps = true;
        return false;
      }
      value = args[++i];
    }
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
      if (value == "H" || value == "h") {
        o.pos_h = 1;
      } else if (value == "V" || value == "v") {
        o.pos_h = 0;
      } else {
        error = "--position: \"" + value + "\" is neither H nor V";
        return false;
      }
    } else if (arg == "--rate") {
      if (!OneOf(value, kRates, o.rate)) {
        error = "--rate: \"" + value + "\" is not one of " + ListText(kRates);
        return false;
      }
    } else if (arg == "--bins") {
      if (!OneOf(value, kLengths, o.bins)) {
        error = "--bins: \"" + value + "\" is not one of " + ListText(kLengths);
        return false;
      }
    }
  }
  if (!have_file && !o.help && !o.list_models) {
    error = "no sound file given";
    usage_helps = true;
    return false;
  }
  return true;
}

bool Measure(SoundSource& source, std::int32_t rate, std::int32_t bins, Quality quality,
             Measurement& m, std::string& error) {
  m = Measurement{};
  m.file_rate = source.rate();
  m.channels = source.channels();
  Resampler resampler(source.rate(), rate, quality, error);
  if (!resampler.ok()) return false;

  BlockPath path(rate, bins);
  const auto n = static_cast<std::size_t>(bins);
  std::vector<std::int16_t> pending;
  pending.reserve(2 * n);
  const auto sink = [&](std::span<const std::int16_t> samples) {
    m.samples += static_cast<std::int64_t>(samples.size());
    pending.insert(pending.end(), samples.begin(), samples.end());
    std::size_t used = 0;
    for (; pending.size() - used >= n; used += n) {
      const auto index = static_cast<std::int64_t>(m.blocks.size());
      m.blocks.push_back(BlockLine{
          .index = index,
          .start_s = static_cast<double>(index) * bins / rate,
          .reading = path.Process(std::span<const std::int16_t>(pending.data() + used, n)),
      });
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(used));
  };
  const Conversion c = ConvertSound(source, resampler, sink);
  m.file_frames = c.file_frames;
  m.read_error = c.read_error;
  m.dropped_samples = static_cast<std::int64_t>(pending.size());

  if (m.file_frames == 0) {
    error = m.read_error.empty() ? "has no sound in it" : "has no readable sound: " + m.read_error;
    return false;
  }
  if (m.blocks.empty()) {
    error = "is shorter than one block: " + Fixed(static_cast<double>(m.samples) / rate, 3) +
            " s, a block of " + std::to_string(bins) + " samples at " + std::to_string(rate) +
            " Hz is " + Fixed(static_cast<double>(bins) / rate, 3) + " s";
    return false;
  }
  return true;
}

const BlockLine* StrongestBlock(const std::vector<BlockLine>& blocks) {
  const BlockLine* best = nullptr;
  for (const BlockLine& b : blocks)
    if (best == nullptr || b.reading.peak_level_db > best->reading.peak_level_db) best = &b;
  return best;
}

int ReadingHz(const BlockReading& r) { return static_cast<int>(Val(r.readout)); }

void WriteText(std::ostream& out, const Options& o, const Measurement& m) {
  out << o.file << ": " << m.file_rate << " Hz, " << m.channels
      << (m.channels == 1 ? " channel, " : " channels, ")
      << Fixed(static_cast<double>(m.file_frames) / m.file_rate, 3) << " s; read at " << o.rate
      << " Hz in blocks of " << o.bins << " samples ("
      << Fixed(static_cast<double>(o.bins) / o.rate, 3) << " s)\n";
  for (const BlockLine& b : m.blocks) {
    const BlockReading& r = b.reading;
    out << "block " << b.index << " at " << Fixed(b.start_s, 3) << " s: " << r.readout << " Hz"
        << (r.own_peak ? " (estimate " + Fixed(r.estimate_hz, 2) + " Hz)"
                       : " (no peak of its own, the last one kept)")
        << ", level " << Fixed(r.peak_level_db, 1) << " dB"
        << (r.trace_color == kTraceRed ? ", overload" : ", no overload") << "\n";
  }
  if (m.dropped_samples > 0) {
    out << "last " << Fixed(static_cast<double>(m.dropped_samples) / o.rate, 3) << " s ("
        << m.dropped_samples << " samples) is shorter than a block and not measured\n";
  }
  const BlockLine* best = StrongestBlock(m.blocks);
  const auto target = PresetTarget(o.model, o.pos_h).value_or(0);
  out << "strongest block " << best->index << " at " << Fixed(best->start_s, 3)
      << " s: " << best->reading.readout << " Hz"
      << (best->reading.own_peak ? " (estimate " + Fixed(best->reading.estimate_hz, 2) + " Hz)"
                                 : " (no block has a peak of its own)")
      << "\n";
  out << "model \"" << kBeltPresets[o.model].model << "\", position " << PositionText(o.pos_h)
      << ": target " << target << " Hz\n";
  out << Advice(ReadingHz(best->reading), target) << "\n";
}

void WriteJson(std::ostream& out, const Options& o, const Measurement& m) {
  const BlockLine* best = StrongestBlock(m.blocks);
  const int target = PresetTarget(o.model, o.pos_h).value_or(0);
  const int reading = ReadingHz(best->reading);
  out << "{\n";
  out << "  \"file\": " << JsonString(o.file) << ",\n";
  out << "  \"file_rate_hz\": " << m.file_rate << ",\n";
  out << "  \"channels\": " << m.channels << ",\n";
  out << "  \"duration_s\": " << Fixed(static_cast<double>(m.file_frames) / m.file_rate, 6) << ",\n";
  out << "  \"rate_hz\": " << o.rate << ",\n";
  out << "  \"bins\": " << o.bins << ",\n";
  out << "  \"model\": " << JsonString(kBeltPresets[o.model].model) << ",\n";
  out << "  \"model_index\": " << o.model << ",\n";
  out << "  \"position\": \"" << PositionText(o.pos_h) << "\",\n";
  out << "  \"target_hz\": " << target << ",\n";
  out << "  \"blocks\": [\n";
  for (std::size_t i = 0; i < m.blocks.size(); ++i) {
    const BlockLine& b = m.blocks[i];
    out << "    {\"index\": " << b.index << ", \"start_s\": " << Fixed(b.start_s, 6)
        << ", \"reading_hz\": " << ReadingHz(b.reading)
        << ", \"own_peak\": " << (b.reading.own_peak ? "true" : "false")
        << ", \"estimate_hz\": " << (b.reading.own_peak ? Fixed(b.reading.estimate_hz, 4) : "null")
        << ", \"level_db\": " << Fixed(b.reading.peak_level_db, 3)
        << ", \"overload\": " << (b.reading.trace_color == kTraceRed ? "true" : "false") << "}"
        << (i + 1 < m.blocks.size() ? ",\n" : "\n");
  }
  out << "  ],\n";
  out << "  \"dropped_samples\": " << m.dropped_samples << ",\n";
  out << "  \"strongest_block\": " << best->index << ",\n";
  out << "  \"reading_hz\": " << reading << ",\n";
  out << "  \"estimate_hz\": "
      << (best->reading.own_peak ? Fixed(best->reading.estimate_hz, 4) : "null") << ",\n";
  out << "  \"difference_hz\": " << reading - target << ",\n";
  out << "  \"advice\": " << JsonString(Advice(reading, target)) << "\n";
  out << "}\n";
}

void WriteModels(std::ostream& out) {
  out << "index    H    V  model\n";
  for (std::size_t i = 0; i < kBeltPresets.size(); ++i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%5zu  %3d  %3d  ", i, kBeltPresets[i].target_h,
                  kBeltPresets[i].target_v);
    out << buf << kBeltPresets[i].model << "\n";
  }
}

void WriteHelp(std::ostream& out) {
  out << kUsage
      << "\n"
         "Measures a recording of a plucked timing belt the way the Quorvel window measures the\n"
         "microphone: the sound is mixed to mono, resampled to the measuring rate, cut into\n"
         "blocks and each block's strongest frequency above 55 Hz is read in whole hertz.\n"
         "\n"
         "  --model MODEL     bike model: its entry text or its index (default 10, \"" +
             std::string(kBeltPresets[10].model) +
             "\")\n"
             "  --position H|V    belt position (default H)\n"
             "  --rate HZ         measuring rate: " +
             ListText(kRates) +
             " (default 5512)\n"
             "  --bins N          block length: " +
             ListText(kLengths) +
             " (default 8192)\n"
             "  --json            one JSON document instead of text\n"
             "  --list-models     print the models and their targets\n"
             "  --help            print this help\n"
             "\n"
             "Exit status: 0 after a report, 2 when the file or an option cannot be used.\n";
}

int Run(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  try {
    Options o;
    std::string error;
    bool usage_helps = false;
    if (!ParseOptions(args, o, error, usage_helps)) {
      err << kProgramName << ": " << error << "\n";
      if (usage_helps) err << kUsage;
      return 2;
    }
    if (o.help) {
      WriteHelp(out);
      return 0;
    }
    if (o.list_models) {
      WriteModels(out);
      return 0;
    }
    auto source = SoundSource::OpenFile(o.file, error);
    Measurement m;
    // The fastest sinc converter keeps 97 dB of signal to noise, more than the 16 bits that
    // follow it hold, at about six times the speed of the medium one (bench/bench_measure).
    if (source == nullptr || !Measure(*source, o.rate, o.bins, Quality::kFastest, m, error)) {
      err << kProgramName << ": " << o.file << ": " << error << "\n";
      return 2;
    }
    if (!m.read_error.empty())
      err << kProgramName << ": " << o.file << ": reading stopped early: " << m.read_error << "\n";
    if (o.json) WriteJson(out, o, m);
    else WriteText(out, o, m);
    out.flush();
    return 0;
  } catch (const std::bad_alloc&) {
    err << kProgramName << ": out of memory\n";
  } catch (const std::exception& e) {
    err << kProgramName << ": " << e.what() << "\n";
  }
  return 2;
}

}  // namespace quorvel::measure

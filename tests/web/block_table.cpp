// The web engine's readings of the generated test sounds, as a table that the WebAssembly module
// must reproduce to the bit (tests/web/wasm_matches_native.test.mjs compares the two).
//
//   block_table signals DIR   writes the sounds as 16-bit little-endian files and DIR/signals.txt,
//                             one "file rate bins input_rate" line per sound (the sound's own
//                             rate; the engine resamples it to the reading rate when they differ)
//   block_table table DIR     reads them back, pushes each through the engine as floats in -1..1
//                             and prints, per block, "file index start readout reading estimate
//                             level own overload colour" (doubles as their bits in hex), then per
//                             sound "file plot CALLS HASH" for the frame after its last block
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "sound/test_signals.h"
#include "web/core/engine.h"

namespace {

using quorvel::testing::Partial;
using quorvel::testing::Plucks;
using quorvel::testing::Silence;
using quorvel::testing::ToPcm16;
using quorvel::testing::Tones;

struct Sound {
  std::string file;
  int rate, bins;
  std::vector<double> samples;
  int input_rate = rate;  // the rate `samples` are at
};

// Tones, plucks, a loud pair that overloads, silence, at every rate and at small and large blocks.
std::vector<Sound> Sounds() {
  const auto blocks = [](int rate, int bins, double n) { return n * bins / rate; };
  std::vector<Sound> s;
  s.push_back({"tone124", 5512, 8192, Tones(5512, blocks(5512, 8192, 3.5), {{124.0, 0.3}})});
  for (double hz : {110.0, 124.0, 160.0}) {
    s.push_back({"plucks" + std::to_string(static_cast<int>(hz)), 11025, 4096,
                 Plucks(11025, 3, blocks(11025, 4096, 1.3), {{hz, 0.3}, {2 * hz, 0.1}})});
  }
  s.push_back({"loudpair", 48000, 16384,
               Tones(48000, blocks(48000, 16384, 2.2), {{100.0, 0.45}, {150.0, 0.5}})});
  s.push_back({"silence", 44100, 1024, Silence(44100, blocks(44100, 1024, 3))});
  s.push_back({"quiet64", 22050, 64, Tones(22050, blocks(22050, 64, 40.5), {{150.0, 0.01}})});
  s.push_back({"pluck16384", 5512, 16384,
               Plucks(5512, 2, blocks(5512, 16384, 1.0), {{146.0, 0.5}, {292.0, 0.2}}, 0.8)});
  s.push_back({"tone48k64", 48000, 64, Tones(48000, blocks(48000, 64, 12), {{187.5, 0.2}})});
  // A microphone at a browser's rate, resampled to the reading rate as quorvel-measure does.
  s.push_back({"plucks146from48k", 5512, 8192,
               Plucks(48000, 3, blocks(5512, 8192, 1.1), {{146.0, 0.4}, {292.0, 0.1}}), 48000});
  s.push_back({"tone124from44k", 11025, 4096,
               Tones(44100, blocks(11025, 4096, 2.5), {{124.0, 0.3}}), 44100});
  return s;
}

std::string Hex(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  char buf[20];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(bits));
  return buf;
}

// FNV-1a over the bits of the recorded calls' floats.
std::uint32_t Hash(const float* f, std::size_t n) {
  std::uint32_t h = 2166136261u;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t bits;
    std::memcpy(&bits, f + i, sizeof bits);
    h = (h ^ bits) * 16777619u;
  }
  return h;
}

int WriteSignals(const std::string& dir) {
  std::ofstream list(dir + "/signals.txt");
  for (const Sound& s : Sounds()) {
    const std::vector<std::int16_t> pcm = ToPcm16(s.samples);
    std::ofstream out(dir + "/" + s.file + ".s16", std::ios::binary);
    for (std::int16_t v : pcm) {
      const unsigned char le[2] = {static_cast<unsigned char>(v & 0xFF),
                                   static_cast<unsigned char>((v >> 8) & 0xFF)};
      out.write(reinterpret_cast<const char*>(le), 2);
    }
    list << s.file << " " << s.rate << " " << s.bins << " " << s.input_rate << "\n";
    if (!out || !list) return 1;
  }
  return 0;
}

int PrintTable(const std::string& dir) {
  std::ifstream list(dir + "/signals.txt");
  std::string file;
  int rate = 0, bins = 0, input_rate = 0;
  while (list >> file >> rate >> bins >> input_rate) {
    std::ifstream in(dir + "/" + file + ".s16", std::ios::binary);
    std::vector<float> samples;
    unsigned char le[2];
    while (in.read(reinterpret_cast<char*>(le), 2)) {
      const auto v = static_cast<std::int16_t>(le[0] | (le[1] << 8));
      samples.push_back(static_cast<float>(v) / 32768.0f);
    }
    quorvel::web::Engine engine;
    if (!engine.Configure(rate, bins) || !engine.SetInputRate(input_rate)) return 1;
    engine.SetTargetText("110");
    engine.Push(samples);
    for (const quorvel::web::BlockResult& r : engine.results()) {
      std::cout << file << " " << r.index << " " << r.start_sample << " " << r.reading.readout
                << " " << Hex(r.reading_hz) << " " << Hex(r.reading.estimate_hz) << " "
                << Hex(r.reading.peak_level_db) << " " << (r.reading.own_peak ? 1 : 0) << " "
                << (r.reading.trace_color == quorvel::kTraceRed ? 1 : 0) << " "
                << r.reading.trace_color << "\n";
    }
    std::cout << file << " advice " << engine.Advice() << "\n";
    quorvel::web::CallListCanvas canvas;
    engine.Draw(canvas);
    std::cout << file << " plot " << canvas.count() << " "
              << Hash(canvas.data(), canvas.count() * quorvel::web::CallListCanvas::kFloatsPerCall)
              << "\n";
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "signals") return WriteSignals(argv[2]);
  if (argc == 3 && std::string(argv[1]) == "table") return PrintTable(argv[2]);
  std::cerr << "usage: block_table signals DIR | block_table table DIR\n";
  return 2;
}

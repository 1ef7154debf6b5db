// Writes the test sounds of tests/sound/test_signals.h as 16-bit mono PCM WAV files, for the
// checks that play a file rather than link the maker: the web page's tests (chromium's fake
// microphone loops the file; quorvel-measure reads the same one) and scripts/test-window.
//
//   test_sounds page-plucks HZ FILE     6.5 s at 48000 Hz, looped seamlessly: plucks of a belt at
//                                       HZ (a second harmonic at 0.3 of it) at uneven onsets, so
//                                       they fall at a different place in every block
//   test_sounds window-plucks HZ FILE   the window's plucked belt (BeltPlucks) at 48000 Hz: ten
//                                       plucks one second apart
//   test_sounds pluck-then-noise HZ FILE  16 s at 48000 Hz: one pluck of a belt at HZ at 0.5 s,
//                                       then room noise at -50 dBFS to the end
//   test_sounds harmonic-plucks HZ FILE   8 s at 48000 Hz: three plucks (0.5, 3 and 5.5 s) of a
//                                       belt at HZ whose 2nd harmonic rings strongest, in room
//                                       noise at -50 dBFS
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "sound/test_signals.h"
#include "sound/window_sounds.h"

namespace {

constexpr int kRate = 48000;

// Appends `value` as `bytes` little-endian bytes.
void PutLe(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

bool WriteWav(const std::string& path, const std::vector<std::int16_t>& pcm, int rate) {
  const auto data_bytes = static_cast<std::uint32_t>(pcm.size() * 2);
  std::string file = "RIFF";
  PutLe(file, 36 + data_bytes, 4);
  file += "WAVEfmt ";
  PutLe(file, 16, 4);                                     // fmt chunk size
  PutLe(file, 1, 2);                                      // PCM
  PutLe(file, 1, 2);                                      // mono
  PutLe(file, static_cast<std::uint32_t>(rate), 4);
  PutLe(file, static_cast<std::uint32_t>(rate) * 2, 4);  // bytes per second
  PutLe(file, 2, 2);                                      // bytes per frame
  PutLe(file, 16, 2);                                     // bits per sample
  file += "data";
  PutLe(file, data_bytes, 4);
  for (std::int16_t v : pcm) PutLe(file, static_cast<std::uint16_t>(v), 2);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(file.data(), static_cast<std::streamsize>(file.size()));
  return static_cast<bool>(out.flush());
}

// The page tests' sound. 6.5 s holds a whole number of cycles of 110, 124 and 160 Hz (and of their
// second harmonics), so the loop has no seam at the frequencies the tests play; the gaps between
// onsets are uneven, so no block boundary lines up with the plucks.
std::vector<double> PagePlucks(double hz) {
  const std::vector<double> onsets = {0.0, 0.61, 1.27, 1.83, 2.52, 3.11, 3.76, 4.4, 5.02, 5.71};
  return quorvel::testing::LoopedPlucks(kRate, 6.5, onsets, {{hz, 0.3}, {2 * hz, 0.09}}, 0.35);
}

// Room noise at -50 dBFS (an RMS of 0.00316) under `strikes`, `seconds` long.
std::vector<double> StrikesInNoise(double seconds,
                                   const std::vector<quorvel::testing::Strike>& strikes) {
  return quorvel::testing::Struck(kRate, seconds, strikes,
                                  quorvel::testing::RoomNoise(kRate, seconds, 0.00316));
}

std::vector<double> PluckThenNoise(double hz) {
  return StrikesInNoise(16, {{0.5, quorvel::testing::BeltPartials(hz, 0.3)}});
}

// A phone's microphone rolls off below about 80 Hz: the fundamental comes out weaker than its 2nd
// harmonic, which the reading then takes.
std::vector<double> HarmonicPlucks(double hz) {
  const std::vector<quorvel::testing::Partial> partials = {
      {hz, 0.08}, {2 * hz, 0.3}, {3 * hz, 0.05}};
  return StrikesInNoise(8, {{0.5, partials}, {3.0, partials}, {5.5, partials}});
}

}  // namespace

int main(int argc, char** argv) {
  const std::string kind = argc == 4 ? argv[1] : "";
  char* end = nullptr;
  const double hz = argc == 4 ? std::strtod(argv[2], &end) : 0;
  const bool hz_ok = end != nullptr && *end == '\0' && hz > 0 && hz < kRate / 2.0;
  using Maker = std::vector<double> (*)(double);
  const std::map<std::string, Maker> makers = {
      {"page-plucks", PagePlucks},
      {"window-plucks", [](double f) { return quorvel::testing::BeltPlucks(kRate, f); }},
      {"pluck-then-noise", PluckThenNoise},
      {"harmonic-plucks", HarmonicPlucks},
  };
  const auto maker = makers.find(kind);
  if (maker == makers.end() || !hz_ok) {
    std::fprintf(stderr,
                 "usage: test_sounds page-plucks|window-plucks|pluck-then-noise|harmonic-plucks HZ "
                 "FILE.wav\n");
    return 2;
  }
  const std::vector<double> sound = maker->second(hz);
  if (!WriteWav(argv[3], quorvel::testing::ToPcm16(sound), kRate)) {
    std::fprintf(stderr, "test_sounds: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}

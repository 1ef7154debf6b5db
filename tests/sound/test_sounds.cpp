// Writes the test sounds of tests/sound/test_signals.h as 16-bit mono PCM WAV files, for the
// checks that play a file rather than link the maker: the web page's tests (chromium's fake
// microphone loops the file; quorvel-measure reads the same one) and scripts/test-window.
//
//   test_sounds page-plucks HZ FILE     6.5 s at 48000 Hz, looped seamlessly: plucks of a belt at
//                                       HZ (a second harmonic at 0.3 of it) at uneven onsets, so
//                                       they fall at a different place in every block
//   test_sounds window-plucks HZ FILE   the window's plucked belt (BeltPlucks) at 48000 Hz: ten
//                                       plucks one second apart
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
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

}  // namespace

int main(int argc, char** argv) {
  const std::string kind = argc == 4 ? argv[1] : "";
  char* end = nullptr;
  const double hz = argc == 4 ? std::strtod(argv[2], &end) : 0;
  const bool hz_ok = end != nullptr && *end == '\0' && hz > 0 && hz < kRate / 2.0;
  if ((kind != "page-plucks" && kind != "window-plucks") || !hz_ok) {
    std::fprintf(stderr, "usage: test_sounds page-plucks|window-plucks HZ FILE.wav\n");
    return 2;
  }
  const std::vector<double> sound =
      kind == "page-plucks" ? PagePlucks(hz) : quorvel::testing::BeltPlucks(kRate, hz);
  if (!WriteWav(argv[3], quorvel::testing::ToPcm16(sound), kRate)) {
    std::fprintf(stderr, "test_sounds: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}

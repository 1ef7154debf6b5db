// The sounds the window's end-to-end tests play into the sound server, each with the reading it
// must give: one table for the e2e tests (tests/e2e/window_sound_test.cpp) and for the test that
// proves, without a server, that each reads right wherever a block starts in it
// (tests/sound/window_sounds_test.cpp). A sound whose reading depended on where the block starts
// would make the e2e tests pass or fail with the server's latency.
#pragma once

#include <functional>
#include <vector>

#include "sound/test_signals.h"

namespace quorvel::testing {

enum class TraceColor { kGreen, kRed, kAny };

struct WindowSound {
  const char* what;
  const char* rate;  // the entries picked in cboSRate and cboBins
  const char* bins;
  std::function<std::vector<double>(int rate)> make;  // the sound, at any sample rate
  double hz;                                          // the component the reading must show
  TraceColor color;
};

// Plucks of a belt ringing at `hz` with a weaker second harmonic, one a second, ten in all: the
// model test's belt, and scripts/test-window's (written by tests/sound/test_sounds.cpp).
inline std::vector<double> BeltPlucks(int rate, double hz) {
  return Plucks(rate, 10, 1.0, {{hz, 0.4}, {2 * hz, 0.1}});
}

// The tones sit near bin centres (48000 / 16384 = 2.93 Hz; the ones played at the start-up
// settings also near those of 5512 / 8192 = 0.67 Hz). A tone halfway between two bins reads as
// either neighbour, which one decided by the path's noise: 110 Hz (bin 37.55) once read 108
// instead of 111 on PipeWire under load. The loud sounds stay below 0.7 of full scale: PipeWire
// hands a mono sound played into its stereo sink back from the monitor 3 dB louder, and a sound
// clipped there no longer has one clear peak. The plucks come twice a second for 6 s.
inline const std::vector<WindowSound>& WindowSounds() {
  static const std::vector<WindowSound> sounds = {
      {"steady 108.4 Hz", "48000", "16384", [](int r) { return Tones(r, 4, {{108.4, 0.3}}); },
       108.4, TraceColor::kGreen},
      {"steady 123.05 Hz", "48000", "16384", [](int r) { return Tones(r, 4, {{123.05, 0.3}}); },
       123.05, TraceColor::kGreen},
      {"steady 158.2 Hz", "48000", "16384", [](int r) { return Tones(r, 4, {{158.2, 0.3}}); },
       158.2, TraceColor::kGreen},
      {"loud 108.4 Hz", "48000", "16384", [](int r) { return Tones(r, 4, {{108.4, 0.6}}); },
       108.4, TraceColor::kRed},
      {"two loud tones: 149.4 Hz is the stronger", "48000", "16384",
       [](int r) { return Tones(r, 4, {{108.4, 0.2}, {149.4, 0.45}}); }, 149.4,
       TraceColor::kRed},
      {"plucks at 108.4 Hz", "48000", "16384",
       [](int r) { return Plucks(r, 12, 0.5, {{108.4, 0.4}, {216.8, 0.1}}); }, 108.4,
       TraceColor::kAny},
      {"plucks at 158.2 Hz", "48000", "16384",
       [](int r) { return Plucks(r, 12, 0.5, {{158.2, 0.4}, {316.4, 0.1}}); }, 158.2,
       TraceColor::kAny},
      {"plucks whose second harmonic is the strongest", "48000", "16384",
       [](int r) { return Plucks(r, 12, 0.5, {{61.52, 0.15}, {123.05, 0.4}, {184.57, 0.1}}); },
       123.05, TraceColor::kAny},
      {"loud 108.4 Hz at the start-up settings", "5512", "8192",
       [](int r) { return Tones(r, 8, {{108.4, 0.6}}); }, 108.4, TraceColor::kRed},
  };
  return sounds;
}

// The model test's belts, picked by model and position and plucked at the start-up settings
// (5512 Hz, N = 8192). scripts/test-window plucks a belt of kTestWindowHz the same way.
struct PluckedBelt {
  const char* model;     // the entry of Combo1
  const char* position;  // "H" or "V"
  const char* target;    // Text1 after the picks
  double hz;             // the belt's BeltPlucks
};
inline constexpr PluckedBelt kPluckedBelts[] = {
    {"800 2V", "V", "160", 160},
    {"400 - 620ie 2V", "H", "124", 124},
};
inline constexpr double kTestWindowHz = 150;

// The picks test's tone: within 0.03 bins of a bin centre at each of the four settings it visits
// (48000 Hz with 16384 and 4096, 11025 Hz with 4096 and 8192).
inline constexpr double kPicksToneHz = 164.15;
inline std::vector<double> PicksTone(int rate) { return Tones(rate, 12, {{kPicksToneHz, 0.3}}); }

}  // namespace quorvel::testing

// The window's end-to-end sounds read right wherever a block starts in them. On a real server the
// first block starts wherever the server's latency puts it, so a sound that reads right at some
// starts only would pass or fail with the server. Here the starts, 4 ms apart, go through the
// window's block path at the settings its test picks.
#include "sound/window_sounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "audio/block_path.h"

namespace quorvel::testing {
namespace {

// Frequency of the bin a tone of `hz` falls in, as the e2e tests work it out.
double BinHz(double hz, int rate, int bins) {
  const double width = static_cast<double>(rate) / bins;
  return std::round(hz / width) * width;
}

struct Sweep {
  int blocks = 0;
  int misread = 0;   // reading more than 1 Hz off the bin (what the e2e tests allow)
  std::string first; // the first few misread starts, for the failure message
};

// The blocks of `sound` that start every 4 ms over its first 2 s (two periods of the slowest
// plucks) and lie wholly inside it. A misread region spans tens of milliseconds of starts (with
// plucks that restarted their phase, blocks starting 196..340 ms after a pluck read 120 for
// 123.05 Hz), so 4 ms steps find it.
Sweep ReadEveryStart(const WindowSound& s) {
  const int rate = std::atoi(s.rate), bins = std::atoi(s.bins);
  const std::vector<std::int16_t> pcm = ToPcm16(s.make(rate));
  const double expected = BinHz(s.hz, rate, bins);
  BlockPath path(rate, bins);
  Sweep sweep;
  std::ostringstream first;
  for (int ms = 0; ms <= 2000; ms += 4) {
    const auto start = static_cast<std::size_t>(std::lround(ms * rate / 1000.0));
    if (start + static_cast<std::size_t>(bins) > pcm.size()) break;
    const BlockReading r = path.Process(
        std::span<const std::int16_t>(pcm).subspan(start, static_cast<std::size_t>(bins)));
    ++sweep.blocks;
    const bool color_ok = s.color == TraceColor::kAny ||
                          r.trace_color == (s.color == TraceColor::kRed ? kTraceRed : kTraceGreen);
    if (!r.own_peak || std::abs(ReadingHz(r) - expected) > 1.0 || !color_ok) {
      if (++sweep.misread <= 5)
        first << " " << ms << " ms: " << r.readout << (r.trace_color == kTraceRed ? " red" : "");
    }
  }
  sweep.first = first.str();
  return sweep;
}

TEST(WindowSounds, EachReadsRightWhereverABlockStarts) {
  std::vector<WindowSound> sounds = WindowSounds();
  const auto belt = [](const char* what, double hz) {
    return WindowSound{what, "5512", "8192", [hz](int rate) { return BeltPlucks(rate, hz); }, hz,
                       TraceColor::kAny};
  };
  for (const PluckedBelt& b : kPluckedBelts) sounds.push_back(belt(b.model, b.hz));
  sounds.push_back(belt("scripts/test-window's belt", kTestWindowHz));
  for (const auto& [rate, bins] : {std::pair{"48000", "16384"}, std::pair{"48000", "4096"},
                                   std::pair{"11025", "4096"}, std::pair{"11025", "8192"}}) {
    sounds.push_back({"the picks test's tone", rate, bins, PicksTone, kPicksToneHz,
                      TraceColor::kGreen});
  }
  for (const WindowSound& s : sounds) {
    SCOPED_TRACE(std::string(s.what) + " at " + s.rate + " Hz, N = " + s.bins);
    const Sweep sweep = ReadEveryStart(s);
    EXPECT_GT(sweep.blocks, 200);
    EXPECT_EQ(sweep.misread, 0) << "of " << sweep.blocks << " starts; first:" << sweep.first;
  }
}

}  // namespace
}  // namespace quorvel::testing

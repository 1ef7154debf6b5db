// The continuity check finds every sample lost or doubled in a steady tone, and nothing in an
// unbroken one.
#include "sound/continuity.h"

#include <gtest/gtest.h>

#include <vector>

#include "sound/test_signals.h"

namespace quorvel::testing {
namespace {

TEST(Continuity, FindsLostAndRepeatedSamplesAndPauses) {
  struct Case {
    const char* what;
    int rate;
    std::vector<int> lose;    // sample indices dropped
    std::vector<int> repeat;  // sample indices doubled
    int pause_at;             // 203 samples of silence spliced in there, -1 for none
    int jumps, dropouts;
  };
  const std::vector<Case> cases = {
      {"unbroken at 5512 Hz", 5512, {}, {}, -1, 0, 0},
      {"unbroken at 48000 Hz", 48000, {}, {}, -1, 0, 0},
      {"one sample lost", 5512, {3001}, {}, -1, 1, 0},
      {"one sample doubled at 48000 Hz", 48000, {}, {10000}, -1, 1, 0},
      {"three losses far apart", 48000, {1000, 7000, 15001}, {}, -1, 3, 0},
      {"a lost sample on a window edge", 5512, {64 * 40}, {}, -1, 1, 0},
      {"a pause in the tone", 5512, {}, {}, 4000, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<double> tone = Tones(c.rate, 1.0, {{ContinuityToneHz(c.rate), 0.3}});
    std::vector<double> recorded;
    for (int i = 0; i < static_cast<int>(tone.size()); ++i) {
      if (i == c.pause_at) recorded.insert(recorded.end(), 203, 0.0);
      if (std::find(c.lose.begin(), c.lose.end(), i) != c.lose.end()) continue;
      recorded.push_back(tone[i]);
      if (std::find(c.repeat.begin(), c.repeat.end(), i) != c.repeat.end())
        recorded.push_back(tone[i]);
    }
    // 16-bit quantisation, as recorded.
    for (double& v : recorded) v = std::round(v * 32768) / 32768;
    const Continuity found = CheckContinuity(recorded, c.rate);
    EXPECT_EQ(found.jumps, c.jumps);
    EXPECT_EQ(found.dropouts, c.dropouts);
    EXPECT_GT(found.windows, 30);
  }
}

}  // namespace
}  // namespace quorvel::testing

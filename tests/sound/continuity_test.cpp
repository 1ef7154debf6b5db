// The continuity check finds every way a recording of a steady tone can be broken (samples lost or
// doubled, alone or in chunks; silence spliced in or laid over the sound; a dip in the level) and
// nothing in an unbroken one.
#include "sound/continuity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "sound/test_signals.h"

namespace quorvel::testing {
namespace {

TEST(Continuity, FindsEveryBreakOfASteadyTone) {
  struct Span {
    int at, length;  // samples of the tone
  };
  struct Case {
    const char* what;
    int rate;
    std::vector<Span> lose;    // left out of the recording
    std::vector<Span> repeat;  // recorded twice
    Span splice;               // silence put in before sample `at`; length 0: none
    Span silence;              // the tone's own samples replaced by silence; length 0: none
    Span weaken;               // the tone's own samples at half level; length 0: none
    int jumps, dips;
  };
  const std::vector<Case> cases = {
      {"unbroken at 5512 Hz", 5512, {}, {}, {}, {}, {}, 0, 0},
      {"unbroken at 48000 Hz", 48000, {}, {}, {}, {}, {}, 0, 0},
      {"one sample lost", 5512, {{3001, 1}}, {}, {}, {}, {}, 1, 0},
      {"one sample doubled at 48000 Hz", 48000, {}, {{10000, 1}}, {}, {}, {}, 1, 0},
      {"three single losses far apart", 48000, {{1000, 1}, {7000, 1}, {15001, 1}}, {}, {}, {}, {},
       3, 0},
      {"a lost sample on a window edge", 5512, {{143 * 20, 1}}, {}, {}, {}, {}, 1, 0},
      {"8 samples lost: a whole period of an 8th of the rate", 48000, {{20000, 8}}, {}, {}, {},
       {}, 1, 0},
      {"1024 samples lost", 48000, {{20000, 1024}}, {}, {}, {}, {}, 1, 0},
      {"10 ms lost at 48000 Hz", 48000, {{30001, 480}}, {}, {}, {}, {}, 1, 0},
      {"10 ms lost at 44100 Hz", 44100, {{30001, 441}}, {}, {}, {}, {}, 1, 0},
      {"a chunk of 256 samples recorded twice", 5512, {}, {{2000, 256}}, {}, {}, {}, 1, 0},
      {"200 ms of silence spliced in at 48000 Hz", 48000, {}, {}, {24000, 9600}, {}, {}, 1, 1},
      {"200 ms of silence spliced in at 5512 Hz", 5512, {}, {}, {2000, 1102}, {}, {}, 1, 1},
      {"silence spliced in, a multiple of 143 samples long", 5512, {}, {}, {2000, 143 * 7}, {}, {},
       0, 1},
      {"200 ms of the tone replaced by silence", 48000, {}, {}, {}, {20000, 9600}, {}, 0, 1},
      {"30 ms at half level", 5512, {}, {}, {}, {}, {3000, 165}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<double> tone = Tones(c.rate, 1.0, ContinuityPartials(c.rate));
    for (int i = c.silence.at; i < c.silence.at + c.silence.length; ++i) tone[i] = 0;
    for (int i = c.weaken.at; i < c.weaken.at + c.weaken.length; ++i) tone[i] *= 0.5;
    const auto starts = [](const std::vector<Span>& spans, int i) {
      return std::find_if(spans.begin(), spans.end(), [i](const Span& s) { return s.at == i; });
    };
    std::vector<double> recorded;
    for (int i = 0; i < static_cast<int>(tone.size()); ++i) {
      if (c.splice.length > 0 && i == c.splice.at)
        recorded.insert(recorded.end(), c.splice.length, 0.0);
      if (auto lost = starts(c.lose, i); lost != c.lose.end()) {
        i += lost->length - 1;
        continue;
      }
      if (auto again = starts(c.repeat, i); again != c.repeat.end())
        recorded.insert(recorded.end(), tone.begin() + i, tone.begin() + i + again->length);
      recorded.push_back(tone[i]);
    }
    // 16-bit quantisation, as recorded.
    for (double& v : recorded) v = std::round(v * 32768) / 32768;
    const Continuity found = CheckContinuity(recorded);
    EXPECT_EQ(found.jumps, c.jumps);
    EXPECT_EQ(found.dips, c.dips);
    EXPECT_EQ(found.Unbroken(), c.jumps == 0 && c.dips == 0);
    // The first break is placed within a window of where it was made: where the recording leaves
    // the tone (a repeated chunk does so at the end of its first copy).
    int made = -1;
    const Span first_repeat = c.repeat.empty() ? Span{} : c.repeat[0];
    for (const Span& s : {c.lose.empty() ? Span{} : c.lose[0],
                          Span{first_repeat.at + first_repeat.length, first_repeat.length},
                          c.splice, c.silence, c.weaken}) {
      if (s.length > 0 && (made < 0 || s.at < made)) made = s.at;
    }
    if (made < 0) {
      EXPECT_EQ(found.first_break, -1);
    } else {
      EXPECT_NEAR(found.first_break, made / kContinuityWindow, 1) << "made at sample " << made;
    }
    EXPECT_GT(found.windows, 30);
  }
}

}  // namespace
}  // namespace quorvel::testing

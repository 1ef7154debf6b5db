// The sounds the end-to-end tests play: each has the spectrum its test relies on.
#include "sound/test_signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/fft.h"

namespace quorvel::testing {
namespace {

constexpr int kRate = 5512;
constexpr int kN = 8192;

// Frequency of the strongest bin above 55 Hz (up to the Nyquist) of the first kN samples.
double StrongestAbove55Hz(const std::vector<double>& samples) {
  std::vector<double> re(samples.begin(), samples.begin() + kN), im(kN, 0.0);
  FFT(static_cast<std::int16_t>(kN), re.data(), im.data());
  int best = 0;
  double best_mag = -1;
  for (int i = 0; i <= kN / 2; ++i) {
    const double hz = static_cast<double>(i) * kRate / kN;
    const double mag = std::hypot(re[i], im[i]);
    if (hz > 55 && mag > best_mag) {
      best_mag = mag;
      best = i;
    }
  }
  return static_cast<double>(best) * kRate / kN;
}

double Rms(const std::vector<double>& s, std::size_t from, std::size_t count) {
  double sum = 0;
  for (std::size_t i = from; i < from + count; ++i) sum += s[i] * s[i];
  return std::sqrt(sum / static_cast<double>(count));
}

TEST(TestSignals, EachSoundPeaksWhereItsTestExpects) {
  struct Case {
    const char* what;
    std::vector<double> samples;
    double hz;
  };
  const double bin = static_cast<double>(kRate) / kN;
  const std::vector<Case> cases = {
      {"steady 124 Hz", Tones(kRate, 2, {{124, 0.3}}), 124},
      {"full-scale 110 Hz", Tones(kRate, 2, {{110, 0.999}}), 110},
      {"the stronger of two tones", Tones(kRate, 2, {{110, 0.25}, {150, 0.5}}), 150},
      {"pluck at 160 Hz", Pluck(kRate, 2, {{160, 0.5}, {320, 0.2}}), 160},
      {"pluck whose second harmonic is the strongest", Pluck(kRate, 2, {{62, 0.2}, {124, 0.5},
                                                                         {186, 0.15}}),
       124},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(StrongestAbove55Hz(c.samples), c.hz, bin);
  }
}

TEST(TestSignals, PluckRisesSharplyAndFadesWithinASecond) {
  const std::vector<double> pluck = Pluck(kRate, 1.5, {{110, 0.5}});
  const std::size_t ms = kRate / 1000;
  const double first = Rms(pluck, 3 * ms, 50 * ms);
  EXPECT_GT(first, 0.25);
  EXPECT_LT(Rms(pluck, 1000 * ms, 100 * ms), first * 0.05);
  // Noise stays under the tone but is there.
  const std::vector<double> tail = Pluck(kRate, 3, {{110, 0.5}});
  const double floor = Rms(tail, 2900 * ms, 50 * ms);
  EXPECT_GT(floor, 0.0);
  EXPECT_LT(floor, 0.01);
}

// The pluck measurement's sounds: room noise at the RMS asked for; strikes silent before their
// onset, at full strength just after the attack, down by e^-1 one time constant later.
TEST(TestSignals, RoomNoiseAndStrikesAreWhatTheyPromise) {
  const std::vector<double> noise = RoomNoise(kRate, 10, 0.00316);
  EXPECT_NEAR(Rms(noise, 0, noise.size()), 0.00316, 0.00003);
  const std::vector<double> struck =
      Struck(kRate, 3, {{1.0, {{110, 0.4}}, 0.5, 0.0}, {2.0, {{137, 0.2}}, 0.25, 0.0}});
  const auto at = [](double seconds) { return static_cast<std::size_t>(seconds * kRate); };
  EXPECT_EQ(Rms(struck, 0, at(1.0)), 0.0);
  const double early = Rms(struck, at(1.01), at(0.1)), late = Rms(struck, at(1.51), at(0.1));
  EXPECT_NEAR(late / early, std::exp(-1.0), 0.02);
  EXPECT_NEAR(early, 0.4 / std::sqrt(2) * std::exp(-0.058 / 0.5), 0.01);
  // The second strike adds to what is left of the first, at its own pitch.
  std::vector<double> second(struck.begin() + 2 * kRate, struck.end());
  second.resize(kN);
  EXPECT_NEAR(StrongestAbove55Hz(second), 137, static_cast<double>(kRate) / kN);
}

TEST(TestSignals, PcmClipsInsteadOfWrapping) {
  const std::vector<std::int16_t> pcm = ToPcm16({0.0, 0.5, -0.5, 1.0, -1.0, 1.7, -1.7});
  const std::vector<std::int16_t> expected = {0, 16384, -16384, 32767, -32768, 32767, -32768};
  EXPECT_EQ(pcm, expected);
}

TEST(TestSignals, SilenceIsAllZero) {
  const std::vector<double> s = Silence(kRate, 1);
  ASSERT_EQ(s.size(), static_cast<std::size_t>(kRate));
  EXPECT_EQ(Rms(s, 0, s.size()), 0.0);
}

}  // namespace
}  // namespace quorvel::testing

// Plucks found in a stream and measured on their own windows: realistic ring-downs in room noise,
// a pluck across a block boundary, two plucks 0.3 s apart, a clipping pluck, a fundamental
// weaker than its 2nd harmonic; steady noise and a hum that start none; the same plucks however
// the stream is cut into pieces.
#include "pluck/pluck_meter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "pluck/pluck_series.h"
#include "sound/test_signals.h"

namespace quorvel {
namespace {

using testing::BeltPartials;
using testing::RoomNoise;
using testing::Strike;
using testing::Struck;
using testing::ToPcm16;

constexpr double kRoomNoise = 0.00316;  // -50 dBFS

std::vector<PluckReading> MeasureAll(std::int32_t rate, std::int32_t bins,
                                     const std::vector<std::int16_t>& sound,
                                     std::int64_t* ignored = nullptr) {
  PluckMeter meter(rate, bins);
  std::vector<PluckReading> plucks;
  const auto keep = [&](const PluckReading& p) { plucks.push_back(p); };
  meter.Push(std::span<const std::int16_t>(sound), keep);
  meter.Finish(keep);
  if (ignored != nullptr) *ignored = meter.ignored_onsets();
  return plucks;
}

struct Expected {
  double at_s;   // the strike's onset
  double hz;     // its fundamental
  PluckEnd end;
};

struct Case {
  const char* name;
  std::int32_t rate, bins;
  double seconds;
  std::vector<Strike> strikes;
  std::vector<Expected> plucks;
  double tolerance_hz;  // of each estimate
  bool overload;
};

// The durations the rules are built from, in samples at `rate`.
std::int64_t Frame(std::int32_t rate) { return std::lround(rate * kOnsetFrameSeconds); }

TEST(PluckMeter, EachRealisticPluckInRoomNoiseIsFoundOnceAndMeasuredOnItsOwnWindow) {
  const double block_s = 8192.0 / 5512;
  const Case cases[] = {
      {"three plucks at 124 Hz with noise between", 5512, 8192, 12,
       {{2.0, BeltPartials(124, 0.3)}, {5.5, BeltPartials(124, 0.3)}, {9.0, BeltPartials(124, 0.3)}},
       {{2.0, 124, PluckEnd::kFullWindow}, {5.5, 124, PluckEnd::kFullWindow},
        {9.0, 124, PluckEnd::kFullWindow}},
       0.05, false},
      {"a loose, a tight and a weak pluck at 11025 Hz", 11025, 16384, 9,
       {{0.5, BeltPartials(70.3, 0.3)}, {3.5, BeltPartials(181.7, 0.2)},
        {6.5, BeltPartials(146.2, 0.01), 0.25, 0.002}},
       {{0.5, 70.3, PluckEnd::kFullWindow}, {3.5, 181.7, PluckEnd::kFullWindow},
        {6.5, 146.2, PluckEnd::kFullWindow}},
       0.1, false},
      // Block 1 starts at 1.486 s and catches only the pluck's first 0.05 s; the pluck's own
      // window starts just after its onset whatever the blocks do.
      {"a pluck straddling a block boundary", 5512, 8192, 5,
       {{block_s - 0.05, BeltPartials(110.4, 0.3)}},
       {{block_s - 0.05, 110.4, PluckEnd::kFullWindow}}, 0.05, false},
      {"two plucks 0.3 s apart: the first is cut short", 5512, 8192, 5,
       {{1.0, BeltPartials(124, 0.3)}, {1.3, BeltPartials(124, 0.3)}},
       {{1.0, 124, PluckEnd::kNextPluck}, {1.3, 124, PluckEnd::kFullWindow}}, 0.1, false},
      {"a clipping pluck", 5512, 8192, 4, {{1.0, BeltPartials(142, 1.6)}},
       {{1.0, 142, PluckEnd::kFullWindow}}, 0.1, true},
      {"a long ring-down that outlasts its window", 5512, 8192, 5,
       {{1.0, BeltPartials(112, 0.2), 1.5}}, {{1.0, 112, PluckEnd::kFullWindow}}, 0.05, false},
      {"a pluck the recording's end cuts short", 5512, 8192, 2.0,
       {{1.0, BeltPartials(160, 0.3)}}, {{1.0, 160, PluckEnd::kStreamEnd}}, 0.1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto sound =
        ToPcm16(Struck(c.rate, c.seconds, c.strikes, RoomNoise(c.rate, c.seconds, kRoomNoise)));
    std::int64_t ignored = -1;
    const std::vector<PluckReading> plucks = MeasureAll(c.rate, c.bins, sound, &ignored);
    EXPECT_EQ(ignored, 0);
    ASSERT_EQ(plucks.size(), c.plucks.size());
    const double frame_s = static_cast<double>(Frame(c.rate)) / c.rate;
    for (std::size_t i = 0; i < plucks.size(); ++i) {
      SCOPED_TRACE(i);
      const PluckReading& p = plucks[i];
      const Expected& e = c.plucks[i];
      // The onset is the start of the frame the strike fell in, or of the one after.
      EXPECT_NEAR(p.time_s, e.at_s, frame_s);
      EXPECT_DOUBLE_EQ(p.time_s, static_cast<double>(p.onset_sample) / c.rate);
      EXPECT_EQ(p.end, e.end);
      EXPECT_EQ(p.cut_short(), e.end != PluckEnd::kFullWindow);
      if (e.end == PluckEnd::kFullWindow) {
        EXPECT_EQ(p.measured_samples, c.bins);
      } else {
        EXPECT_LT(p.measured_samples, c.bins);
      }
      ASSERT_TRUE(p.reading.has_estimate());
      EXPECT_NEAR(p.reading.estimate_hz, e.hz, c.tolerance_hz);
      // The whole-hertz reading is the window's: the peak bin's frequency, rounded down.
      const double bin_hz = static_cast<double>(c.rate) / c.bins;
      EXPECT_NEAR(p.reading.peak_bin * bin_hz, e.hz, bin_hz);
      EXPECT_EQ(p.reading_hz(), static_cast<int>(std::floor(p.reading.peak_bin * bin_hz + 1e-3)));
      EXPECT_EQ(p.overload(), c.overload);
      EXPECT_TRUE(p.clear) << p.reading.peak_level_db << " over " << p.noise_floor_db;
      EXPECT_FALSE(p.lower_peak_hz.has_value()) << *p.lower_peak_hz;
    }
  }
}

// The second of two plucks 0.3 s apart is no echo of the first: the first's window ends before
// the second strike, so its reading is its own, as close as a whole window's.
TEST(PluckMeter, APluckCutShortIsMeasuredOnWhatItHasUpToTheNextStrike) {
  constexpr std::int32_t kRate = 5512;
  const auto sound = ToPcm16(Struck(kRate, 4, {{1.0, BeltPartials(118.3, 0.3)},
                                               {1.3, BeltPartials(131.6, 0.3)}},
                                    RoomNoise(kRate, 4, kRoomNoise)));
  const std::vector<PluckReading> plucks = MeasureAll(kRate, 8192, sound);
  ASSERT_EQ(plucks.size(), 2u);
  EXPECT_EQ(plucks[0].end, PluckEnd::kNextPluck);
  // From the settle time after its onset to the frame before the next onset's.
  const std::int64_t frame = Frame(kRate);
  EXPECT_EQ(plucks[0].onset_sample + kSettleFrames * frame + plucks[0].measured_samples,
            plucks[1].onset_sample - frame);
  EXPECT_NEAR(plucks[0].reading.estimate_hz, 118.3, 0.1);
  EXPECT_NEAR(plucks[1].reading.estimate_hz, 131.6, 0.05);
}

// The pluck's reading is the block path's reading of its window, bit for bit: the same transform,
// levels, peak rule, whole-hertz floor and estimate as every block of the window.
TEST(PluckMeter, ThePlucksReadingIsTheBlockPathsOnItsWindow) {
  constexpr std::int32_t kRate = 5512, kBins = 4096;
  const auto sound = ToPcm16(Struck(kRate, 3, {{0.7, BeltPartials(133.3, 0.4)}},
                                    RoomNoise(kRate, 3, kRoomNoise)));
  const std::vector<PluckReading> plucks = MeasureAll(kRate, kBins, sound);
  ASSERT_EQ(plucks.size(), 1u);
  const std::int64_t start = plucks[0].onset_sample + kSettleFrames * Frame(kRate);
  BlockPath path(kRate, kBins);
  const BlockReading expected =
      path.Process(std::span<const std::int16_t>(sound).subspan(static_cast<std::size_t>(start), kBins));
  const BlockReading& r = plucks[0].reading;
  EXPECT_EQ(r.readout, expected.readout);
  EXPECT_EQ(r.peak_bin, expected.peak_bin);
  EXPECT_EQ(r.peak_level_db, expected.peak_level_db);
  EXPECT_EQ(r.estimate_hz, expected.estimate_hz);
  EXPECT_EQ(r.trace_color, expected.trace_color);
}

TEST(PluckMeter, SteadyNoiseAHumAndSilenceStartNoPluck) {
  struct Quiet {
    const char* name;
    std::int32_t rate;
    std::vector<double> sound;
  };
  std::vector<double> hum_in_noise = RoomNoise(5512, 30, kRoomNoise);
  const std::vector<double> hum = testing::Tones(5512, 30, {{124, 0.3}});
  for (std::size_t i = 0; i < hum.size(); ++i) hum_in_noise[i] += hum[i];
  const Quiet cases[] = {
      {"room noise, 60 s", 5512, RoomNoise(5512, 60, kRoomNoise)},
      {"loud noise, 60 s at 11025 Hz", 11025, RoomNoise(11025, 60, 0.1, 2)},
      {"a steady 124 Hz hum from the first sample", 5512, hum},
      {"the hum in room noise", 5512, hum_in_noise},
      {"a hum with its 2nd and 3rd harmonics at 11025 Hz", 11025,
       testing::Tones(11025, 20, BeltPartials(100, 0.4))},
      {"digital silence", 5512, testing::Silence(5512, 10)},
  };
  for (const Quiet& c : cases) {
    SCOPED_TRACE(c.name);
    std::int64_t ignored = -1;
    EXPECT_TRUE(MeasureAll(c.rate, 8192, ToPcm16(c.sound), &ignored).empty());
    EXPECT_EQ(ignored, 0);
  }
}

// A phone's microphone loses the low end: a loose belt can ring strongest at its 2nd or 3rd
// harmonic. The reading stays on the strongest peak; the fundamental is named beside it.
TEST(PluckMeter, AStrongHarmonicOverAWeakFundamentalNamesTheFundamental) {
  struct Hint {
    const char* name;
    std::vector<testing::Partial> partials;
    double reading_hz;                  // the strongest partial
    std::optional<double> lower_hz;     // the hint, or none
  };
  const Hint cases[] = {
      {"2nd harmonic 10 dB over the fundamental", {{62, 0.1}, {124, 0.3}, {186, 0.1}}, 124, 62},
      {"3rd harmonic strongest, fundamental below 55 Hz", {{48, 0.08}, {96, 0.1}, {144, 0.3}},
       144, 48},
      {"a fundamental 20 dB down is too weak to be named", {{62, 0.03}, {124, 0.3}}, 124, {}},
      {"a clean pluck", BeltPartials(124, 0.3), 124, {}},
      {"a clean high pluck: f/2 and f/3 hold nothing", BeltPartials(186, 0.3), 186, {}},
  };
  for (const Hint& c : cases) {
    SCOPED_TRACE(c.name);
    const auto sound = ToPcm16(
        Struck(5512, 4, {{1.0, c.partials}}, RoomNoise(5512, 4, kRoomNoise)));
    const std::vector<PluckReading> plucks = MeasureAll(5512, 8192, sound);
    ASSERT_EQ(plucks.size(), 1u);
    EXPECT_NEAR(plucks[0].reading.estimate_hz, c.reading_hz, 0.05);
    ASSERT_EQ(plucks[0].lower_peak_hz.has_value(), c.lower_hz.has_value());
    if (c.lower_hz) {
      EXPECT_NEAR(*plucks[0].lower_peak_hz, *c.lower_hz, 0.2);
    }
  }
}

// Sudden sounds that are no belt: one gone before its window starts is no pluck at all; one that
// reaches into 55..200 Hz only on the flank of its own peak above the band is read as the window
// reads it, but either has no estimate (the top of its peak lies outside the band) or no peak
// clear of the rest of the band, and stays out of the series.
TEST(PluckMeter, ASuddenSoundWithoutAPeakInTheBandIsNoPluckForTheSeries) {
  struct Sound {
    const char* name;
    Strike strike;
    std::size_t plucks;
    bool estimate, clear;  // of the pluck, when there is one
  } cases[] = {
      {"a knock: a 2 kHz click over within 30 ms", {1.0, {{2000, 0.5}}, 0.005, 0.0}, 0, false, false},
      {"a whistle at 250 Hz", {1.0, {{250, 0.3}}, 0.2, 0.0}, 1, false, true},
      {"a whistle at 800 Hz", {1.0, {{800, 0.3}}, 0.2, 0.0}, 1, true, false},
  };
  for (const Sound& c : cases) {
    SCOPED_TRACE(c.name);
    std::int64_t ignored = -1;
    const std::vector<PluckReading> plucks =
        MeasureAll(5512, 8192, ToPcm16(Struck(5512, 4, {c.strike})), &ignored);
    ASSERT_EQ(plucks.size(), c.plucks);
    EXPECT_EQ(ignored, c.plucks == 0 ? 1 : 0);
    for (const PluckReading& p : plucks) {
      EXPECT_EQ(p.reading.has_estimate(), c.estimate);
      EXPECT_EQ(p.clear, c.clear);
      EXPECT_FALSE(CountsInSeries(p));
    }
  }
}

struct Pieces {
  const char* name;
  std::vector<std::size_t> sizes;  // repeated until the sound is used up
  bool floats;                     // pushed as -1..1 floats, as a browser delivers them
};

class PluckMeterPieces : public ::testing::TestWithParam<Pieces> {};

// The page pushes whatever the browser hands it; the plucks, every bit of them, are the same.
TEST_P(PluckMeterPieces, ThePlucksAreTheSameHoweverTheStreamIsCut) {
  constexpr std::int32_t kRate = 5512, kBins = 2048;
  const auto sound = ToPcm16(Struck(kRate, 7,
                                    {{0.5, BeltPartials(124, 0.3)},
                                     {0.8, BeltPartials(131, 0.3)},
                                     {3.0, BeltPartials(62, 0.05)},
                                     {6.8, BeltPartials(110, 0.3)}},
                                    RoomNoise(kRate, 7, kRoomNoise)));
  const std::vector<PluckReading> whole = MeasureAll(kRate, kBins, sound);
  ASSERT_EQ(whole.size(), 4u);

  PluckMeter meter(kRate, kBins);
  std::vector<PluckReading> cut;
  const auto keep = [&](const PluckReading& p) { cut.push_back(p); };
  std::vector<float> floats;
  for (const std::int16_t s : sound) floats.push_back(static_cast<float>(s) / 32768.0f);
  std::size_t at = 0, piece = 0;
  while (at < sound.size()) {
    const std::size_t size =
        std::min(GetParam().sizes[piece++ % GetParam().sizes.size()], sound.size() - at);
    if (GetParam().floats) meter.Push(std::span<const float>(floats.data() + at, size), keep);
    else meter.Push(std::span<const std::int16_t>(sound.data() + at, size), keep);
    at += size;
  }
  meter.Finish(keep);

  ASSERT_EQ(cut.size(), whole.size());
  for (std::size_t i = 0; i < whole.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cut[i].onset_sample, whole[i].onset_sample);
    EXPECT_EQ(cut[i].measured_samples, whole[i].measured_samples);
    EXPECT_EQ(cut[i].end, whole[i].end);
    EXPECT_EQ(cut[i].reading.readout, whole[i].reading.readout);
    EXPECT_EQ(cut[i].reading.peak_level_db, whole[i].reading.peak_level_db);
    EXPECT_EQ(cut[i].reading.estimate_hz, whole[i].reading.estimate_hz);
    EXPECT_EQ(cut[i].noise_floor_db, whole[i].noise_floor_db);
    EXPECT_EQ(cut[i].lower_peak_hz, whole[i].lower_peak_hz);
  }
}

INSTANTIATE_TEST_SUITE_P(
    AnySizes, PluckMeterPieces,
    ::testing::Values(Pieces{"one_by_one", {1}, false}, Pieces{"browser_quanta", {128}, true},
                      Pieces{"odd", {7, 300, 1, 2049, 49}, false},
                      Pieces{"odd_floats", {1000, 3, 165, 166}, true}),
    [](const ::testing::TestParamInfo<Pieces>& info) { return std::string(info.param.name); });

// The end of the stream measures a waiting pluck on what it has, unless that is too little to
// tell a frequency by; a fresh onset afterwards is found as before.
TEST(PluckMeter, TheStreamsEndMeasuresWhatIsThereAndNothingTooShort) {
  constexpr std::int32_t kRate = 5512;
  const std::int64_t frame = Frame(kRate);
  struct End { const char* name; double after_onset_s; std::size_t plucks; } cases[] = {
      {"0.5 s after the strike", 0.5, 1},
      {"a frame short of the minimum after the window's start", 0.0, 0},
  };
  for (const End& c : cases) {
    SCOPED_TRACE(c.name);
    const auto sound = ToPcm16(Struck(kRate, 3, {{1.0, BeltPartials(124, 0.3)}},
                                      RoomNoise(kRate, 3, kRoomNoise)));
    // The onset frame is found on the whole sound; the stream is then cut relative to it.
    const std::vector<PluckReading> all = MeasureAll(kRate, 8192, sound);
    ASSERT_EQ(all.size(), 1u);
    const std::int64_t window = all[0].onset_sample + kSettleFrames * frame;
    const std::int64_t end = c.after_onset_s > 0
                                 ? all[0].onset_sample + std::lround(c.after_onset_s * kRate)
                                 : window + (kMinMeasuredFrames - 1) * frame;
    std::int64_t ignored = -1;
    const std::vector<PluckReading> plucks = MeasureAll(
        kRate, 8192,
        std::vector<std::int16_t>(sound.begin(), sound.begin() + static_cast<std::ptrdiff_t>(end)),
        &ignored);
    ASSERT_EQ(plucks.size(), c.plucks);
    EXPECT_EQ(ignored, c.plucks == 1 ? 0 : 1);
    if (c.plucks == 1) {
      EXPECT_EQ(plucks[0].end, PluckEnd::kStreamEnd);
      EXPECT_EQ(plucks[0].measured_samples, end - window);
      EXPECT_NEAR(plucks[0].reading.estimate_hz, 124, 0.1);
    }
  }
}

}  // namespace
}  // namespace quorvel

// The web page's engine: the lists it accepts, blocks of contiguous samples with their numbers,
// the target box's text, the advice and tension of the latest block, and the frame it records for
// the page's canvas.
#include "web/core/engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "audio/block_path.h"
#include "audio/block_stream.h"
#include "audio/resampler.h"
#include "pluck/pluck_meter.h"
#include "pluck/pluck_series.h"
#include "presets/belt_advice.h"
#include "presets/belt_tension.h"
#include "plot/spectrum_plot.h"
#include "sound/test_signals.h"
#include "support/conversions.h"

namespace quorvel::web {
namespace {

struct Call {
  int kind;
  float a, b, c, d;
  std::int32_t color;
};

// The recorded frame, decoded as engine.js decodes it.
std::vector<Call> Frame(const Engine& engine) {
  CallListCanvas canvas;
  engine.Draw(canvas);
  std::vector<Call> calls;
  for (std::size_t i = 0; i < canvas.count(); ++i) {
    const float* f = canvas.data() + i * CallListCanvas::kFloatsPerCall;
    calls.push_back(
        {static_cast<int>(f[0]), f[1], f[2], f[3], f[4], static_cast<std::int32_t>(f[5])});
  }
  return calls;
}

std::vector<float> Floats(const std::vector<std::int16_t>& raw) {
  std::vector<float> out;
  for (std::int16_t r : raw) out.push_back(static_cast<float>(r) / 32768.0f);
  return out;
}

TEST(Engine, TakesOnlyRatesAndLengthsFromTheLists) {
  struct Case { std::int32_t rate, bins; bool taken; } cases[] = {
      {48000, 64, true},     {5512, 16384, true},  {11025, 1024, true},
      {5513, 8192, false},   {8000, 8192, false},  {0, 8192, false},     {-5512, 8192, false},
      {5512, 100, false},    {5512, 32768, false}, {5512, 32, false},    {5512, 0, false},
  };
  for (const Case& c : cases) {
    Engine engine;
    engine.Configure(22050, 512);
    std::vector<float> some(100, 0.25f);
    engine.Push(some);
    EXPECT_EQ(engine.Configure(c.rate, c.bins), c.taken) << c.rate << " " << c.bins;
    EXPECT_EQ(engine.rate(), c.taken ? c.rate : 22050);
    EXPECT_EQ(engine.bins(), c.taken ? c.bins : 512);
    // A refused value leaves the unfinished block alone: 412 more samples complete it.
    if (!c.taken) {
      engine.Push(std::vector<float>(412, 0.25f));
      EXPECT_EQ(engine.results().size(), 1u);
    }
  }
}

// Blocks are numbered from Configure and know their first sample, counting the samples a Stop
// dropped, so the page can tell where in the recording each reading came from.
TEST(Engine, NumbersBlocksAndTheirFirstSamplesAcrossAStop) {
  Engine engine;
  ASSERT_TRUE(engine.Configure(5512, 64));
  engine.Push(std::vector<float>(100, 0.1f));
  ASSERT_EQ(engine.results().size(), 1u);
  EXPECT_EQ(engine.results()[0].index, 0);
  EXPECT_EQ(engine.results()[0].start_sample, 0);
  engine.Reset();  // drops samples 64..99
  engine.Push(std::vector<float>(63, 0.1f));
  EXPECT_TRUE(engine.results().empty());
  engine.Push(std::vector<float>(1 + 64, 0.1f));
  ASSERT_EQ(engine.results().size(), 2u);
  EXPECT_EQ(engine.results()[0].index, 1);
  EXPECT_EQ(engine.results()[0].start_sample, 100);
  EXPECT_EQ(engine.results()[1].index, 2);
  EXPECT_EQ(engine.results()[1].start_sample, 164);
  ASSERT_TRUE(engine.Configure(5512, 64));
  engine.Push(std::vector<float>(64, 0.1f));
  ASSERT_EQ(engine.results().size(), 1u);
  EXPECT_EQ(engine.results()[0].index, 0);
  EXPECT_EQ(engine.results()[0].start_sample, 0);
}

// A pushed block reads as the block path reads the same 16-bit samples; the reading's value is
// its readout's.
TEST(Engine, ReadsABlockAsTheBlockPathDoes) {
  std::vector<std::int16_t> raw =
      testing::ToPcm16(testing::Pluck(5512, 1.5, {{124.5, 0.4}, {249.0, 0.1}}));
  raw.resize(8192);
  BlockPath path(5512, 8192);
  const BlockReading expected = path.Process(raw);
  Engine engine;
  ASSERT_TRUE(engine.Configure(5512, 8192));
  engine.Push(Floats(raw));
  ASSERT_EQ(engine.results().size(), 1u);
  const BlockResult& r = engine.results()[0];
  EXPECT_EQ(r.reading.readout, "124");
  EXPECT_EQ(r.reading.readout, expected.readout);
  EXPECT_EQ(r.reading_hz, 124.0);
  EXPECT_EQ(r.reading.estimate_hz, expected.estimate_hz);
  EXPECT_EQ(r.reading.peak_level_db, expected.peak_level_db);
  EXPECT_EQ(r.reading.trace_color, expected.trace_color);
  EXPECT_TRUE(r.reading.own_peak);
}

TEST(Engine, RecordsTheEmptyGridWithTheTargetLineBeforeAnyBlock) {
  Engine engine;
  engine.SetTargetText("160");
  const std::vector<Call> calls = Frame(engine);
  ASSERT_EQ(calls.size(), 26u);  // back colour, scale, clear and the grid's 23 lines
  EXPECT_EQ(calls[0].kind, CallListCanvas::kBackColor);
  EXPECT_EQ(calls[0].color, 0);  // black, as the window starts
  EXPECT_EQ(calls[1].kind, CallListCanvas::kScale);
  EXPECT_EQ(calls[1].c, 1200.0f);
  EXPECT_EQ(calls[2].kind, CallListCanvas::kClear);
  EXPECT_EQ(calls[3].color, GreyFromBrightness(70));
  const Call& target = calls.back();
  EXPECT_EQ(target.color, kTargetLineColor);
  EXPECT_EQ(target.a, TargetX(160));
  EXPECT_EQ(target.c, TargetX(160));
}

// After a block: the grid, the trace in the block's colour and the yellow marker at the peak; a
// Stop keeps the frame, a new Configure empties it.
TEST(Engine, RecordsTheLastBlocksTraceAndPeakMarkerUntilConfigured) {
  Engine engine;
  ASSERT_TRUE(engine.Configure(5512, 8192));
  engine.SetTargetText("110");
  const std::vector<std::int16_t> tone =
      testing::ToPcm16(testing::Tones(5512, 8192 / 5512.0, {{124.0, 0.7}}));  // overloads
  engine.Push(Floats(tone));
  ASSERT_EQ(engine.results().size(), 1u);
  ASSERT_EQ(engine.results()[0].reading.trace_color, kTraceRed);
  const std::vector<Call> calls = Frame(engine);
  int trace_lines = 0;
  for (const Call& c : calls)
    trace_lines += c.kind == CallListCanvas::kLine && c.color == kTraceRed;
  EXPECT_GT(trace_lines, 100);  // a segment per bin from 50 to 200 Hz, less the red target line
  const Call& marker = calls.back();
  EXPECT_EQ(marker.color, kPeakMarkerColor);
  EXPECT_NEAR(marker.a / 6.6667 + 50, 124.0, 1.0);
  EXPECT_EQ(marker.b, -40.0f);

  engine.Reset();
  EXPECT_EQ(Frame(engine).size(), calls.size());
  ASSERT_TRUE(engine.Configure(5512, 8192));
  EXPECT_EQ(Frame(engine).size(), 26u);
}

// The target box's text as the window reads it: its number is the target whatever it is, and only
// a target within the plotted band asks for a redraw now; the next frame draws the line at the
// number all the same (off the frame for junk, which reads as 0).
TEST(EngineTarget, TheTextsNumberIsTheTargetAndTheBandDecidesTheRedraw) {
  struct Case { const char* text; double hz; bool in_band; } cases[] = {
      {"124", 124, true}, {"50", 50, true},   {"200", 200, true}, {"1e2", 100, true},
      {" 75", 75, true},  {"49", 49, false},  {"201", 201, false}, {"999", 999, false},
      {"abc", 0, false},  {"", 0, false},     {"12x", 12, false}, {"-60", -60, false},
  };
  for (const Case& c : cases) {
    Engine engine;
    EXPECT_EQ(engine.SetTargetText(c.text), c.in_band) << c.text;
    EXPECT_EQ(engine.target_hz(), c.hz) << c.text;
    const Call line = Frame(engine).back();  // a copy: the frame is a temporary
    EXPECT_EQ(line.color, kTargetLineColor) << c.text;
    EXPECT_EQ(line.a, TargetX(c.hz)) << c.text;
  }
}

// The page's advice line is the core's choice for its latest block (the one quorvel-measure makes
// for its strongest): on the estimate when the block has one, else on the whole-hertz reading. A
// new target judges the same block again; a target outside the band gets no advice.
TEST(EngineAdvice, TheLatestBlockAgainstTheCurrentTarget) {
  Engine engine;
  ASSERT_TRUE(engine.Configure(5512, 8192));
  ASSERT_TRUE(engine.SetTargetText("110"));
  EXPECT_EQ(engine.Advice(), "") << "before any block";

  engine.Push(Floats(testing::ToPcm16(testing::Tones(5512, 8192 / 5512.0, {{124.3, 0.3}}))));
  ASSERT_EQ(engine.results().size(), 1u);
  const BlockReading tone = engine.results()[0].reading;
  ASSERT_TRUE(tone.has_estimate());
  EXPECT_EQ(engine.Advice(), BlockAdvice(tone, 110));
  EXPECT_EQ(engine.Advice(), "124.3 Hz, target 110: 14.3 Hz above, slacken the belt");
  engine.SetTargetText("130");
  EXPECT_EQ(engine.Advice(), "124.3 Hz, target 130: 5.7 Hz below, tighten the belt");
  for (const char* outside : {"201", "49", "abc", ""}) {
    engine.SetTargetText(outside);
    EXPECT_EQ(engine.Advice(), "") << outside;
  }

  // Silence has no peak of its own: the kept whole-hertz readout is judged.
  engine.SetTargetText("110");
  engine.Push(std::vector<float>(8192, 0.0f));
  ASSERT_EQ(engine.results().size(), 1u);
  ASSERT_FALSE(engine.results()[0].reading.has_estimate());
  EXPECT_EQ(engine.Advice(), "124 Hz, target 110: 14 Hz above, slacken the belt");

  engine.Reset();  // Stop keeps the last block
  EXPECT_NE(engine.Advice(), "");
  ASSERT_TRUE(engine.Configure(5512, 8192));  // a new recording has none
  EXPECT_EQ(engine.Advice(), "");
}

TEST(EngineAdvice, TheLatestBlocksTensionFromItsEstimateElseItsReading) {
  Engine engine;
  ASSERT_TRUE(engine.Configure(5512, 8192));
  bool from_estimate = true;
  EXPECT_TRUE(std::isnan(engine.LatestTensionN(200, 75, from_estimate)));
  EXPECT_FALSE(from_estimate);

  engine.Push(Floats(testing::ToPcm16(testing::Tones(5512, 8192 / 5512.0, {{124.3, 0.3}}))));
  const double estimate = engine.results().at(0).reading.estimate_hz;
  EXPECT_EQ(engine.LatestTensionN(200, 75, from_estimate), SpanTensionN(200, 75, estimate));
  EXPECT_TRUE(from_estimate);
  EXPECT_TRUE(std::isnan(engine.LatestTensionN(0.5, 75, from_estimate))) << "span too short";

  engine.Push(std::vector<float>(8192, 0.0f));  // the kept readout, 124
  EXPECT_EQ(engine.LatestTensionN(200, 75, from_estimate), SpanTensionN(200, 75, 124));
  EXPECT_FALSE(from_estimate);
}

// The microphone runs at whatever rate the browser chose; the engine resamples it as
// quorvel-measure resamples a recording (audio/resampler then audio/block_stream), and how the
// sound is cut into pushes changes nothing.
struct Reading {
  std::string readout;
  double estimate_hz, level_db;
  bool operator==(const Reading&) const = default;
};

std::vector<Reading> Readings(const std::vector<BlockResult>& results) {
  std::vector<Reading> out;
  for (const BlockResult& r : results)
    out.push_back({r.reading.readout, r.reading.estimate_hz, r.reading.peak_level_db});
  return out;
}

// The engine at 5512 Hz, N = 8192, fed `sound` at `input_rate` in pieces of the given sizes.
std::vector<Reading> EngineReadings(const std::vector<float>& sound, std::int32_t input_rate,
                                    std::vector<std::size_t> pieces) {
  Engine engine;
  EXPECT_TRUE(engine.Configure(5512, 8192));
  EXPECT_TRUE(engine.SetInputRate(input_rate));
  std::vector<Reading> out;
  for (std::size_t at = 0, k = 0; at < sound.size(); ++k) {
    const std::size_t n = std::min(pieces[k % pieces.size()], sound.size() - at);
    engine.Push(std::span<const float>(sound).subspan(at, n));
    for (const Reading& r : Readings(engine.results())) out.push_back(r);
    at += n;
  }
  return out;
}

std::vector<float> Floats(const std::vector<double>& samples) {
  std::vector<float> out;
  for (std::int16_t v : testing::ToPcm16(samples)) out.push_back(static_cast<float>(v) / 32768.0f);
  return out;
}

TEST(EngineInputRate, AMicrophoneAtAnyRateReadsAsQuorvelMeasureReadsTheSameSound) {
  for (const std::int32_t input_rate : {48000, 44100}) {
    SCOPED_TRACE(input_rate);
    const std::vector<float> sound =
        Floats(testing::Plucks(input_rate, 4, 1.2, {{146.0, 0.4}, {292.0, 0.1}}));
    // quorvel-measure's way: the whole recording through the converter, then the blocks.
    std::string error;
    Resampler resampler(input_rate, 5512, error);
    ASSERT_TRUE(resampler.ok()) << error;
    std::vector<std::int16_t> converted;
    ASSERT_TRUE(resampler.Push(sound, /*last=*/false, converted));
    BlockStream stream(5512, 8192);
    std::vector<Reading> expected;
    stream.Push(std::span<const std::int16_t>(converted), [&](const BlockReading& r) {
      expected.push_back({r.readout, r.estimate_hz, r.peak_level_db});
    });
    ASSERT_EQ(expected.size(), 3u);
    EXPECT_EQ(expected[1].readout, "146");

    struct Case { const char* name; std::vector<std::size_t> pieces; } cases[] = {
        {"all at once", {sound.size()}},
        {"render quanta of 128", {128}},
        {"the page's batches", {1152}},
        {"uneven pieces", {1, 500, 77, 4096, 3}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(EngineReadings(sound, input_rate, c.pieces), expected);
    }
  }
}

TEST(EngineInputRate, AfterAGapTheBlocksStartAfreshAsANewRecordingWould) {
  const std::vector<float> before = Floats(testing::Tones(48000, 1.0, {{110.0, 0.3}}));
  const std::vector<float> after =
      Floats(testing::Plucks(48000, 3, 1.2, {{146.0, 0.4}, {292.0, 0.1}}));
  Engine engine;
  ASSERT_TRUE(engine.Configure(5512, 8192));
  ASSERT_TRUE(engine.SetInputRate(48000));
  engine.Push(before);
  EXPECT_TRUE(engine.results().empty());  // less than a block
  engine.Reset();  // the gap
  std::vector<Reading> got;
  for (std::size_t at = 0; at < after.size(); at += 1152) {
    engine.Push(std::span<const float>(after).subspan(at, std::min<std::size_t>(1152, after.size() - at)));
    for (const Reading& r : Readings(engine.results())) got.push_back(r);
  }
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got, EngineReadings(after, 48000, {after.size()}));
}

TEST(EngineInputRate, RatesABrowserMayRunAtAndNoOthers) {
  Engine engine;
  EXPECT_EQ(engine.input_rate(), 5512);  // until told, the reading rate: a plain copy
  ASSERT_TRUE(engine.Configure(22050, 512));
  EXPECT_EQ(engine.input_rate(), 22050);
  struct Case { std::int32_t rate; bool taken; } cases[] = {
      {48000, true}, {44100, true}, {96000, true}, {768000, true}, {1000, true},
      {999, false},  {768001, false}, {0, false}, {-48000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    const std::int32_t was = engine.input_rate();
    EXPECT_EQ(engine.SetInputRate(c.rate), c.taken);
    EXPECT_EQ(engine.input_rate(), c.taken ? c.rate : was);
  }
  // A new reading rate or length keeps the microphone's rate.
  ASSERT_TRUE(engine.SetInputRate(48000));
  ASSERT_TRUE(engine.Configure(11025, 4096));
  EXPECT_EQ(engine.input_rate(), 48000);
}

// ---- plucks: the core's pluck meter beside the blocks, and the series the page shows

using testing::BeltPartials;
using testing::Strike;

// `strikes` in `seconds` of room noise at -50 dBFS, at 5512 Hz as the engine's floats.
std::vector<float> StruckSound(double seconds, const std::vector<Strike>& strikes) {
  return Floats(
      testing::Struck(5512, seconds, strikes, testing::RoomNoise(5512, seconds, 0.00316)));
}

// What a PluckMeter of its own finds in the same sound (quorvel-measure's way), up to `end`
// samples, then finished as at a recording's end.
std::vector<PluckReading> MeterPlucks(const std::vector<float>& sound, std::size_t end) {
  PluckMeter meter(5512, 8192);
  std::vector<PluckReading> out;
  const auto keep = [&](const PluckReading& p) { out.push_back(p); };
  meter.Push(std::span<const float>(sound).first(end), keep);
  meter.Finish(keep);
  return out;
}

void ExpectSamePluck(const PluckResult& got, const PluckReading& want) {
  EXPECT_EQ(got.pluck.onset_sample, want.onset_sample);
  EXPECT_EQ(got.pluck.end, want.end);
  EXPECT_EQ(got.pluck.measured_samples, want.measured_samples);
  EXPECT_EQ(got.pluck.reading.readout, want.reading.readout);
  EXPECT_EQ(got.pluck.reading.estimate_hz, want.reading.estimate_hz);
  EXPECT_EQ(got.pluck.reading.peak_level_db, want.reading.peak_level_db);
  EXPECT_EQ(got.pluck.clear, want.clear);
  EXPECT_EQ(got.pluck.lower_peak_hz, want.lower_peak_hz);
}

TEST(EnginePlucks, ArePluckMetersOnTheSameSamplesHoweverTheSoundIsCut) {
  // The third strike comes 0.3 s into the second's ring-down and cuts it short.
  const std::vector<float> sound = StruckSound(
      9, {{1.0, BeltPartials(124, 0.3)}, {3.5, BeltPartials(126, 0.3)},
          {3.8, BeltPartials(126, 0.3)}, {6.2, {{65, 0.08}, {130, 0.3}, {195, 0.05}}}});
  const std::vector<PluckReading> expected = MeterPlucks(sound, sound.size());
  ASSERT_EQ(expected.size(), 4u);
  ASSERT_EQ(expected[1].end, PluckEnd::kNextPluck);
  ASSERT_TRUE(expected[3].lower_peak_hz.has_value());

  struct Case { const char* name; std::vector<std::size_t> pieces; } cases[] = {
      {"all at once", {sound.size()}},
      {"render quanta of 128", {128}},
      {"uneven pieces", {1, 500, 77, 4096, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine engine;
    ASSERT_TRUE(engine.Configure(5512, 8192));
    std::vector<PluckResult> got;
    for (std::size_t at = 0, k = 0; at < sound.size(); ++k) {
      const std::size_t n = std::min(c.pieces[k % c.pieces.size()], sound.size() - at);
      engine.Push(std::span<const float>(sound).subspan(at, n));
      got.insert(got.end(), engine.plucks().begin(), engine.plucks().end());
      at += n;
    }
    engine.Reset();  // Stop: the last pluck's window is not full yet
    got.insert(got.end(), engine.plucks().begin(), engine.plucks().end());
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(got[i].number, static_cast<std::int64_t>(i + 1));
      ExpectSamePluck(got[i], expected[i]);
      EXPECT_EQ(got[i].hint_hz, HarmonicHintHz(expected[i], engine.target_hz()));
    }
  }
}

// Stop measures a pluck still waiting for its window on what it has, as a recording's end does;
// what comes after starts a fresh detector, counted from its own first sample, so no pluck spans
// a Stop. The series goes on across it.
TEST(EnginePlucks, AStopMeasuresTheWaitingPluckAndNoPluckSpansIt) {
  const std::vector<float> sound = StruckSound(3, {{1.0, BeltPartials(124, 0.3)}});
  const std::size_t stop_at = 5512 * 3 / 2;  // 0.44 s of the window's 1.49 s
  Engine engine;
  ASSERT_TRUE(engine.Configure(5512, 8192));
  engine.Push(std::span<const float>(sound).first(stop_at));
  EXPECT_TRUE(engine.plucks().empty());
  engine.Reset();
  ASSERT_EQ(engine.plucks().size(), 1u);
  const std::vector<PluckReading> cut = MeterPlucks(sound, stop_at);
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(cut[0].end, PluckEnd::kStreamEnd);
  ExpectSamePluck(engine.plucks()[0], cut[0]);
  engine.Reset();  // nothing pushed since: nothing to measure
  EXPECT_TRUE(engine.plucks().empty());

  // The same sound again after the Stop: its pluck has its onset at the same place, counted from
  // the new start, and a full window.
  engine.Push(sound);
  ASSERT_EQ(engine.plucks().size(), 1u);
  EXPECT_EQ(engine.plucks()[0].number, 2);
  ExpectSamePluck(engine.plucks()[0], MeterPlucks(sound, sound.size())[0]);
  EXPECT_EQ(engine.Series().summary.count, 2);
}

TEST(EngineSeries, SettingsOutsideTheirRangesAreRefusedAndChangeNothing) {
  Engine engine;
  EXPECT_EQ(engine.series_plucks(), kDefaultSeriesPlucks);
  EXPECT_EQ(engine.tolerance_hz(), kDefaultToleranceHz);
  struct Case { double value; bool taken; } plucks[] = {
      {1, true}, {10, true}, {0, false}, {11, false},
      {2.5, false}, {std::nan(""), false}, {5, true},
  }, tolerances[] = {
      {0.1, true}, {20, true}, {0.05, false}, {20.5, false}, {-1, false},
      {std::nan(""), false}, {INFINITY, false}, {2.5, true},
  };
  for (const Case& c : plucks) {
    const int was = engine.series_plucks();
    EXPECT_EQ(engine.SetSeriesPlucks(c.value), c.taken) << c.value;
    EXPECT_EQ(engine.series_plucks(), c.taken ? static_cast<int>(c.value) : was) << c.value;
  }
  for (const Case& c : tolerances) {
    const double was = engine.tolerance_hz();
    EXPECT_EQ(engine.SetTolerance(c.value), c.taken) << c.value;
    EXPECT_EQ(engine.tolerance_hz(), c.taken ? c.value : was) << c.value;
  }
}

// The series is the core's Summarise over every pluck heard, whatever K, though the engine keeps
// only what a series can take; its band, advice and hint follow the current target and tolerance.
TEST(EngineSeries, TheLatestPlucksThatCountAgainstTheCurrentTargetAndTolerance) {
  std::vector<Strike> strikes;
  for (int k = 0; k < 12; ++k) strikes.push_back({1.0 + 2.0 * k, BeltPartials(120 + 0.7 * k, 0.3)});
  // A whistle whose peak does not stand clear of the band (no pluck for the series), and one with
  // a strong 2nd harmonic.
  strikes.push_back({25.0, {{800, 0.3}}, 0.2, 0.0});
  strikes.push_back({27.0, {{65, 0.08}, {130, 0.3}, {195, 0.05}}});
  const std::vector<float> sound = StruckSound(29.5, strikes);
  Engine engine;
  ASSERT_TRUE(engine.Configure(5512, 8192));
  ASSERT_TRUE(engine.SetTargetText("124"));
  std::vector<PluckReading> all;
  for (std::size_t at = 0; at < sound.size(); at += 1152) {
    const std::size_t n = std::min<std::size_t>(1152, sound.size() - at);
    engine.Push(std::span<const float>(sound).subspan(at, n));
    for (const PluckResult& r : engine.plucks()) all.push_back(r.pluck);
  }
  ASSERT_EQ(all.size(), 14u);
  ASSERT_FALSE(CountsInSeries(all[12]));

  for (int k = kMinSeriesPlucks; k <= kMaxSeriesPlucks; ++k) {
    SCOPED_TRACE(k);
    ASSERT_TRUE(engine.SetSeriesPlucks(k));
    const SeriesResult r = engine.Series();
    const SeriesSummary want = Summarise(all, k, kDefaultToleranceHz);
    EXPECT_EQ(r.summary.count, want.count);
    EXPECT_EQ(r.summary.mean_hz, want.mean_hz);
    EXPECT_EQ(r.summary.spread_hz, want.spread_hz);
    EXPECT_EQ(r.summary.steady, want.steady);
    ASSERT_EQ(r.estimates_hz.size(), static_cast<std::size_t>(k));
    EXPECT_EQ(r.estimates_hz.back(), all.back().reading.estimate_hz) << "oldest first";
    ASSERT_TRUE(r.band.has_value());
    EXPECT_EQ(*r.band, JudgeBand(want.mean_hz, 124, kDefaultToleranceHz));
    EXPECT_EQ(r.advice, BandAdvice(want.mean_hz, 124, kDefaultToleranceHz));
    const SeriesHint hint = SummariseHints(all, k, 124);
    EXPECT_EQ(r.hint.count, hint.count);
    EXPECT_EQ(r.hint_text, SeriesHintText(want, hint));
  }

  // One pluck: the one at 130 Hz, whose 2nd harmonic is strongest; a wide tolerance puts it in
  // band.
  ASSERT_TRUE(engine.SetSeriesPlucks(1));
  ASSERT_TRUE(engine.SetTolerance(10));
  const SeriesResult one = engine.Series();
  EXPECT_EQ(one.summary.count, 1);
  EXPECT_TRUE(one.summary.steady);
  EXPECT_EQ(one.band, BandVerdict::kInBand);
  EXPECT_EQ(one.hint.count, 1);
  EXPECT_EQ(one.hint_text.rfind("by 1 of the 1 pluck the belt may ring at f/2, 65.", 0), 0u)
      << one.hint_text;
  EXPECT_EQ(engine.SeriesTensionN(200, 75), SpanTensionN(200, 75, one.summary.mean_hz));

  // A target outside the plotted band: no verdict, as the block advice gives none.
  engine.SetTargetText("201");
  EXPECT_FALSE(engine.Series().band.has_value());
  EXPECT_EQ(engine.Series().advice, "");

  engine.NewSeries();  // Start
  EXPECT_EQ(engine.Series().summary.count, 0);
  EXPECT_TRUE(engine.Series().estimates_hz.empty());
  EXPECT_TRUE(std::isnan(engine.SeriesTensionN(200, 75)));
}

TEST(EngineSeries, ANewRateOrLengthStartsANewSeries) {
  const std::vector<float> sound = StruckSound(3, {{0.5, BeltPartials(124, 0.3)}});
  Engine engine;
  ASSERT_TRUE(engine.Configure(5512, 8192));
  engine.Push(sound);
  ASSERT_EQ(engine.Series().summary.count, 1);
  engine.Push(std::span<const float>(sound).first(5512));  // a second pluck, waiting for its window
  ASSERT_TRUE(engine.Configure(5512, 4096));
  EXPECT_EQ(engine.Series().summary.count, 0);
  EXPECT_TRUE(engine.plucks().empty());
  engine.Reset();
  EXPECT_TRUE(engine.plucks().empty()) << "the waiting pluck went with the old settings";
  engine.Push(sound);
  ASSERT_EQ(engine.plucks().size(), 1u);
  EXPECT_EQ(engine.plucks()[0].number, 1);
}

TEST(CallListCanvas, SixFloatsACallAndOnlyTheColoursLow24Bits) {
  CallListCanvas canvas;
  canvas.SetBackColor(-256);  // a colour with a top byte: drawn as its low 24 bits
  canvas.SetScale(-100, -100, 1200, 2400);
  canvas.Clear();
  canvas.Line(1.5f, -2, 3, 1040, 0x00FFFF);
  ASSERT_EQ(canvas.count(), 4u);
  const std::vector<float> expected = {
      0, 0, 0, 0, 0, 0xFFFF00,  1, -100, -100, 1200, 2400, 0,
      2, 0, 0, 0, 0, 0,         3, 1.5f, -2, 3, 1040, 0x00FFFF,
  };
  EXPECT_EQ(std::vector<float>(canvas.data(), canvas.data() + 24), expected);
  canvas.Reset();
  EXPECT_EQ(canvas.count(), 0u);
}

}  // namespace
}  // namespace quorvel::web

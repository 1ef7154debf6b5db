// The web page's engine: the lists it accepts, blocks of contiguous samples with their numbers,
// the target box's text, the advice and tension of the latest block, and the frame it records for
// the page's canvas.
#include "web/core/engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "audio/block_path.h"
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

TEST(EngineAdvice, TensionOfASpanWithinTheFiguresQuorvelMeasureTakes) {
  EXPECT_NEAR(SpanTensionN(200, 75, 110), 145.2, 1e-9);
  EXPECT_NEAR(SpanFrequencyHz(200, 75, 145.2), 110, 1e-9);
  struct Case { const char* name; double span_mm, mass, value; } outside[] = {
      {"span too short", 0.5, 75, 110},   {"span too long", 20000, 75, 110},
      {"mass too small", 200, 0.01, 110}, {"span not a number", std::nan(""), 75, 110},
  };
  for (const Case& c : outside) {
    EXPECT_TRUE(std::isnan(SpanTensionN(c.span_mm, c.mass, c.value))) << c.name;
    EXPECT_TRUE(std::isnan(SpanFrequencyHz(c.span_mm, c.mass, 145.2))) << c.name;
  }
  EXPECT_TRUE(std::isnan(SpanTensionN(200, 75, -1))) << "a negative frequency";
  EXPECT_TRUE(std::isnan(SpanFrequencyHz(200, 75, 1e6))) << "a tension beyond the range";

  // A target from a tension is whole hertz, as the target box holds it.
  EXPECT_EQ(TensionTargetText(200, 75, 145.2), "110");
  EXPECT_EQ(TensionTargetText(200, 75, 150), "112");  // 111.80 Hz
  EXPECT_EQ(TensionTargetText(200, 75, 1e6), "");
  EXPECT_EQ(TensionTargetText(std::nan(""), 75, 145.2), "");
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

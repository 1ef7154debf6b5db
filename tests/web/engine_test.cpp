// The web page's engine: the lists it accepts, blocks of contiguous samples with their numbers,
// and the frame it records for the page's canvas.
#include "web/core/engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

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
  engine.SetTarget(160);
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
  engine.SetTarget(110);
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

// The page's advice and tension take any number from JavaScript: what the core's functions do not
// take gives an empty line or NaN rather than a wrong one.
TEST(EngineAdvice, TheCoresLinesForValuesItTakesAndNothingForOthers) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    bool estimate;
    double value, target;
    const char* line;
  } cases[] = {
      {"reading above", false, 124, 110, "124 Hz, target 110: 14 Hz above, slacken the belt"},
      {"reading on target", false, 110, 110, "110 Hz, target 110: on target"},
      {"reading not whole", false, 124.5, 110, ""},
      {"target not whole", false, 124, 110.5, ""},
      {"reading too large for the core", false, 3e9, 110, ""},
      {"reading not a number", false, std::nan(""), 110, ""},
      {"estimate below", true, 108.26, 112.37,
       "108.3 Hz, target 112.4: 4.1 Hz below, tighten the belt"},
      {"estimate infinite", true, kInf, 110, ""},
      {"target not a number", true, 110, std::nan(""), ""},
  };
  for (const Case& c : cases) {
    const std::string line = c.estimate ? FineAdvice(c.value, c.target)
                                        : ReadingAdvice(c.value, c.target);
    EXPECT_EQ(line, c.line) << c.name;
  }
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

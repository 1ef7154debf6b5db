// Plot frame: the grid frame call by call, the target line, the cursor readout and the captions of
// the level controls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plot/recording_canvas.h"
#include "plot/spectrum_plot.h"

namespace quorvel {
namespace {

constexpr std::int32_t kGrey70 = 0x464646;

// The frame written out by hand: 11 verticals, 9 horizontals, the cross and the target line.
std::vector<CanvasCall> ExpectedFrame(float scale, std::int32_t back, std::int32_t grid,
                                      float target_x) {
  // Back colour, then a scale with origin (-100, -100) and the same factor on both axes, then a
  // clear, before any line.
  std::vector<CanvasCall> calls = {
      {CanvasCall::Kind::kBackColor, 0, 0, 0, 0, back},
      {CanvasCall::Kind::kScale, -100, -100, scale, scale, 0},
      {CanvasCall::Kind::kClear},
  };
  // Verticals every 100 across 0..1000, 11 lines.
  for (float x : {0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000})
    calls.push_back(CanvasCall::Line(x, 0, x, 1000, grid));
  // Horizontals every 125, 9 lines.
  for (float y : {0, 125, 250, 375, 500, 625, 750, 875, 1000})
    calls.push_back(CanvasCall::Line(0, y, 1000, y, grid));
  // The centre cross reaches 20 beyond each edge of the 0..1000 square.
  calls.push_back(CanvasCall::Line(500, -20, 500, 1020, grid));
  calls.push_back(CanvasCall::Line(-20, 500, 1020, 500, grid));
  // The target line is last and always in colour 255, whatever the grid colour.
  calls.push_back(CanvasCall::Line(target_x, -20, target_x, 1020, 255));
  return calls;
}

TEST(DrawGrid, DrawsTheWholeFrameInOrder) {
  struct Case {
    bool small;
    std::int32_t back, grid;
    float scale;
  };
  // The small case doubles the scale, 1200 to 2400, and uses other colours.
  for (const Case& c : {Case{false, 0, kGrey70, 1200}, Case{true, 0x101010, 0xFFFFFF, 2400}}) {
    SCOPED_TRACE(c.small ? "small" : "normal");
    RecordingCanvas canvas;
    // With the first flag false a full frame is drawn; 110 Hz puts the target line at 400.002.
    DrawGrid(canvas, {false, c.small, c.back, c.grid, 110});
    EXPECT_EQ(canvas.calls, ExpectedFrame(c.scale, c.back, c.grid, 400.002f));
    // 11 + 9 + 2 + 1 = 23 lines.
    EXPECT_EQ(canvas.Lines().size(), 23u);
  }
}

TEST(DrawGrid, OverwriteLeavesThePictureAlone) {
  RecordingCanvas canvas;
  // With the first flag set nothing is recorded, whatever the size, colours or target.
  DrawGrid(canvas, {true, false, 0, kGrey70, 110});
  DrawGrid(canvas, {true, true, 0xFFFFFF, 0, 150});
  EXPECT_TRUE(canvas.calls.empty());
}

TEST(DrawGrid, TargetLinePosition) {
  struct Case {
    double hz;
    float x;
  };
  // The cases fit x = (hz − 50) × 6.6667: 50 Hz gives 0, 125 Hz gives 75 × 6.6667 = 500.0025, and
  // 0 Hz gives −333.335.
  for (const Case& c : {Case{110, 400.002f}, Case{50, 0.0f}, Case{200, 1000.005f},
                        Case{125, 500.0025f}, Case{0, -333.335f}}) {
    SCOPED_TRACE(c.hz);
    // Exact float equality, so the result must match to the last bit.
    EXPECT_EQ(TargetX(c.hz), c.x);
    RecordingCanvas canvas;
    DrawGrid(canvas, {false, false, 0, kGrey70, c.hz});
    ASSERT_FALSE(canvas.calls.empty());
    EXPECT_EQ(canvas.calls.back(), CanvasCall::Line(c.x, -20, c.x, 1020, 255));
  }
}

TEST(CursorFrequencyText, SevenDigitsOfTheSingleValue) {
  struct Case {
    double x;
    const char* sep;
    const char* text;
  };
  // Roughly the inverse of TargetX: x = 100 gives 50 + 14.99992. Seven significant digits,
  // trailing zeros dropped (50), and the separator may be several bytes long.
  for (const Case& c : {Case{0, ".", "50"}, Case{100, ".", "64.99992"}, Case{500, ".", "124.9996"},
                        Case{1000, ".", "199.9993"}, Case{-100, ".", "35.00008"},
                        Case{100, ",", "64,99992"}, Case{2300, ",", "394,9983"},
                        Case{100, "\u066B", "64\u066B99992"}, Case{0, "\u066B", "50"}}) {
    EXPECT_EQ(CursorFrequencyText(c.x, c.sep), c.text) << "x = " << c.x;
  }
}

TEST(LevelCaptions, WholeNumbersWithUnits) {
  // Whole values print without a separator; a fractional value uses the separator passed in.
  EXPECT_EQ(RefLevelCaption(-10), "Ref: -10 dB");
  EXPECT_EQ(RefLevelCaption(-60), "Ref: -60 dB");
  EXPECT_EQ(RefLevelCaption(0), "Ref: 0 dB");
  EXPECT_EQ(DbPerDivCaption(8), "8 dB/div");
  EXPECT_EQ(DbPerDivCaption(10), "10 dB/div");
  EXPECT_EQ(T2OffsetCaption(10), "10 dB");
  EXPECT_EQ(T2OffsetCaption(-60), "-60 dB");
  EXPECT_EQ(RefLevelCaption(-2.5f, ","), "Ref: -2,5 dB");
  EXPECT_EQ(DbPerDivCaption(2.5f, "\u066B"), "2\u066B5 dB/div");
}

TEST(RedrawBinCount, HalfTheLengthHalvesToEven) {
  // Even lengths halve exactly; odd ones land on .5, and ties go to the even neighbour.
  EXPECT_EQ(RedrawBinCount(8192), 4096);
  EXPECT_EQ(RedrawBinCount(64), 32);
  EXPECT_EQ(RedrawBinCount(5), 2);  // 2.5 -> 2
  EXPECT_EQ(RedrawBinCount(7), 4);  // 3.5 -> 4
}

}  // namespace
}  // namespace quorvel

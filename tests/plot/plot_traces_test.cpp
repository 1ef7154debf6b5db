// Trace plotting: frame first, the segments of both traces in their order and colours, the peak
// marker last; and one standard redraw from levels to lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plot/recording_canvas.h"
#include "plot/spectrum_plot.h"

namespace quorvel {
namespace {

// The first flag is off, so PlotTraces draws the frame from DrawGrid first;
// OverwriteAddsTracesWithoutAFrame turns it on and gets no grid calls at all. The grid colour
// 0x464646 is checked in TraceColors.
constexpr GridSettings kGrid{false, false, 0, 0x464646, 110};
// The line calls DrawGrid makes for kGrid: the last two are a grid line and the red target line,
// so trace segments start at this index in Lines().
constexpr std::size_t kGridLines = 23;

class PlotTracesTest : public ::testing::Test {
 protected:
  // n points per trace with coordinates that are not exact singles, end markers at n (none when
  // the points fill the arrays).
  void MakePoints(int n) {
    // Each x is a multiple of 4.3 and each y ends in .1 or .7, so none is exact as a float;
    // Segment must narrow them the same way the canvas does.
    for (int k = 0; k < n; ++k) {
      x1[k] = x2[k] = k * 4.3;
      y1[k] = 100.1 + k;
      y2[k] = 300.7 - k;
    }
    // With n equal to the array size no marker fits, and the plot runs to the array's end.
    if (n < kTraceArraySize) x1[n] = x2[n] = kEndMarker;
  }

  void Plot(std::int32_t color = 0x10FF10, bool bw = false, std::int32_t brightness = 70,
            const GridSettings& grid = kGrid) {
    // Cleared per call, so a test looping over cases sees only this pass's calls.
    canvas.calls.clear();
    PlotTraces(canvas, color, bw, brightness, show_trace2, grid, x1.data(), y1.data(), x2.data(),
               y2.data(), label10);
  }

  // Expected line from point i - 1 to point i, so i must be at least 1; segment k is drawn from
  // points k - 1 and k.
  static CanvasCall Segment(const std::vector<double>& x, const std::vector<double>& y, int i,
                            std::int32_t color) {
    return CanvasCall::Line(static_cast<float>(x[i - 1]), static_cast<float>(y[i - 1]),
                            static_cast<float>(x[i]), static_cast<float>(y[i]), color);
  }

  // Records DrawGrid on its own canvas, giving the exact call prefix a framed plot must begin
  // with.
  static std::vector<CanvasCall> GridCalls(const GridSettings& grid) {
    RecordingCanvas c;
    DrawGrid(c, grid);
    return c.calls;
  }

  std::vector<double> x1 = std::vector<double>(kTraceArraySize, 0.0);
  std::vector<double> y1 = x1, x2 = x1, y2 = x1;
  bool show_trace2 = false;
  std::string label10 = kLabel10StartText;
  RecordingCanvas canvas;
};

TEST_F(PlotTracesTest, FrameThenSegmentsThenMarker) {
  struct Case {
    int points;
    std::size_t segments;
  };
  const std::vector<CanvasCall> grid = GridCalls(kGrid);
  // n points give n - 1 segments and one point gives none; 223 is the point count of the standard
  // 5512 Hz, N = 8192 band.
  for (const Case& c : {Case{223, 222}, Case{2, 1}, Case{1, 0}, Case{8193, 8192}, Case{8194, 8193}}) {
    SCOPED_TRACE(c.points);
    MakePoints(c.points);
    Plot();
    // Grid calls, then the segments, then one marker line.
    ASSERT_EQ(canvas.calls.size(), grid.size() + c.segments + 1);
    EXPECT_TRUE(std::equal(grid.begin(), grid.end(), canvas.calls.begin()));
    for (std::size_t k = 1; k <= c.segments; ++k)
      ASSERT_EQ(canvas.calls[grid.size() + k - 1], Segment(x1, y1, k, 0x10FF10)) << k;
    // With the start label text the marker stands at x = 0, spanning y -40 to 1040 in yellow.
    EXPECT_EQ(canvas.calls.back(), CanvasCall::Line(0, -40, 0, 1040, 0xFFFF));
  }
}

TEST_F(PlotTracesTest, Trace2SegmentComesBeforeTrace1Segment) {
  MakePoints(4);
  show_trace2 = true;
  Plot();
  const std::vector<CanvasCall> lines = canvas.Lines();
  // Four points give three segments per trace, drawn in pairs: trace 2's segment, then trace 1's.
  ASSERT_EQ(lines.size(), kGridLines + 2 * 3 + 1);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(lines[kGridLines + 2 * (i - 1)], Segment(x2, y2, i, 0x1080FF)) << i;
    EXPECT_EQ(lines[kGridLines + 2 * (i - 1) + 1], Segment(x1, y1, i, 0x10FF10)) << i;
  }
}

TEST_F(PlotTracesTest, TraceColors) {
  struct Case {
    std::int32_t color;
    bool bw;
    std::int32_t brightness;
    std::int32_t trace1, trace2;
  };
  MakePoints(2);
  show_trace2 = true;
  // In black and white, brightness 127 gives black traces and 128 white ones, whatever the colour
  // passed.
  for (const Case& c : {Case{0x10FF10, false, 70, 0x10FF10, 0x1080FF},
                        Case{255, false, 200, 255, 0x1080FF}, Case{0x10FF10, true, 70, 0, 0},
                        Case{0x10FF10, true, 127, 0, 0},
                        Case{255, true, 128, 0xFFFFFF, 0xFFFFFF}}) {
    SCOPED_TRACE(testing::Message() << "bw " << c.bw << ", brightness " << c.brightness);
    Plot(c.color, c.bw, c.brightness);
    const std::vector<CanvasCall> lines = canvas.Lines();
    ASSERT_EQ(lines.size(), kGridLines + 3);
    EXPECT_EQ(lines[kGridLines - 2].color, 0x464646) << "grid keeps its colour";
    EXPECT_EQ(lines[kGridLines - 1].color, 255) << "target line stays red";
    EXPECT_EQ(lines[kGridLines].color, c.trace2);
    EXPECT_EQ(lines[kGridLines + 1].color, c.trace1);
    EXPECT_EQ(lines[kGridLines + 2].color, 0xFFFF) << "marker stays yellow";
  }
}

TEST_F(PlotTracesTest, MarkerStandsAtTheKeptPosition) {
  MakePoints(3);
  label10 = "402.317909492187";
  Plot();
  EXPECT_EQ(canvas.calls.back(), CanvasCall::Line(402.317909f, -40, 402.317909f, 1040, 0xFFFF));
}

TEST_F(PlotTracesTest, OverwriteAddsTracesWithoutAFrame) {
  MakePoints(3);
  // The overwrite flag drops the frame: two segments and the marker make 3 calls.
  Plot(0x10FF10, false, 70, {true, false, 0, 0x464646, 110});
  ASSERT_EQ(canvas.calls.size(), 3u);
  EXPECT_EQ(canvas.calls[0], Segment(x1, y1, 1, 0x10FF10));
}

// The standard redraw at 5512 Hz with N = 8192 and one strong bin at 110 Hz.
TEST_F(PlotTracesTest, StandardRedrawFromLevels) {
  std::vector<double> trace1(kTraceArraySize, 0.0), trace2(kTraceArraySize, 0.0);
  trace1[164] = 40;
  // Bin 164 lies at 164 * 5512 / 8192 = 110.35 Hz, which reads as "110" and sits at x = 60.35 *
  // 1000 / 150 = 402.32.
  const TraceScaling scaling{false, false, 0, 10, 0, 8192, 5512, RedrawBinCount(8192)};
  const std::string readout = ScaleTraces(
      canvas, scaling, {trace1.data(), trace2.data(), x1.data(), y1.data(), x2.data(), y2.data()},
      label10);
  EXPECT_EQ(readout, "110");
  Plot();
  const std::vector<CanvasCall> lines = canvas.Lines();
  // 223 points in the band give 222 segments, plus the marker.
  ASSERT_EQ(lines.size(), kGridLines + 222 + 1);
  // The strong bin is point 164 - 75 and is drawn at its height 125.
  EXPECT_EQ(lines[kGridLines + 88].d, 125.0f);
  EXPECT_EQ(lines[kGridLines + 89].b, 125.0f);
  EXPECT_NEAR(lines.back().a, 402.3179, 1e-4);
}

}  // namespace
}  // namespace quorvel

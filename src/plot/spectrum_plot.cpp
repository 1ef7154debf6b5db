#include "plot/spectrum_plot.h"

#include <algorithm>
#include <cmath>

#include "support/conversions.h"

namespace quorvel {
namespace {

// Frequency-to-x factor of the target line and the cursor readout (and, reading back, of the
// peak readout). The traces use the exact 1000 / 150 and the stored peak 6.66667; the three
// differ in the last digits and each result keeps its own.
constexpr double kHzToX = 6.6667;
constexpr double kHzToPeakX = 6.66667;

constexpr float kBandLowHz = 50.0f;     // at x = 0
constexpr float kBandHighHz = 200.0f;   // at x = kPlotWidth
constexpr float kPlotWidth = 1000.0f;
constexpr float kPeakMinHz = 55.0f;     // the peak must lie strictly above this
constexpr float kTopAboveRefDb = 50.0f;  // the level at y = 0, above the reference level
constexpr int kDivisions = 8;           // from y = 0 to the bottom line
constexpr double kUnitsPerDiv = kBottomLine / kDivisions;  // 125
constexpr int kVerticalLines = 11;      // every 15 Hz, both ends included
constexpr double kTopClamp = -50.0;     // 0.4 of a division above the frame

constexpr std::int32_t kWhite = 0xFFFFFF;
constexpr std::int32_t kBlack = 0;

// Height of a value `v` dB below the top line, with `per_div` dB per division.
double Height(double v, double per_div) { return v / per_div * kUnitsPerDiv; }

double ClampHeight(double y) {
  if (y < kTopClamp) y = kTopClamp;
  if (y > kBottomLine) y = kBottomLine;
  return y;
}

}  // namespace

float TargetX(double target_hz) { return static_cast<float>((target_hz - kBandLowHz) * kHzToX); }

void DrawGrid(Canvas& canvas, const GridSettings& g) {
  // While overwriting, frames pile up on the picture as it is: no colour, scale or clear.
  if (g.overwrite) return;
  canvas.SetBackColor(g.back_color);
  const float s = g.small ? 2400.0f : 1200.0f;
  canvas.SetScale(-100.0f, -100.0f, s, s);
  canvas.Clear();
  // 11 vertical and 9 horizontal lines, both ends included; whole-number steps (100 and 125)
  // keep every position exact.
  const auto bottom = static_cast<float>(kBottomLine);
  for (int i = 0; i <= kVerticalLines - 1; ++i) {
    const float x = kPlotWidth / (kVerticalLines - 1) * static_cast<float>(i);
    canvas.Line(x, 0.0f, x, bottom, g.grid_color);
  }
  for (int i = 0; i <= kDivisions; ++i) {
    const float y = static_cast<float>(kUnitsPerDiv) * static_cast<float>(i);
    canvas.Line(0.0f, y, kPlotWidth, y, g.grid_color);
  }
  // The centre cross and the target line reach 20 units beyond the frame.
  canvas.Line(500.0f, -20.0f, 500.0f, 1020.0f, g.grid_color);
  canvas.Line(-20.0f, 500.0f, 1020.0f, 500.0f, g.grid_color);
  const float xt = TargetX(g.target_hz);
  canvas.Line(xt, -20.0f, xt, 1020.0f, kTargetLineColor);
}

std::string CursorFrequencyText(double x, std::string_view decimal_sep) {
  return SingleToText(static_cast<float>(x / kHzToX + kBandLowHz), decimal_sep);
}

double LevelHeight(float sngRefLevel, float sngDbPerDiv, double level_db) {
  return Height((sngRefLevel + kTopAboveRefDb) - level_db, sngDbPerDiv);
}

double PeakPositionHz(double xp) { return xp / kHzToPeakX + kBandLowHz; }

std::int32_t RedrawBinCount(double dblBins) { return RoundToInt32(dblBins / 2).value_or(0); }

float BinFrequencyHz(std::int32_t i, double dblBins, std::int32_t rate) {
  // Quotient and product in double, the frequency itself kept as a single.
  return static_cast<float>(static_cast<double>(static_cast<float>(i)) / dblBins * rate);
}

bool InPeakBand(float hz) { return hz > kPeakMinHz && hz <= kBandHighHz; }

std::string ScaleTraces(Canvas& canvas, const TraceScaling& s, const TraceArrays& a,
                        std::string& label10) {
  double best = kBottomLine;  // the first peak must pass AboveBottomLine, each later one beat it
  int j = 0;  // next point index
  const float r = s.sngRefLevel + kTopAboveRefDb;
  const double per_div = s.sngDbPerDiv;
  float x = 0.0f;
  // Bins beyond the arrays cannot be scaled; the window never asks for more than 8192.
  const int count = std::min(s.count, kTraceArraySize - 1);

  for (int i = 0; i <= count; ++i) {
    // The peak test ranks the unclamped height: clamping is for drawing only, and several bins
    // clipped at the top would otherwise tie and hand the peak to the lowest of them.
    const double h =
        s.blnTraceMath
            ? Height((a.dblTrace2[i] - a.dblTrace1[i]) + s.sngRefLevel, per_div)
            : LevelHeight(s.sngRefLevel, s.sngDbPerDiv, a.dblTrace1[i]);
    a.dblY1[j] = ClampHeight(h);
    if (s.blnShowTrace2)
      a.dblY2[j] = ClampHeight(Height((r - a.dblTrace2[i]) + s.sngT2Offset, per_div));

    const float f = BinFrequencyHz(i, s.dblBins, s.lngSampleRate);
    if (f < kBandLowHz) x = 0.0f;
    const bool in_band = f >= kBandLowHz && f <= kBandHighHz;
    if (in_band) {
      x = (f - kBandLowHz) * kPlotWidth / (kBandHighHz - kBandLowHz);
      // The peak always follows trace 1 (the difference curve in difference mode), also while
      // trace 2 is shown: the readout is the belt's live frequency, not the stored one.
      if (InPeakBand(f) && h < best) {
        best = h;
        // Written with '.' and read back with Val: one format whatever the user's locale.
        label10 = DoubleToText(static_cast<double>(f - kBandLowHz) * kHzToPeakX, ".");
      }
    }
    if (f > kBandHighHz) break;  // heights already stored at j, the end marker's index
    a.dblX1[j] = x;
    a.dblX1[j + 1] = kEndMarker;
    a.dblX2[j] = x;
    a.dblX2[j + 1] = kEndMarker;
    if (in_band) ++j;
  }

  const double xm = Val(label10);
  const float xmf = static_cast<float>(xm);
  canvas.Line(xmf, -20.0f, xmf, 1020.0f, kScalePeakLineColor);
  return DoubleToText(std::floor(xm / kHzToX + kBandLowHz), ".");
}

void PlotTraces(Canvas& canvas, std::int32_t color, bool bw, std::int32_t grid_brightness,
                bool show_trace2, const GridSettings& grid, const double* dblX1,
                const double* dblY1, const double* dblX2, const double* dblY2,
                const std::string& label10) {
  std::int32_t c1 = color;
  std::int32_t c2 = kTrace2Color;
  if (bw) {
    c1 = grid_brightness > 127 ? kWhite : kBlack;
    c2 = c1;
  }

  DrawGrid(canvas, grid);

  for (int i = 1; i < kTraceArraySize; ++i) {
    if (show_trace2 && dblX2[i] != kEndMarker) {
      canvas.Line(static_cast<float>(dblX2[i - 1]), static_cast<float>(dblY2[i - 1]),
                  static_cast<float>(dblX2[i]), static_cast<float>(dblY2[i]), c2);
    }
    if (dblX1[i] == kEndMarker) break;
    canvas.Line(static_cast<float>(dblX1[i - 1]), static_cast<float>(dblY1[i - 1]),
                static_cast<float>(dblX1[i]), static_cast<float>(dblY1[i]), c1);
  }

  // Last, so it lies on top and sticks out further than the target line.
  const float xm = static_cast<float>(Val(label10));
  canvas.Line(xm, -40.0f, xm, 1040.0f, kPeakMarkerColor);
}

std::string RefLevelCaption(float sngRefLevel, std::string_view decimal_sep) {
  return "Ref: " + SingleToText(sngRefLevel, decimal_sep) + " dB";
}

std::string DbPerDivCaption(float sngDbPerDiv, std::string_view decimal_sep) {
  return SingleToText(sngDbPerDiv, decimal_sep) + " dB/div";
}

std::string T2OffsetCaption(float sngT2Offset, std::string_view decimal_sep) {
  return SingleToText(sngT2Offset, decimal_sep) + " dB";
}

}  // namespace quorvel

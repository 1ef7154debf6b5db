// The spectrum plot: frame, grid and target line; scaling of the decibel traces to plot
// coordinates with the peak finder; drawing of the traces and the peak marker; the texts of the
// cursor readout and the level controls. Pure functions over values and arrays: the window reads
// its controls, calls these and shows the texts they return. Nothing here allocates per bin.
//
// Plot coordinates: x 0..1000 is 50..200 Hz, y 0 (top) .. 1000 (bottom) is eight divisions of
// 125 units; the picture shows -100..1100 on both axes (-100..2300 in the small-screen mode).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "plot/canvas.h"

namespace quorvel {

// Size of each coordinate array (indices 0..8193).
inline constexpr int kTraceArraySize = 8194;
// x value that marks the index after a trace's last point; readers compare for equality.
inline constexpr double kEndMarker = 9999.0;
// Text of the peak-position label before any peak has been found; it reads as 0.
inline constexpr const char* kLabel10StartText = "Label10";

inline constexpr std::int32_t kTargetLineColor = 0x0000FF;  // red
inline constexpr std::int32_t kPeakMarkerColor = 0x00FFFF;  // yellow
inline constexpr std::int32_t kTrace2Color = 0x1080FF;      // orange
// The scaling pass's own peak line. Its colour value is -256, which has a top byte and is no
// plain colour; we draw its low 24 bits (cyan). The next grid clears it, so it
// shows only while "Overwrite" is checked.
inline constexpr std::int32_t kScalePeakLineColor = 0xFFFF00;

// What DrawGrid reads from the window.
struct GridSettings {
  bool overwrite;            // "Overwrite" checked: draw nothing, keep the picture
  bool small;                // "Small" checked: user width and height 2400 instead of 1200
  std::int32_t back_color;   // &H00BBGGRR
  std::int32_t grid_color;   // &H00BBGGRR, grid and centre cross
  double target_hz;          // numeric value of the target text (any value; 0 when empty)
};

// x of the target line for a target frequency `target_hz` in Hz: float((v - 50) * 6.6667).
// 110 -> 400.002, 50 -> 0, 200 -> 1000.005, 0 -> -333.335. Any finite input.
float TargetX(double target_hz);

// Prepares the picture for a new frame: unless `g.overwrite`, sets the back colour, the scale
// (-100, -100, s, s) with s = 2400 when small else 1200, clears, and draws 11 vertical and
// 9 horizontal grid lines, the centre cross and the red target line at TargetX(g.target_hz)
// from y = -20 to 1020 — 23 lines in that order. With `g.overwrite` it makes no call at all.
void DrawGrid(Canvas& canvas, const GridSettings& g);

// Cursor readout for a pointer at plot x (user units, any value): the frequency
// float(x / 6.6667 + 50) with at most 7 significant digits and `decimal_sep` (UTF-8) as the
// separator.
// 0 -> "50", 100 -> "64.99992", 1000 -> "199.9993", -100 -> "35.00008".
std::string CursorFrequencyText(double x, std::string_view decimal_sep);

// Scaling values, named as the window names them.
struct TraceScaling {
  bool blnTraceMath;           // trace 1 is drawn as trace 2 - trace 1 (difference mode)
  bool blnShowTrace2;          // trace 2 is scaled (and drawn)
  float sngRefLevel;           // reference level in dB, whole number -60..60
  float sngDbPerDiv;           // dB per division, whole number 2..10 (never 0)
  float sngT2Offset;           // trace-2 offset in dB, whole number -60..60
  double dblBins;              // FFT length N (> 0)
  std::int32_t lngSampleRate;  // sample rate in Hz (> 0)
  std::int32_t count;          // last bin index to consider, 0..8193; the window passes N/2
};

// The arrays a scaling pass reads and writes; each points at kTraceArraySize doubles.
struct TraceArrays {
  const double* dblTrace1;  // levels in dB per bin (read, bins 0..count)
  const double* dblTrace2;  // stored trace 2 in dB (read in difference mode or while shown)
  double* dblX1;            // written: trace-1 x per point, end marker after the last point
  double* dblY1;            // written: trace-1 y per point
  double* dblX2;            // written: same x values and end marker as dblX1
  double* dblY2;            // written only while trace 2 is shown
};

// Height y of a trace-1 level `level_db` (dB) before it is clamped to the frame:
// ((sngRefLevel + 50) - level_db) / sngDbPerDiv * 125, so y 0 is 50 dB above the reference level
// and each division below it sngDbPerDiv dB. At 0 dB and 10 dB/div: 50 -> 0, -30 -> 1000.
double LevelHeight(float sngRefLevel, float sngDbPerDiv, double level_db);

// y of the plot's bottom line; heights below it are drawn on it.
inline constexpr double kBottomLine = 1000.0;
// True when height `y` lies strictly above the bottom line: only such a bin can be the peak.
constexpr bool AboveBottomLine(double y) { return y < kBottomLine; }

// Frequency in Hz of a kept peak position `xp` (the x that ScaleTraces keeps in label10):
// xp / 6.66667 + 50, the inverse of how it is written. 400.002 -> about 110.
double PeakPositionHz(double xp);

// Frequency of bin `i` of an N-point transform (N = dblBins > 0) at `rate` Hz, as the scaling pass
// computes it: the quotient and product in double, the frequency kept as a single.
// 184, 8192, 5512 -> 123.80...
float BinFrequencyHz(std::int32_t i, double dblBins, std::int32_t rate);

// True for a frequency `hz` where the peak finder looks: strictly above 55 Hz, up to 200 Hz.
bool InPeakBand(float hz);

// Bin count the standard redraw passes: N / 2 rounded to nearest, halves to even (N = dblBins,
// 1..32768). 0 if the value does not fit a 32-bit integer.
std::int32_t RedrawBinCount(double dblBins);

// One scaling pass over bins 0..s.count, stopping at the first bin above 200 Hz: writes the plot
// points of every bin from 50 to 200 Hz and the end markers, and finds the peak — the bin above
// 55 Hz (up to 200 Hz) that is highest before the heights are clamped to the frame (so the loudest
// of several bins clipped at the top wins), lowest frequency first among equals, and never one at
// or below the bottom line. When a peak is found,
// `label10` (the kept peak position, in/out) becomes its x as DoubleToText(xp, "."); it is always
// read back with Val, so the text means the same in every locale ("Label10" reads as 0). Then
// draws the kept position as a vertical line (xm, -20)..(xm, 1020) in kScalePeakLineColor.
// Returns the peak readout: floor(xm / 6.6667 + 50) as whole-number digits, e.g. "110".
// While trace 2 is shown the peak still follows trace 1 (the difference curve in difference mode).
std::string ScaleTraces(Canvas& canvas, const TraceScaling& s, const TraceArrays& a,
                        std::string& label10);

// Draws one frame: DrawGrid(grid) first, then for each point index from 1 the trace-2 segment
// (while `show_trace2` and dblX2 is not the end marker there) before the trace-1 segment, up to
// trace 1's end marker (never past index 8193), and the yellow peak marker at x = Val(label10)
// from y = -40 to 1040 last. Trace 1 is drawn in `colour` (&H00BBGGRR); with `bw` both traces are
// white when `grid_brightness` (0..255) > 127, else black; without `bw` trace 2 is kTrace2Color.
void PlotTraces(Canvas& canvas, std::int32_t color, bool bw, std::int32_t grid_brightness,
                bool show_trace2, const GridSettings& grid, const double* dblX1,
                const double* dblY1, const double* dblX2, const double* dblY2,
                const std::string& label10);

// Captions of the level controls for a scroll-bar value (whole numbers; `decimal_sep`, UTF-8,
// matters only for a fractional value): "Ref: -10 dB", "8 dB/div", "10 dB".
std::string RefLevelCaption(float sngRefLevel, std::string_view decimal_sep = ".");
std::string DbPerDivCaption(float sngDbPerDiv, std::string_view decimal_sep = ".");
std::string T2OffsetCaption(float sngT2Offset, std::string_view decimal_sep = ".");

}  // namespace quorvel

// Form9, the program's only window: wiring of its controls to the plain-C++ cores (capture, FFT,
// levels, plot, presets). It builds the controls, connects their events, runs the start-up and
// shutdown, and on every timer tick hands a finished block down the block path. Every rule behind
// an event is a core function; the handlers read the controls, call it and show what it returns.
//
// One window, two toolkits: this file and main_window.cpp use the controls only through the ui
// classes (ui/controls.h: plain C++ types, events as functions), which Qt (src/ui/qt) and Win32
// (src/ui/win32) each implement; the target's include path says which "toolkit.h" it gets.
//
// Controls and state are private. Tests and benchmarks reach them by name through
// Form9::TestAccess (tests/app/form_access.h). The map of the whole program: docs/architecture.md.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "toolkit.h"
#include "plot/spectrum_plot.h"

namespace quorvel {

// The title of the window and of its message boxes.
inline constexpr const char* kProgramTitle = "Quorvel";

class Form9 : public ui::FormWindow {
 public:
  Form9();
  ~Form9() override;
  Form9(const Form9&) = delete;
  Form9& operator=(const Form9&) = delete;

  // Tests' and benchmarks' view of the controls, state and routines below, by their names here.
  struct TestAccess;

  // Every control by its name, in the order the window creates them, with the form itself first
  // ("Form9").
  std::vector<std::pair<std::string, const ui::Widget*>> NamedControls() const;
  // Once the start-up has run, writes one line "NAME LEFT TOP WIDTH HEIGHT" per control of
  // NamedControls() into `path`: its rectangle in pixels of the client area, as the toolkit placed
  // it (the form's line holds the client area's size). Both toolkits write the same format, so
  // their layouts can be compared. An empty path writes nothing.
  void WriteLayoutAfterStartUp(std::string path);

 private:
  // ---- title row and utility buttons
  ui::Label* Label11;          // name of input device 0 (the list's entry 1); empty without one
  ui::CommandButton* Command1;  // "Setup": starts strSetupCommands
  ui::CommandButton* Command2;  // the donation picture button: opens strDonateAddress
  ui::Image* Image2;           // the banner under the buttons

  // ---- run control
  ui::CommandButton* CmdSwitch;  // "Start" / "Stop"; its caption is the run state
  ui::Timer* Timer1;             // the tick; 1 ms, or TickIntervalMs(scrUpdateTime)

  // ---- frmSample: rate and FFT length
  ui::Frame* frmSample;      // "Sampling"
  ui::ComboBox* cboSRate;    // sample rate text, Hz (5512..48000 listed; any text typed)
  ui::ComboBox* cboBins;     // FFT length text, 64..16384 listed
  ui::Label* Label4;         // "Rate"
  ui::Label* Label1;         // "Samples"

  // ---- level controls
  ui::Label* lblReflvl;      // "Ref: 0 dB", RefLevelCaption
  ui::Label* lbldBdiv;       // "Scale 10 dB/div", then DbPerDivCaption
  ui::ScrollBar* scrReflvl;  // reference level, dB, -60..60
  ui::ScrollBar* scrdBdiv;   // dB per division, 10 at the top .. 2 at the bottom

  // ---- plot and readouts
  PictureBox* Picture1;      // the plot, a Canvas; pointer moves give the cursor frequency
  ui::Label* Label6;         // cursor frequency, CursorFrequencyText
  ui::Label* Label12;        // the peak readout in whole hertz, e.g. "110"
  ui::Label* Label10;        // hidden: the kept peak position (plot x), read back with Val

  // ---- model and belt position: the target
  ui::ComboBox* Combo1;        // bike model, an entry of kBeltPresets ("Bike" until one is picked)
  ui::Frame* Frame2;           // "Belt Position"
  ui::OptionButton* Option4;   // "H"
  ui::OptionButton* Option3;   // "V"
  ui::Label* Label9;           // "Marqueur", the target box's caption
  ui::TextBox* Text1;          // target frequency, Hz, up to 3 digits; the red line in 50..200

  // ---- hidden panels: never shown; their values are read all the same
  ui::Frame* Frame1;              // "Belt condition"
  ui::OptionButton* Option2;      // "Old"
  ui::OptionButton* Option1;      // "New"
  ui::ScrollBar* scrUpdateTime;   // update time, 0..40 steps of 50 ms
  ui::Label* lblTime;             // UpdateTimeCaption
  ui::ScrollBar* scrT2Offset;     // trace-2 offset, dB, -60..60
  ui::Label* Label5;              // "T2 offset:"
  ui::Label* lblT2Offset;         // T2OffsetCaption
  ui::Frame* frmSpecialScreens;   // "Special screens"
  ui::CheckBox* chkBW;            // black and white traces
  ui::CheckBox* chkSmall;         // small screen: half-size frame
  ui::Frame* frmBrightness;       // "Brightness"
  ui::ScrollBar* scrBckBrightness;   // back grey, 0..255
  ui::ScrollBar* scrGridBrightness;  // grid grey, 0..255 (70 at start)
  ui::Label* Label8;              // "Back"
  ui::Label* Label7;              // "Grid"
  ui::Frame* frmMemory;           // "Trace 2 Memory"
  ui::CommandButton* cmdTracemath;     // difference mode on/off
  ui::CommandButton* cmdDisplaytrace;  // trace 2 shown/hidden
  ui::CommandButton* cmdStore;         // trace 1 -> trace 2
  ui::Frame* frmTrace;            // "Trace"
  ui::CheckBox* chkOverWrite;     // keep the picture: no grid, traces drawn over
  ui::ScrollBar* scrAVG;          // averaging factor 1..100
  ui::OptionButton* optNormal;    // trace mode: each block replaces trace 1
  ui::OptionButton* optAverage;   // trace mode: running average
  ui::OptionButton* optMaxhold;   // trace mode: highest level kept
  ui::Label* lblAV;               // AverageCaption

  // ---- measurement state shared by the handlers
  std::int32_t lngSampleRate = 0;  // Hz; the frequency scale: the picked rate, then each block's
  double dblBins = 0;              // FFT length N, 64..16384, as cboBins reads
  std::array<double, 16385> dblRe{};     // the block in (samples -1..1), its transform out
  std::array<double, 16385> dblIm{};     // 0 in, the transform's imaginary part out
  std::array<double, 8194> dblTrace1{};  // trace 1, dB per bin 0..N/2
  std::array<double, 8194> dblTrace2{};  // stored trace 2, dB per bin
  std::array<double, 8194> dblX1{}, dblY1{}, dblX2{}, dblY2{};  // plot points of traces 1 and 2
  bool blnShowTrace2 = false;      // trace 2 is drawn
  bool blnTraceMath = false;       // trace 1 is drawn as trace 2 - trace 1
  bool blnRunning = false;         // Start was clicked and Stop not since
  double dblSample = 0;            // the last sample read, -1..1
  std::int32_t lngTraceColor = 0;  // &H00BBGGRR; kTraceGreen, or kTraceRed after an overload
  std::int32_t lngGridColor = 0;   // &H00BBGGRR, grey of scrGridBrightness
  std::int32_t lngBackColor = 0;   // &H00BBGGRR, grey of scrBckBrightness
  float sngRefLevel = 0;           // dB, -60..60, from scrReflvl
  float sngT2Offset = 0;           // dB, -60..60, from scrT2Offset
  float sngDbPerDiv = 0;           // dB per division, 2..10, from scrdBdiv
  std::int16_t intPosH = 0;        // 1 while belt position "H" is selected, else 0

  // What "Setup" starts, in turn, and the page the donation button opens (UTF-8). Fixed when the
  // program is built (see README); tests point them at fake programs and a test scheme.
  std::array<std::string, 2> strSetupCommands;
  std::string strDonateAddress;

  bool activated_ = false;         // the start-up has run
  std::string layout_path_;        // where the start-up writes the layout; empty: nowhere

  // ---- building
  void BuildControls();
  void ConnectHandlers();

  // ---- start-up and run control
  // The start-up sequence; runs once, on the window's first activation or first show.
  void FormActivate();
  // The window is closing: a recording under way stops.
  void FormQueryUnload();
  void WriteLayout() const;
  // The tick: when Module1 has a block ready, GetAudio, restart the capture for the next block,
  // then DrawSpectrum.
  void Timer1_Timer();
  void CmdSwitch_Click();
  void cboSRate_Click();
  void cboBins_Click();
  void scrUpdateTime_Change();

  // ---- block and spectrum
  // Reads the full capture buffer (dblBins samples) into dblRe, zeroes dblIm, sets lngTraceColor
  // and transforms the two arrays in place (AcquireBlock). Only while Module1::BlockReady().
  void GetAudio();
  // Merges bins 0..N/2 of the transform into trace 1 by the trace mode, then ScaleTraces and
  // PlotTraces.
  void DrawSpectrum();
  void scrAVG_Change();
  void cmdStore_Click();
  void cmdDisplaytrace_Click();
  void cmdTracemath_Click();

  // ---- plot
  // The grid settings as the controls and colours stand now.
  GridSettings CurrentGrid() const;
  void DrawGrid();
  void ScaleTraces(std::int32_t& count);
  void PlotTraces(std::int32_t color);
  // ScaleTraces with N/2, then PlotTraces with lngTraceColor.
  void StandardRedraw();
  void scrReflvl_Change();
  void scrdBdiv_Change();
  void scrT2Offset_Change();
  void scrGridBrightness_Change();
  void scrBckBrightness_Change();
  void Picture1_MouseMove(double x, double y);

  // ---- presets and utility buttons
  // Writes the target of the selected model and belt position into Text1; nothing while no model
  // is selected (index -1 after typing into Combo1).
  void ApplyPreset();
  void Text1_Change();
  void Command1_Click();
  void Command2_Click();
};

}  // namespace quorvel

// Form9, the program's only window: its controls, the measurement state its event handlers share,
// start-up and shutdown, and the run control (Start/Stop, the 1 ms timer, the rate and FFT-length
// choices). The handlers read the controls and call the plain-C++ cores (capture, FFT, levels,
// plot); the window itself holds no algorithm of its own.
//
// Controls and variables are public so tests can drive and inspect the window the way a user and
// the event handlers do.
#pragma once

#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <string>

#include "platform/controls.h"
#include "platform/picture_box.h"
#include "plot/spectrum_plot.h"

namespace quorvel {

// The title of the window and of its message boxes.
inline constexpr const char* kProgramTitle = "Quorvel";

class Form9 : public QWidget {
  Q_OBJECT

 public:
  explicit Form9(QWidget* parent = nullptr);
  ~Form9() override;

  // Reads the full capture buffer (dblBins samples) into dblRe scaled to -1..1, zeroes dblIm,
  // picks lngTraceColor (red when a sample lies beyond +/-0.5, else green) and transforms the
  // two arrays in place. Call only while WHDR_DONE is set and before StopInput.
  void GetAudio();
  // Merges bins 0..N/2 of the transform into trace 1 by the trace mode, then the standard
  // redraw (ScaleTraces, PlotTraces).
  void DrawSpectrum();

  // The start-up sequence; runs once, on the window's first activation. Public for tests that
  // drive a window that is never shown.
  void FormActivate();

  // ---- visible controls on the window
  ui::Label* Label11;
  ui::CommandButton* Command1;
  PictureBox* Picture1;
  ui::Label* Label6;
  ui::Frame* frmSample;
  ui::Label* lblReflvl;
  ui::Label* lbldBdiv;
  ui::ScrollBar* scrReflvl;
  ui::ScrollBar* scrdBdiv;
  ui::ComboBox* Combo1;
  ui::Frame* Frame2;
  ui::Label* Label9;
  ui::TextBox* Text1;
  ui::CommandButton* CmdSwitch;
  ui::CommandButton* Command2;
  ui::Image* Image2;
  ui::Label* Label12;
  ui::Timer* Timer1;
  // ---- inside frmSample and Frame2
  ui::ComboBox* cboSRate;
  ui::ComboBox* cboBins;
  ui::Label* Label4;
  ui::Label* Label1;
  ui::OptionButton* Option4;
  ui::OptionButton* Option3;
  // ---- hidden controls (never shown; their values are read all the same)
  ui::Frame* Frame1;
  ui::OptionButton* Option2;
  ui::OptionButton* Option1;
  ui::ScrollBar* scrUpdateTime;
  ui::ScrollBar* scrT2Offset;
  ui::Frame* frmSpecialScreens;
  ui::CheckBox* chkBW;
  ui::CheckBox* chkSmall;
  ui::Frame* frmBrightness;
  ui::ScrollBar* scrBckBrightness;
  ui::ScrollBar* scrGridBrightness;
  ui::Label* Label8;
  ui::Label* Label7;
  ui::Frame* frmMemory;
  ui::CommandButton* cmdTracemath;
  ui::CommandButton* cmdDisplaytrace;
  ui::CommandButton* cmdStore;
  ui::Frame* frmTrace;
  ui::CheckBox* chkOverWrite;
  ui::ScrollBar* scrAVG;
  ui::OptionButton* optNormal;
  ui::OptionButton* optAverage;
  ui::OptionButton* optMaxhold;
  ui::Label* lblAV;
  ui::Label* Label10;
  ui::Label* lblTime;
  ui::Label* Label5;
  ui::Label* lblT2Offset;

  // ---- form-level variables
  std::int32_t lngSampleRate = 0;  // Hz; the rate the frequency scale uses
  double dblBins = 0;              // FFT length N, 64..16384
  std::array<double, 16385> dblRe{};
  std::array<double, 16385> dblIm{};
  std::array<double, 8194> dblTrace1{};  // dB per bin
  std::array<double, 8194> dblTrace2{};  // stored trace 2, dB per bin
  std::array<double, 8194> dblX1{}, dblY1{}, dblX2{}, dblY2{};  // plot points
  bool blnShowTrace2 = false;
  bool blnTraceMath = false;
  bool blnRunning = false;
  double dblSample = 0;
  std::int32_t lngTraceColor = 0;  // &H00BBGGRR
  std::int32_t lngGridColor = 0;
  std::int32_t lngBackColor = 0;
  float sngRefLevel = 0;
  float sngT2Offset = 0;
  float sngDbPerDiv = 0;
  std::int16_t intPosH = 0;        // 1 while belt position "H" is selected, else 0

  // What "Setup" starts, in turn, and the page the donation button opens. Fixed when the program
  // is built (see README); public so tests can point them at fake programs and a test scheme.
  std::array<QString, 2> strSetupCommands;
  QString strDonateAddress;

  // The timer's tick: processes a complete block. Public so tests can tick deterministically.
  void Timer1_Timer();

 protected:
  bool event(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void BuildControls();
  void ConnectHandlers();

  // The grid settings as the controls and colours stand now.
  GridSettings CurrentGrid() const;
  void DrawGrid();
  void ScaleTraces(std::int32_t& count);
  void PlotTraces(std::int32_t colour);
  // ScaleTraces with N/2, then PlotTraces with lngTraceColor.
  void StandardRedraw();
  // Writes the target of the selected model and belt position into Text1; nothing while no model
  // is selected (index -1 after typing into Combo1).
  void ApplyPreset();

  void CmdSwitch_Click();
  void cboSRate_Click();
  void cboBins_Click();
  void scrUpdateTime_Change();
  void scrAVG_Change();
  void scrReflvl_Change();
  void scrdBdiv_Change();
  void scrT2Offset_Change();
  void scrGridBrightness_Change();
  void scrBckBrightness_Change();
  void cmdStore_Click();
  void cmdDisplaytrace_Click();
  void cmdTracemath_Click();
  void Picture1_MouseMove(double x, double y);
  void Text1_Change();
  void Command1_Click();
  void Command2_Click();

  // The locale's decimal separator as UTF-8.
  std::string DecimalSeparator() const;

  bool activated_ = false;
};

}  // namespace quorvel

#include "app/main_window.h"

#include <cmath>
#include <cstdio>
#include <optional>

#include "audio/block_path.h"
#include "audio/capture_module.h"
#include "dsp/fft.h"
#include "dsp/level_spectrum.h"
#include "dsp/trace_memory.h"
#include "ui/launcher.h"
#include "ui/message_box.h"
#include "plot/spectrum_plot.h"
#include "presets/belt_presets.h"
#include "presets/start_settings.h"
#include "support/conversions.h"

// Set by the build (CMake cache variables of the same names); a build without them has no
// utility programs and no donation page, and the two buttons do nothing.
#ifndef QUORVEL_SETUP_COMMAND_1
#define QUORVEL_SETUP_COMMAND_1 ""
#endif
#ifndef QUORVEL_SETUP_COMMAND_2
#define QUORVEL_SETUP_COMMAND_2 ""
#endif
#ifndef QUORVEL_DONATE_URL
#define QUORVEL_DONATE_URL ""
#endif

namespace quorvel {

using ui::Alignment;
using ui::Orientation;
using ui::PlaceTwips;
using ui::SetBackColor;

namespace {

// The form's own background, behind every control that does not paint its own.
constexpr std::int32_t kBackRed = 0x0000FF;
// Width and height of the client area in twips (880 x 641 pixels).
constexpr int kClientWidthTwips = 13200;
constexpr int kClientHeightTwips = 9615;

// A control of type T in `parent`, placed in twips; `args` go to its constructor before the parent.
template <class T, class... Args>
T* Place(ui::Parent* parent, int l, int t, int w, int h, Args&&... args) {
  auto* control = new T(std::forward<Args>(args)..., parent);
  PlaceTwips(control, l, t, w, h);
  return control;
}

// A captioned control (label, frame, button, option or check box), on the form's red if asked.
template <class T>
T* Make(ui::Parent* parent, const std::string& caption, int l, int t, int w, int h,
        bool on_red = false) {
  auto* control = Place<T>(parent, l, t, w, h, caption);
  if (on_red) SetBackColor(control, kBackRed);
  return control;
}

ui::Label* MakeLabel(ui::Parent* parent, const std::string& caption, int l, int t, int w, int h,
                     bool on_red = false, Alignment align = Alignment::Left) {
  auto* label = Make<ui::Label>(parent, caption, l, t, w, h, on_red);
  label->SetAlignment(align);
  return label;
}

ui::ScrollBar* MakeScrollBar(ui::Parent* parent, Orientation o, int min_end, int max_end,
                             int value, int l, int t, int w, int h) {
  auto* bar = Place<ui::ScrollBar>(parent, l, t, w, h, o);
  bar->SetRange(min_end, max_end);
  bar->SetValue(value);
  return bar;
}

ui::ComboBox* MakeCombo(ui::Parent* parent, const std::string& text, int l, int t, int w, int h) {
  auto* combo = Place<ui::ComboBox>(parent, l, t, w, h);
  combo->SetText(text);
  return combo;
}

// A rate or an FFT length as its list shows it: plain digits ("5512").
std::string NumberText(std::int32_t value) { return std::to_string(value); }

}  // namespace

Form9::Form9()
    : ui::FormWindow(kProgramTitle, kClientWidthTwips, kClientHeightTwips),
      strSetupCommands{QUORVEL_SETUP_COMMAND_1, QUORVEL_SETUP_COMMAND_2},
      strDonateAddress(QUORVEL_DONATE_URL) {
  // The controls were laid out for the classic 8-point dialog font.
  ui::SetFont(this, {.family = "MS Sans Serif", .points = 8});
  SetIcon("icon");
  ui::SetBackColor(this, kBackRed);
  BuildControls();
  ConnectHandlers();
}

Form9::~Form9() {
  // The program can also end without a close event (a session ending, a quit): the device and
  // its buffer must not outlive the window, and the hooks point into it.
  if (Module1::blnCapturing) Module1::StopInput();
  Module1::SetHooks({});
}

void Form9::BuildControls() {
  // Creation order is the tab order; the Start/Stop button comes first.
  CmdSwitch = Make<ui::CommandButton>(this, "Stop", 135, 7485, 1815, 495);
  ui::SetFont(CmdSwitch, {"Arial Narrow", 14.25, true});
  CmdSwitch->SetDefault(true);

  Label11 = MakeLabel(this, "", 360, 120, 3615, 375, true, Alignment::Center);
  ui::SetFont(Label11, {"Arial Narrow", 12, true});
  Command1 = Make<ui::CommandButton>(this, "Setup", 1560, 480, 1095, 375);

  Picture1 = Place<PictureBox>(this, 4560, 480, 8415, 8655);

  Label6 = MakeLabel(this, "", 8040, 0, 75, 435, true);
  ui::SetFont(Label6, {"Arial Narrow", 18, true});
  Label6->SetAutoSize(true);

  frmSample = Make<ui::Frame>(this, "Sampling", 240, 960, 2895, 1575, true);
  cboSRate = MakeCombo(frmSample, NumberText(kStartSampleRate), 360, 360, 1215, 315);
  for (std::int32_t rate : kSampleRates) cboSRate->AddItem(NumberText(rate));
  cboBins = MakeCombo(frmSample, NumberText(kStartFftLength), 360, 960, 1215, 315);
  Label4 = MakeLabel(frmSample, "Rate", 1800, 360, 615, 255, true);
  Label1 = MakeLabel(frmSample, "Samples", 1800, 960, 735, 255, true);

  // The level captions as the scroll bars' start values give them ("Ref: 0 dB", "Scale 10 dB/div").
  const std::string sep = ui::DecimalSeparator();
  lblReflvl = MakeLabel(this, RefLevelCaption(kStartRefLevel, sep), 600, 2880, 735, 255, true,
                        Alignment::Right);
  lbldBdiv = MakeLabel(this, "Scale " + DbPerDivCaption(kStartDbPerDiv, sep), 1680, 2880, 1335,
                       255, true, Alignment::Right);
  scrReflvl = MakeScrollBar(this, Orientation::Vertical, -60, 60, static_cast<int>(kStartRefLevel), 840,
                            3120, 255, 1935);
  scrdBdiv = MakeScrollBar(this, Orientation::Vertical, 10, 2, static_cast<int>(kStartDbPerDiv), 2280, 3120,
                           255, 1935);

  Combo1 = MakeCombo(this, "Bike", 210, 5505, 2250, 315);

  Frame2 = Make<ui::Frame>(this, "Belt Position", 2670, 5385, 1305, 600, true);
  Option4 = Make<ui::OptionButton>(Frame2, "H", 180, 210, 450, 270, true);
  Option3 = Make<ui::OptionButton>(Frame2, "V", 720, 225, 420, 270, true);
  (kStartPosH == 1 ? Option4 : Option3)->SetValue(true);

  Label9 = MakeLabel(this, "Marqueur", 2715, 6030, 1230, 255, true);
  ui::SetFont(Label9, {"Arial", 12, true, true});
  Text1 = Place<ui::TextBox>(this, 3015, 6390, 495, 405);
  Text1->SetText(NumberText(kStartTargetHz));
  Text1->SetAlignment(Alignment::Center);
  Text1->SetMaxLength(kTargetTextMaxLength);
  ui::SetFont(Text1, {"Arial Narrow", 12, true});

  Command2 = Make<ui::CommandButton>(this, "", 3015, 7485, 975, 495);
  Command2->SetPicture(ui::LoadPicture("donate"));
  ui::SetBackColor(Command2, kBackRed);

  Image2 = Place<ui::Image>(this, 255, 8475, 3375, 855);
  Image2->SetPicture(ui::LoadPicture("banner"));

  Label12 = MakeLabel(this, "", 8160, 9120, 1155, 435, true);
  ui::SetFont(Label12, {"Arial Narrow", 18, true});
  Label12->SetAutoSize(true);

  Timer1 = new ui::Timer(this);
  // The tick only has work once a block is done; the capture layer says when (FormActivate), so
  // the program sleeps between blocks and while Stopped instead of waking every millisecond.
  Timer1->SetOnDemand(true);
  Timer1->SetInterval(1);
  Timer1->SetEnabled(false);

  // Hidden analyser panels: built like the visible controls, never shown.
  Frame1 = Make<ui::Frame>(this, "Belt condition", 2730, 3705, 1290, 600, true);
  Option2 = Make<ui::OptionButton>(Frame1, "Old", 660, 240, 555, 270, true);
  Option1 = Make<ui::OptionButton>(Frame1, "New", 30, 225, 675, 270, true);
  Option1->SetValue(true);

  scrUpdateTime = MakeScrollBar(this, Orientation::Vertical, 40, 0, 0, 4095, 8745, 255, 855);
  scrT2Offset = MakeScrollBar(this, Orientation::Vertical, -60, 60, 0, 1425, 4020, 255, 1935);

  frmSpecialScreens = Make<ui::Frame>(this, "Special screens", 240, 9360, 2895, 255, false);
  chkBW = Make<ui::CheckBox>(frmSpecialScreens, "B/W", 1800, 360, 855, 255);
  chkSmall = Make<ui::CheckBox>(frmSpecialScreens, "Small", 240, 360, 975, 255);

  frmBrightness = Make<ui::Frame>(this, "Brightness", 195, 9000, 2895, 255, false);
  scrBckBrightness = MakeScrollBar(frmBrightness, Orientation::Horizontal, 0, 255, kStartBackBrightness,
                                   360, 840, 1455, 255);
  scrGridBrightness = MakeScrollBar(frmBrightness, Orientation::Horizontal, 0, 255, kStartGridBrightness,
                                    360, 360, 1455, 255);
  Label8 = MakeLabel(frmBrightness, "Back", 2040, 840, 615, 255);
  Label7 = MakeLabel(frmBrightness, "Grid", 2040, 360, 615, 255);

  frmMemory = Make<ui::Frame>(this, "Trace 2 Memory", 255, 8505, 2895, 375, false);
  cmdTracemath = Make<ui::CommandButton>(frmMemory, kTraceMathDesignCaption, 360, 1320, 2175, 375);
  cmdDisplaytrace = Make<ui::CommandButton>(frmMemory, "Display Trace 2", 360, 840, 2175, 375);
  cmdStore = Make<ui::CommandButton>(frmMemory, "Store Trace 2", 360, 360, 2175, 375);

  frmTrace = Make<ui::Frame>(this, "Trace", 375, 8265, 2895, 135, false);
  chkOverWrite = Make<ui::CheckBox>(frmTrace, "Overwrite", 360, 2400, 1095, 255);
  scrAVG = MakeScrollBar(frmTrace, Orientation::Horizontal, 1, 100, 10, 360, 1800, 1455, 255);
  optNormal = Make<ui::OptionButton>(frmTrace, "Normal", 360, 360, 1335, 375, false);
  optAverage = Make<ui::OptionButton>(frmTrace, "Average", 360, 1320, 1335, 375, false);
  optMaxhold = Make<ui::OptionButton>(frmTrace, "Max Hold", 360, 840, 1335, 375, false);
  optNormal->SetValue(true);
  lblAV = MakeLabel(frmTrace, "Av 10", 2040, 1800, 615, 255);

  Label10 = MakeLabel(this, kLabel10StartText, 135, 7020, 4215, 375);
  lblTime = MakeLabel(this, "T= 0 ms", 3255, 8385, 1095, 255, false, Alignment::Right);
  Label5 = MakeLabel(this, "T2 offset:", 3480, 3000, 855, 255, false, Alignment::Right);
  lblT2Offset = MakeLabel(this, "0 dB", 3720, 3240, 615, 255, false, Alignment::Right);

  for (ui::Widget* hidden :
       std::initializer_list<ui::Widget*>{Frame1, scrUpdateTime, scrT2Offset, frmSpecialScreens,
                                          frmBrightness, frmMemory, frmTrace, Label10, lblTime,
                                          Label5, lblT2Offset}) {
    ui::SetVisible(hidden, false);
  }
}

void Form9::ConnectHandlers() {
  OnActivate([this] { FormActivate(); });
  OnQueryUnload([this] { FormQueryUnload(); });
  CmdSwitch->OnClick([this] { CmdSwitch_Click(); });
  Timer1->OnTick([this] { Timer1_Timer(); });
  cboSRate->OnClick([this] { cboSRate_Click(); });
  cboBins->OnClick([this] { cboBins_Click(); });
  scrUpdateTime->OnChange([this] { scrUpdateTime_Change(); });
  scrAVG->OnChange([this] { scrAVG_Change(); });
  scrReflvl->OnChange([this] { scrReflvl_Change(); });
  scrdBdiv->OnChange([this] { scrdBdiv_Change(); });
  scrT2Offset->OnChange([this] { scrT2Offset_Change(); });
  scrGridBrightness->OnChange([this] { scrGridBrightness_Change(); });
  scrBckBrightness->OnChange([this] { scrBckBrightness_Change(); });
  chkBW->OnClick([this] { StandardRedraw(); });
  chkSmall->OnClick([this] { StandardRedraw(); });
  cmdStore->OnClick([this] { cmdStore_Click(); });
  cmdDisplaytrace->OnClick([this] { cmdDisplaytrace_Click(); });
  cmdTracemath->OnClick([this] { cmdTracemath_Click(); });
  Picture1->OnMouseMove([this](double x, double y) { Picture1_MouseMove(x, y); });
  Text1->OnChange([this] { Text1_Change(); });
  Combo1->OnClick([this] { ApplyPreset(); });
  Option4->OnClick([this] {
    intPosH = 1;
    ApplyPreset();
  });
  Option3->OnClick([this] {
    intPosH = 0;
    ApplyPreset();
  });
  // The table has no column for the belt's condition: either choice just applies the preset again.
  Option1->OnClick([this] { ApplyPreset(); });
  Option2->OnClick([this] { ApplyPreset(); });
  Command1->OnClick([this] { Command1_Click(); });
  Command2->OnClick([this] { Command2_Click(); });
}

// ---------------------------------------------------------------------------------------------
// Start-up and shutdown

void Form9::FormActivate() {
  if (activated_) return;
  activated_ = true;

  Module1::SetHooks({
      .rate_text = [this] { return cboSRate->Text(); },
      .error_box = [](const std::string& text) { ui::MsgBox(text, kProgramTitle); },
      // On the sound backend's thread: only a wake-up crosses to the window's thread.
      .block_done = [timer = Timer1] { timer->Wake(); },
  });

  intPosH = kStartPosH;
  // Each selection runs Combo1's Click, so every model's target is written in turn and the last
  // model's (kStartModel) stays.
  for (std::size_t i = 0; i < kBeltPresets.size(); ++i) {
    Combo1->AddItem(kBeltPresets[i].model);
    Combo1->SetListIndex(static_cast<int>(i));
  }

  std::vector<std::string> names;
  Module1::ListInputDevices(names);
  // Without an input device there is no entry 1 and the label stays empty.
  if (names.size() > 1) Label11->SetCaption(names[1]);

  sngRefLevel = static_cast<float>(scrReflvl->Value());
  sngDbPerDiv = static_cast<float>(scrdBdiv->Value());
  lngSampleRate = RoundToInt32(Val(cboSRate->Text())).value_or(0);
  scrAVG->SetValue(10);
  for (std::int32_t length : kFftLengths) cboBins->AddItem(NumberText(length));
  cboBins->SetText(NumberText(kStartFftLength));
  cboSRate->SetText(NumberText(kStartSampleRate));
  blnShowTrace2 = false;
  blnTraceMath = false;
  blnRunning = false;
  CmdSwitch->SetCaption("Start");
  lngGridColor = GreyFromBrightness(scrGridBrightness->Value());
  lngBackColor = GreyFromBrightness(scrBckBrightness->Value());
  dblBins = Val(cboBins->Text());
  Module1::lngBufferBytes = CaptureBufferBytes(dblBins);
  DrawGrid();
  Timer1->SetInterval(1);
  Timer1->SetEnabled(true);
  WriteLayout();
}

void Form9::FormQueryUnload() {
  if (Module1::blnCapturing) Module1::StopInput();
}

// ---------------------------------------------------------------------------------------------
// Run control

void Form9::CmdSwitch_Click() {
  if (CmdSwitch->Caption() == "Start") {
    CmdSwitch->SetCaption("Stop");
    DrawGrid();
    Module1::StartInput();
    blnRunning = true;
  } else {
    CmdSwitch->SetCaption("Start");
    Module1::StopInput();
    blnRunning = false;
  }
}

void Form9::Timer1_Timer() {
  if (!Module1::BlockReady()) {
    // The sound input opens in the background: an open or start that failed after the click or
    // the reopen below gets its box here, in a tick that follows. A block already recorded is
    // drawn first.
    Module1::CheckInput();
    return;
  }
  GetAudio();
  // The frequency scale follows the rate the block was recorded at, not the last pick.
  const std::int32_t block_rate = Module1::BlockRate();
  Module1::StopInput();
  Module1::StartInput();
  lngSampleRate = block_rate;
  DrawSpectrum();
  ui::DoEvents();
}

void Form9::cboSRate_Click() {
  if (blnRunning) Module1::StopInput();
  // A typed-over entry can hold any text; one that is no usable rate leaves the scale as it was
  // and makes the next open fail through the normal error report.
  if (auto rate = RoundToInt32(Val(cboSRate->Text())); rate && *rate > 0)
    lngSampleRate = *rate;
  if (blnRunning) Module1::StartInput();
}

void Form9::cboBins_Click() {
  if (blnRunning) Module1::StopInput();
  dblBins = Val(cboBins->Text());
  Module1::lngBufferBytes = CaptureBufferBytes(dblBins);
  if (blnRunning) Module1::StartInput();
}

void Form9::scrUpdateTime_Change() {
  Timer1->SetInterval(TickIntervalMs(scrUpdateTime->Value()));
  lblTime->SetCaption(UpdateTimeCaption(scrUpdateTime->Value()));
}

// ---------------------------------------------------------------------------------------------
// Block acquisition and spectrum

void Form9::GetAudio() {
  lngTraceColor = AcquireBlock(dblBins, Module1::ReadSample, dblRe.data(), dblIm.data(), dblSample);
}

void Form9::DrawSpectrum() {
  std::int32_t count =
      MergeBlockLevels(dblBins, dblRe.data(), dblIm.data(), dblTrace1.data(), optNormal->Value(),
                       optMaxhold->Value(), optAverage->Value(), static_cast<double>(scrAVG->Value()));
  ScaleTraces(count);
  PlotTraces(lngTraceColor);
}

void Form9::scrAVG_Change() { lblAV->SetCaption(AverageCaption(scrAVG->Value())); }

void Form9::cmdStore_Click() {
  StoreTrace2(RedrawBinCount(dblBins), dblTrace1.data(), dblTrace2.data());
}

void Form9::cmdDisplaytrace_Click() {
  blnShowTrace2 = !blnShowTrace2;
  cmdDisplaytrace->SetCaption(DisplayTraceCaption(blnShowTrace2));
}

void Form9::cmdTracemath_Click() {
  blnTraceMath = !blnTraceMath;
  cmdTracemath->SetCaption(TraceMathCaption(blnTraceMath));
}

// ---------------------------------------------------------------------------------------------
// Plot

GridSettings Form9::CurrentGrid() const {
  return GridSettings{
      .overwrite = chkOverWrite->Value() == 1,
      .small = chkSmall->Value() == 1,
      .back_color = lngBackColor,
      .grid_color = lngGridColor,
      .target_hz = Val(Text1->Text()),
  };
}

void Form9::DrawGrid() { quorvel::DrawGrid(*Picture1, CurrentGrid()); }

void Form9::ScaleTraces(std::int32_t& count) {
  const TraceScaling scaling{
      .blnTraceMath = blnTraceMath,
      .blnShowTrace2 = blnShowTrace2,
      .sngRefLevel = sngRefLevel,
      .sngDbPerDiv = sngDbPerDiv,
      .sngT2Offset = sngT2Offset,
      .dblBins = dblBins,
      .lngSampleRate = lngSampleRate,
      .count = count,
  };
  const TraceArrays arrays{dblTrace1.data(), dblTrace2.data(), dblX1.data(),
                           dblY1.data(),     dblX2.data(),     dblY2.data()};
  std::string label10 = Label10->Caption();
  const std::string readout = quorvel::ScaleTraces(*Picture1, scaling, arrays, label10);
  Label10->SetCaption(label10);
  Label12->SetCaption(readout);
}

void Form9::PlotTraces(std::int32_t color) {
  quorvel::PlotTraces(*Picture1, color, chkBW->Value() == 1, scrGridBrightness->Value(),
                      blnShowTrace2, CurrentGrid(), dblX1.data(), dblY1.data(), dblX2.data(),
                      dblY2.data(), Label10->Caption());
}

void Form9::StandardRedraw() {
  std::int32_t count = RedrawBinCount(dblBins);
  ScaleTraces(count);
  PlotTraces(lngTraceColor);
}

void Form9::scrReflvl_Change() {
  sngRefLevel = static_cast<float>(scrReflvl->Value());
  lblReflvl->SetCaption(RefLevelCaption(sngRefLevel, ui::DecimalSeparator()));
  StandardRedraw();
}

void Form9::scrdBdiv_Change() {
  sngDbPerDiv = static_cast<float>(scrdBdiv->Value());
  lbldBdiv->SetCaption(DbPerDivCaption(sngDbPerDiv, ui::DecimalSeparator()));
  StandardRedraw();
}

void Form9::scrT2Offset_Change() {
  sngT2Offset = static_cast<float>(scrT2Offset->Value());
  lblT2Offset->SetCaption(T2OffsetCaption(sngT2Offset, ui::DecimalSeparator()));
  StandardRedraw();
}

void Form9::scrGridBrightness_Change() {
  lngGridColor = GreyFromBrightness(scrGridBrightness->Value());
  StandardRedraw();
}

void Form9::scrBckBrightness_Change() {
  lngBackColor = GreyFromBrightness(scrBckBrightness->Value());
  StandardRedraw();
}

void Form9::Picture1_MouseMove(double x, double /*y*/) {
  Label6->SetCaption(CursorFrequencyText(x, ui::DecimalSeparator()));
}

// ---------------------------------------------------------------------------------------------
// Presets and the utility buttons

void Form9::ApplyPreset() {
  const std::optional<int> target = PresetTarget(Combo1->ListIndex(), intPosH);
  if (!target) return;
  Text1->SetText(std::to_string(*target));
}

void Form9::Text1_Change() {
  // A target outside the plotted band leaves the last line standing until the next redraw.
  if (TargetInBand(Val(Text1->Text()))) DrawGrid();
}

void Form9::Command1_Click() {
  // Both lines are tried on every click: whichever program exists opens, both when both do, and
  // a missing one stays silent.
  for (const std::string& command : strSetupCommands) ui::StartCommandLine(command);
}

void Form9::Command2_Click() { ui::OpenAddress(strDonateAddress); }

// ---------------------------------------------------------------------------------------------
// The layout, for comparing the two toolkits

std::vector<std::pair<std::string, const ui::Widget*>> Form9::NamedControls() const {
#define QUORVEL_NAMED(control) {#control, control}
  return {
      {"Form9", this},
      QUORVEL_NAMED(CmdSwitch), QUORVEL_NAMED(Label11), QUORVEL_NAMED(Command1),
      QUORVEL_NAMED(Picture1), QUORVEL_NAMED(Label6), QUORVEL_NAMED(frmSample),
      QUORVEL_NAMED(cboSRate), QUORVEL_NAMED(cboBins), QUORVEL_NAMED(Label4),
      QUORVEL_NAMED(Label1), QUORVEL_NAMED(lblReflvl), QUORVEL_NAMED(lbldBdiv),
      QUORVEL_NAMED(scrReflvl), QUORVEL_NAMED(scrdBdiv), QUORVEL_NAMED(Combo1),
      QUORVEL_NAMED(Frame2), QUORVEL_NAMED(Option4), QUORVEL_NAMED(Option3),
      QUORVEL_NAMED(Label9), QUORVEL_NAMED(Text1), QUORVEL_NAMED(Command2),
      QUORVEL_NAMED(Image2), QUORVEL_NAMED(Label12), QUORVEL_NAMED(Frame1),
      QUORVEL_NAMED(Option2), QUORVEL_NAMED(Option1), QUORVEL_NAMED(scrUpdateTime),
      QUORVEL_NAMED(scrT2Offset), QUORVEL_NAMED(frmSpecialScreens), QUORVEL_NAMED(chkBW),
      QUORVEL_NAMED(chkSmall), QUORVEL_NAMED(frmBrightness), QUORVEL_NAMED(scrBckBrightness),
      QUORVEL_NAMED(scrGridBrightness), QUORVEL_NAMED(Label8), QUORVEL_NAMED(Label7),
      QUORVEL_NAMED(frmMemory), QUORVEL_NAMED(cmdTracemath), QUORVEL_NAMED(cmdDisplaytrace),
      QUORVEL_NAMED(cmdStore), QUORVEL_NAMED(frmTrace), QUORVEL_NAMED(chkOverWrite),
      QUORVEL_NAMED(scrAVG), QUORVEL_NAMED(optNormal), QUORVEL_NAMED(optAverage),
      QUORVEL_NAMED(optMaxhold), QUORVEL_NAMED(lblAV), QUORVEL_NAMED(Label10),
      QUORVEL_NAMED(lblTime), QUORVEL_NAMED(Label5), QUORVEL_NAMED(lblT2Offset),
  };
#undef QUORVEL_NAMED
}

void Form9::WriteLayoutAfterStartUp(std::string path) {
  layout_path_ = std::move(path);
  if (activated_) WriteLayout();
}

void Form9::WriteLayout() const {
  if (layout_path_.empty()) return;
  std::FILE* out = std::fopen(layout_path_.c_str(), "wb");  // the same bytes on every system
  if (out == nullptr) return;
  for (const auto& [name, control] : NamedControls()) {
    const ui::Rect r = ui::FormRect(control);
    std::fprintf(out, "%s %d %d %d %d\n", name.c_str(), r.left, r.top, r.width, r.height);
  }
  std::fclose(out);
}

}  // namespace quorvel

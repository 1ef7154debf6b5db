#include "app/main_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <cmath>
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

// The pictures are compiled into the static UI library; the linker keeps them only when they are
// initialised by name.
static void InitAssets() { Q_INIT_RESOURCE(assets); }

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
using ui::PlaceTwips;
using ui::SetBackColor;
using ui::VbFont;

namespace {

// The form's own background, behind every control that does not paint its own.
constexpr std::int32_t kBackRed = 0x0000FF;
// Width and height of the client area in twips (880 x 641 pixels).
constexpr int kClientWidthTwips = 13200;
constexpr int kClientHeightTwips = 9615;

std::string ToStd(const QString& s) { return s.toStdString(); }
QString ToQ(const std::string& s) { return QString::fromStdString(s); }

// A control of type T in `parent`, placed in twips; `args` go to its constructor before the parent.
template <class T, class... Args>
T* Place(QWidget* parent, int l, int t, int w, int h, Args&&... args) {
  auto* control = new T(std::forward<Args>(args)..., parent);
  PlaceTwips(control, l, t, w, h);
  return control;
}

// A captioned control (label, frame, button, option or check box), on the form's red if asked.
template <class T>
T* Make(QWidget* parent, const char* caption, int l, int t, int w, int h, bool on_red = false) {
  auto* control = Place<T>(parent, l, t, w, h, QString::fromUtf8(caption));
  if (on_red) SetBackColor(control, kBackRed);
  return control;
}

ui::Label* MakeLabel(QWidget* parent, const char* caption, int l, int t, int w, int h,
                     bool on_red = false, Alignment align = Alignment::Left) {
  auto* label = Make<ui::Label>(parent, caption, l, t, w, h, on_red);
  label->SetAlignment(align);
  return label;
}

ui::ScrollBar* MakeScrollBar(QWidget* parent, Qt::Orientation o, int min_end, int max_end,
                             int value, int l, int t, int w, int h) {
  auto* bar = Place<ui::ScrollBar>(parent, l, t, w, h, o);
  bar->SetRange(min_end, max_end);
  bar->SetValue(value);
  return bar;
}

ui::ComboBox* MakeCombo(QWidget* parent, const QString& text, int l, int t, int w, int h) {
  auto* combo = Place<ui::ComboBox>(parent, l, t, w, h);
  combo->SetText(text);
  return combo;
}

// A rate or an FFT length as its list shows it: plain digits ("5512").
QString NumberText(std::int32_t value) { return QString::number(value); }

}  // namespace

Form9::Form9(QWidget* parent)
    : QWidget(parent),
      strSetupCommands{QString::fromUtf8(QUORVEL_SETUP_COMMAND_1),
                       QString::fromUtf8(QUORVEL_SETUP_COMMAND_2)},
      strDonateAddress(QString::fromUtf8(QUORVEL_DONATE_URL)) {
  InitAssets();
  ui::RegisterFontSubstitutes();
  // The controls were laid out for the classic 8-point dialog font.
  setFont(VbFont(QStringLiteral("MS Sans Serif"), 8, false));
  setWindowTitle(kProgramTitle);
  setWindowIcon(QIcon(QStringLiteral(":/icon.png")));
  // Fixed single border: minimize and close, no maximize, no resizing.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(ui::TwipsToPixels(kClientWidthTwips), ui::TwipsToPixels(kClientHeightTwips));
  SetBackColor(this, kBackRed);
  BuildControls();
  ConnectHandlers();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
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
  CmdSwitch->setFont(VbFont("Arial Narrow", 14.25, true));
  CmdSwitch->SetDefault(true);

  Label11 = MakeLabel(this, "", 360, 120, 3615, 375, true, Alignment::Center);
  Label11->setFont(VbFont("Arial Narrow", 12, true));
  Command1 = Make<ui::CommandButton>(this, "Setup", 1560, 480, 1095, 375);

  Picture1 = Place<PictureBox>(this, 4560, 480, 8415, 8655);

  Label6 = MakeLabel(this, "", 8040, 0, 75, 435, true);
  Label6->setFont(VbFont("Arial Narrow", 18, true));
  Label6->SetAutoSize(true);

  frmSample = Make<ui::Frame>(this, "Sampling", 240, 960, 2895, 1575, true);
  cboSRate = MakeCombo(frmSample, NumberText(kStartSampleRate), 360, 360, 1215, 315);
  for (std::int32_t rate : kSampleRates) cboSRate->AddItem(NumberText(rate));
  cboBins = MakeCombo(frmSample, NumberText(kStartFftLength), 360, 960, 1215, 315);
  Label4 = MakeLabel(frmSample, "Rate", 1800, 360, 615, 255, true);
  Label1 = MakeLabel(frmSample, "Samples", 1800, 960, 735, 255, true);

  // The level captions as the scroll bars' start values give them ("Ref: 0 dB", "Scale 10 dB/div").
  const std::string sep = DecimalSeparator();
  lblReflvl = MakeLabel(this, RefLevelCaption(kStartRefLevel, sep).c_str(), 600, 2880, 735, 255,
                        true, Alignment::Right);
  lbldBdiv = MakeLabel(this, ("Scale " + DbPerDivCaption(kStartDbPerDiv, sep)).c_str(), 1680,
                       2880, 1335, 255, true, Alignment::Right);
  scrReflvl = MakeScrollBar(this, Qt::Vertical, -60, 60, static_cast<int>(kStartRefLevel), 840,
                            3120, 255, 1935);
  scrdBdiv = MakeScrollBar(this, Qt::Vertical, 10, 2, static_cast<int>(kStartDbPerDiv), 2280, 3120,
                           255, 1935);

  Combo1 = MakeCombo(this, "Bike", 210, 5505, 2250, 315);

  Frame2 = Make<ui::Frame>(this, "Belt Position", 2670, 5385, 1305, 600, true);
  Option4 = Make<ui::OptionButton>(Frame2, "H", 180, 210, 450, 270, true);
  Option3 = Make<ui::OptionButton>(Frame2, "V", 720, 225, 420, 270, true);
  (kStartPosH == 1 ? Option4 : Option3)->SetValue(true);

  Label9 = MakeLabel(this, "Marqueur", 2715, 6030, 1230, 255, true);
  Label9->setFont(VbFont("Arial", 12, true, true));
  Text1 = Place<ui::TextBox>(this, 3015, 6390, 495, 405);
  Text1->SetText(NumberText(kStartTargetHz));
  Text1->SetAlignment(Alignment::Center);
  Text1->SetMaxLength(kTargetTextMaxLength);
  Text1->setFont(VbFont("Arial Narrow", 12, true));

  Command2 = Make<ui::CommandButton>(this, "", 3015, 7485, 975, 495);
  Command2->SetPicture(QPixmap(QStringLiteral(":/donate.png")));
  SetBackColor(Command2, kBackRed);

  Image2 = Place<ui::Image>(this, 255, 8475, 3375, 855);
  Image2->SetPicture(QPixmap(QStringLiteral(":/banner.png")));

  Label12 = MakeLabel(this, "", 8160, 9120, 1155, 435, true);
  Label12->setFont(VbFont("Arial Narrow", 18, true));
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

  scrUpdateTime = MakeScrollBar(this, Qt::Vertical, 40, 0, 0, 4095, 8745, 255, 855);
  scrT2Offset = MakeScrollBar(this, Qt::Vertical, -60, 60, 0, 1425, 4020, 255, 1935);

  frmSpecialScreens = Make<ui::Frame>(this, "Special screens", 240, 9360, 2895, 255, false);
  chkBW = Make<ui::CheckBox>(frmSpecialScreens, "B/W", 1800, 360, 855, 255);
  chkSmall = Make<ui::CheckBox>(frmSpecialScreens, "Small", 240, 360, 975, 255);

  frmBrightness = Make<ui::Frame>(this, "Brightness", 195, 9000, 2895, 255, false);
  scrBckBrightness = MakeScrollBar(frmBrightness, Qt::Horizontal, 0, 255, kStartBackBrightness,
                                   360, 840, 1455, 255);
  scrGridBrightness = MakeScrollBar(frmBrightness, Qt::Horizontal, 0, 255, kStartGridBrightness,
                                    360, 360, 1455, 255);
  Label8 = MakeLabel(frmBrightness, "Back", 2040, 840, 615, 255);
  Label7 = MakeLabel(frmBrightness, "Grid", 2040, 360, 615, 255);

  frmMemory = Make<ui::Frame>(this, "Trace 2 Memory", 255, 8505, 2895, 375, false);
  cmdTracemath = Make<ui::CommandButton>(frmMemory, kTraceMathDesignCaption, 360, 1320, 2175, 375);
  cmdDisplaytrace = Make<ui::CommandButton>(frmMemory, "Display Trace 2", 360, 840, 2175, 375);
  cmdStore = Make<ui::CommandButton>(frmMemory, "Store Trace 2", 360, 360, 2175, 375);

  frmTrace = Make<ui::Frame>(this, "Trace", 375, 8265, 2895, 135, false);
  chkOverWrite = Make<ui::CheckBox>(frmTrace, "Overwrite", 360, 2400, 1095, 255);
  scrAVG = MakeScrollBar(frmTrace, Qt::Horizontal, 1, 100, 10, 360, 1800, 1455, 255);
  optNormal = Make<ui::OptionButton>(frmTrace, "Normal", 360, 360, 1335, 375, false);
  optAverage = Make<ui::OptionButton>(frmTrace, "Average", 360, 1320, 1335, 375, false);
  optMaxhold = Make<ui::OptionButton>(frmTrace, "Max Hold", 360, 840, 1335, 375, false);
  optNormal->SetValue(true);
  lblAV = MakeLabel(frmTrace, "Av 10", 2040, 1800, 615, 255);

  Label10 = MakeLabel(this, kLabel10StartText, 135, 7020, 4215, 375);
  lblTime = MakeLabel(this, "T= 0 ms", 3255, 8385, 1095, 255, false, Alignment::Right);
  Label5 = MakeLabel(this, "T2 offset:", 3480, 3000, 855, 255, false, Alignment::Right);
  lblT2Offset = MakeLabel(this, "0 dB", 3720, 3240, 615, 255, false, Alignment::Right);

  for (QWidget* hidden :
       std::initializer_list<QWidget*>{Frame1, scrUpdateTime, scrT2Offset, frmSpecialScreens,
                                       frmBrightness, frmMemory, frmTrace, Label10, lblTime,
                                       Label5, lblT2Offset}) {
    hidden->setVisible(false);
  }
}

void Form9::ConnectHandlers() {
  connect(CmdSwitch, &ui::CommandButton::Click, this, &Form9::CmdSwitch_Click);
  connect(Timer1, &ui::Timer::Tick, this, &Form9::Timer1_Timer);
  connect(cboSRate, &ui::ComboBox::Click, this, &Form9::cboSRate_Click);
  connect(cboBins, &ui::ComboBox::Click, this, &Form9::cboBins_Click);
  connect(scrUpdateTime, &ui::ScrollBar::Change, this, &Form9::scrUpdateTime_Change);
  connect(scrAVG, &ui::ScrollBar::Change, this, &Form9::scrAVG_Change);
  connect(scrReflvl, &ui::ScrollBar::Change, this, &Form9::scrReflvl_Change);
  connect(scrdBdiv, &ui::ScrollBar::Change, this, &Form9::scrdBdiv_Change);
  connect(scrT2Offset, &ui::ScrollBar::Change, this, &Form9::scrT2Offset_Change);
  connect(scrGridBrightness, &ui::ScrollBar::Change, this, &Form9::scrGridBrightness_Change);
  connect(scrBckBrightness, &ui::ScrollBar::Change, this, &Form9::scrBckBrightness_Change);
  connect(chkBW, &ui::CheckBox::Click, this, &Form9::StandardRedraw);
  connect(chkSmall, &ui::CheckBox::Click, this, &Form9::StandardRedraw);
  connect(cmdStore, &ui::CommandButton::Click, this, &Form9::cmdStore_Click);
  connect(cmdDisplaytrace, &ui::CommandButton::Click, this, &Form9::cmdDisplaytrace_Click);
  connect(cmdTracemath, &ui::CommandButton::Click, this, &Form9::cmdTracemath_Click);
  connect(Picture1, &PictureBox::mouseMoved, this, &Form9::Picture1_MouseMove);
  connect(Text1, &ui::TextBox::Change, this, &Form9::Text1_Change);
  connect(Combo1, &ui::ComboBox::Click, this, &Form9::ApplyPreset);
  connect(Option4, &ui::OptionButton::Click, this, [this] {
    intPosH = 1;
    ApplyPreset();
  });
  connect(Option3, &ui::OptionButton::Click, this, [this] {
    intPosH = 0;
    ApplyPreset();
  });
  // The table has no column for the belt's condition: either choice just applies the preset again.
  connect(Option1, &ui::OptionButton::Click, this, &Form9::ApplyPreset);
  connect(Option2, &ui::OptionButton::Click, this, &Form9::ApplyPreset);
  connect(Command1, &ui::CommandButton::Click, this, &Form9::Command1_Click);
  connect(Command2, &ui::CommandButton::Click, this, &Form9::Command2_Click);
}

// ---------------------------------------------------------------------------------------------
// Start-up and shutdown

bool Form9::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate) FormActivate();
  return QWidget::event(e);
}

void Form9::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Without a window manager (a kiosk session, a bare X server) the window is never activated;
  // start up once the first show has been processed all the same.
  QTimer::singleShot(0, this, &Form9::FormActivate);
}

void Form9::FormActivate() {
  if (activated_) return;
  activated_ = true;

  Module1::SetHooks({
      .rate_text = [this] { return ToStd(cboSRate->Text()); },
      .error_box = [](const std::string& text) { ui::MsgBox(ToQ(text), kProgramTitle); },
      // On the sound backend's thread: only a wake-up crosses to the window's thread.
      .block_done = [timer = Timer1] { timer->Wake(); },
  });

  intPosH = kStartPosH;
  // Each selection runs Combo1's Click, so every model's target is written in turn and the last
  // model's (kStartModel) stays.
  for (std::size_t i = 0; i < kBeltPresets.size(); ++i) {
    Combo1->AddItem(QString::fromUtf8(kBeltPresets[i].model));
    Combo1->SetListIndex(static_cast<int>(i));
  }

  std::vector<std::string> names;
  Module1::ListInputDevices(names);
  // Without an input device there is no entry 1 and the label stays empty.
  if (names.size() > 1) Label11->SetCaption(ToQ(names[1]));

  sngRefLevel = static_cast<float>(scrReflvl->Value());
  sngDbPerDiv = static_cast<float>(scrdBdiv->Value());
  lngSampleRate = RoundToInt32(Val(ToStd(cboSRate->Text()))).value_or(0);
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
  dblBins = Val(ToStd(cboBins->Text()));
  Module1::lngBufferBytes = CaptureBufferBytes(dblBins);
  DrawGrid();
  Timer1->SetInterval(1);
  Timer1->SetEnabled(true);
}

void Form9::closeEvent(QCloseEvent* e) {
  if (Module1::blnCapturing) Module1::StopInput();
  e->accept();
}

// ---------------------------------------------------------------------------------------------
// Run control

void Form9::CmdSwitch_Click() {
  if (CmdSwitch->Caption() == QLatin1String("Start")) {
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
  QCoreApplication::processEvents();
}

void Form9::cboSRate_Click() {
  if (blnRunning) Module1::StopInput();
  // A typed-over entry can hold any text; one that is no usable rate leaves the scale as it was
  // and makes the next open fail through the normal error report.
  if (auto rate = RoundToInt32(Val(ToStd(cboSRate->Text()))); rate && *rate > 0)
    lngSampleRate = *rate;
  if (blnRunning) Module1::StartInput();
}

void Form9::cboBins_Click() {
  if (blnRunning) Module1::StopInput();
  dblBins = Val(ToStd(cboBins->Text()));
  Module1::lngBufferBytes = CaptureBufferBytes(dblBins);
  if (blnRunning) Module1::StartInput();
}

void Form9::scrUpdateTime_Change() {
  Timer1->SetInterval(TickIntervalMs(scrUpdateTime->Value()));
  lblTime->SetCaption(ToQ(UpdateTimeCaption(scrUpdateTime->Value())));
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

void Form9::scrAVG_Change() { lblAV->SetCaption(ToQ(AverageCaption(scrAVG->Value()))); }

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

std::string Form9::DecimalSeparator() const {
  // The separator can lie outside Latin-1 (U+066B in Persian and Arabic), so it stays a text.
  const QString sep = QLocale().decimalPoint();
  return sep.isEmpty() ? std::string(".") : sep.toStdString();
}

GridSettings Form9::CurrentGrid() const {
  return GridSettings{
      .overwrite = chkOverWrite->Value() == 1,
      .small = chkSmall->Value() == 1,
      .back_color = lngBackColor,
      .grid_color = lngGridColor,
      .target_hz = Val(ToStd(Text1->Text())),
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
  std::string label10 = ToStd(Label10->Caption());
  const std::string readout = quorvel::ScaleTraces(*Picture1, scaling, arrays, label10);
  Label10->SetCaption(ToQ(label10));
  Label12->SetCaption(ToQ(readout));
}

void Form9::PlotTraces(std::int32_t color) {
  quorvel::PlotTraces(*Picture1, color, chkBW->Value() == 1, scrGridBrightness->Value(),
                      blnShowTrace2, CurrentGrid(), dblX1.data(), dblY1.data(), dblX2.data(),
                      dblY2.data(), ToStd(Label10->Caption()));
}

void Form9::StandardRedraw() {
  std::int32_t count = RedrawBinCount(dblBins);
  ScaleTraces(count);
  PlotTraces(lngTraceColor);
}

void Form9::scrReflvl_Change() {
  sngRefLevel = static_cast<float>(scrReflvl->Value());
  lblReflvl->SetCaption(ToQ(RefLevelCaption(sngRefLevel, DecimalSeparator())));
  StandardRedraw();
}

void Form9::scrdBdiv_Change() {
  sngDbPerDiv = static_cast<float>(scrdBdiv->Value());
  lbldBdiv->SetCaption(ToQ(DbPerDivCaption(sngDbPerDiv, DecimalSeparator())));
  StandardRedraw();
}

void Form9::scrT2Offset_Change() {
  sngT2Offset = static_cast<float>(scrT2Offset->Value());
  lblT2Offset->SetCaption(ToQ(T2OffsetCaption(sngT2Offset, DecimalSeparator())));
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
  Label6->SetCaption(ToQ(CursorFrequencyText(x, DecimalSeparator())));
}

// ---------------------------------------------------------------------------------------------
// Presets and the utility buttons

void Form9::ApplyPreset() {
  const std::optional<int> target = PresetTarget(Combo1->ListIndex(), intPosH);
  if (!target) return;
  Text1->SetText(QString::number(*target));
}

void Form9::Text1_Change() {
  // A target outside the plotted band leaves the last line standing until the next redraw.
  if (TargetInBand(Val(ToStd(Text1->Text())))) DrawGrid();
}

void Form9::Command1_Click() {
  // Both lines are tried on every click: whichever program exists opens, both when both do, and
  // a missing one stays silent.
  for (const QString& command : strSetupCommands) ui::StartCommandLine(command);
}

void Form9::Command2_Click() { ui::OpenAddress(strDonateAddress); }

}  // namespace quorvel

// Blocks through the window: acquisition and overload colour, trace modes and trace 2 through the
// (hidden) panel controls, and the plot on the real picture: grid, target line, readouts.
#include <QLocale>

#include <cmath>
#include <clocale>

#include "app/form_fixture.h"
#include "audio/block_path.h"
#include "support/conversions.h"

namespace quorvel::testing {
namespace {

class SpectrumWindow : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    LoopSignal(samples_);
  }

  // Plays `samples` from the start of the next block and records one block of the current length.
  void RecordBlock(std::vector<std::int16_t> samples) {
    samples_ = std::move(samples);
    RecordBlockAndTick();
  }

  std::vector<std::int16_t> samples_;

  // A block of silence with one raw sample `raw` at index `at`.
  std::vector<std::int16_t> OneSample(std::int16_t raw, std::size_t at) {
    std::vector<std::int16_t> block(static_cast<std::size_t>(parts_->dblBins), 0);
    block[at] = raw;
    return block;
  }
};

TEST_F(SpectrumWindow, OverloadTurnsTheTraceRedStrictlyBeyondHalfScale) {
  struct Case { std::int16_t raw; double scaled; std::int32_t color; } cases[] = {
      {16384, 0.5, kTraceGreen},        {-16384, -0.5, kTraceGreen},
      {16385, 0.500030517578125, kTraceRed}, {-16385, -0.500030517578125, kTraceRed},
      {32767, 0.999969482421875, kTraceRed}, {-32768, -1.0, kTraceRed},
  };
  parts_->cboBins->SetListIndex(8);  // N = 64
  ClickStartStop();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw);
    RecordBlock(OneSample(c.raw, 63));  // the last sample alone decides
    EXPECT_EQ(parts_->dblSample, c.scaled);
    EXPECT_EQ(parts_->lngTraceColor, c.color);
  }
  RecordBlock(OneSample(0, 0));  // the next block starts green again
  EXPECT_EQ(parts_->lngTraceColor, kTraceGreen);
}

TEST_F(SpectrumWindow, AShortBlockLeavesTheArraysAboveNUntouched) {
  parts_->dblRe[64] = 7.0;
  parts_->dblIm[100] = -3.0;
  parts_->dblTrace1[33] = 12.5;
  parts_->cboBins->SetListIndex(8);  // N = 64
  ClickStartStop();
  RecordBlock(OneSample(1000, 5));
  EXPECT_EQ(parts_->dblRe[64], 7.0);
  EXPECT_EQ(parts_->dblIm[100], -3.0);
  EXPECT_EQ(parts_->dblTrace1[33], 12.5);
  EXPECT_NE(parts_->dblTrace1[32], 0.0);
}

// A full-scale-ish sine at `hz` for the rate and length in force.
std::vector<std::int16_t> Sine(double hz, int rate, int n, double amplitude = 16000) {
  std::vector<std::int16_t> v(n);
  for (int i = 0; i < n; ++i)
    v[i] = static_cast<std::int16_t>(std::lround(amplitude * std::sin(2 * M_PI * hz * i / rate)));
  return v;
}

TEST_F(SpectrumWindow, ABeltAt110HzReadsAs110) {
  ClickStartStop();
  RecordBlock(Sine(110.34765625, 5512, 8192));  // bin 164
  EXPECT_EQ(parts_->Label12->Caption(), "110");
  EXPECT_EQ(parts_->lngTraceColor, kTraceGreen);
}

TEST_F(SpectrumWindow, PeakReadoutSurvivesADecimalCommaLocale) {
  const std::string saved = setlocale(LC_NUMERIC, nullptr);
  if (!setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE.UTF-8 locale";
  ClickStartStop();
  RecordBlock(Sine(74.013671875, 5512, 8192));  // bin 110: the kept position is 160.09...
  const QString kept = QString::fromStdString(parts_->Label10->Caption());
  const QString readout = QString::fromStdString(parts_->Label12->Caption());
  setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_TRUE(kept.startsWith("160.09")) << kept.toStdString();
  EXPECT_EQ(readout, "74");  // read back as 160 it would show 73
}

TEST_F(SpectrumWindow, HiddenTraceModeControlsTakeEffect) {
  parts_->cboBins->SetListIndex(8);  // N = 64
  ClickStartStop();
  RecordBlock(Sine(86.125, 5512, 64));  // bin 1 of 64 at 5512 Hz
  const double loud = parts_->dblTrace1[1];

  parts_->optMaxhold->SetValue(true);
  RecordBlock(OneSample(0, 0));  // silence cannot lower a held level
  EXPECT_EQ(parts_->dblTrace1[1], loud);

  parts_->optAverage->SetValue(true);
  parts_->scrAVG->SetValue(10);
  parts_->dblTrace1[1] = 0.0;
  RecordBlock(OneSample(0, 0));  // (-140 - 0) / 10 + 0
  EXPECT_DOUBLE_EQ(parts_->dblTrace1[1], -14.0);

  parts_->scrAVG->SetValue(100);
  EXPECT_EQ(parts_->lblAV->Caption(), "Av 100");
  parts_->scrAVG->SetValue(1);
  EXPECT_EQ(parts_->lblAV->Caption(), "Av 1");
}

TEST_F(SpectrumWindow, TraceTwoButtonsStoreAndSwitch) {
  EXPECT_EQ(parts_->cmdTracemath->Caption(), "Trace 1- Trace 2 ON");  // its blank before '-' missing
  struct Case {
    ui::CommandButton* button;
    const bool* flag;         // the state the button switches
    const char* caption_on;   // after the first click: what the next click turns off
    const char* caption_off;  // after the second
  };
  for (const Case& c :
       {Case{parts_->cmdTracemath, &parts_->blnTraceMath, "Trace 1 - Trace 2 OFF",
             "Trace 1 - Trace 2 ON"},
        Case{parts_->cmdDisplaytrace, &parts_->blnShowTrace2, "Trace 2 OFF", "Display Trace 2"}}) {
    SCOPED_TRACE(c.caption_off);
    c.button->click();
    EXPECT_TRUE(*c.flag);
    EXPECT_EQ(c.button->Caption(), c.caption_on);
    c.button->click();
    EXPECT_FALSE(*c.flag);
    EXPECT_EQ(c.button->Caption(), c.caption_off);
  }

  parts_->cboBins->SetListIndex(8);  // N = 64
  for (int i = 0; i <= 32; ++i) parts_->dblTrace1[i] = i;
  parts_->cmdStore->click();
  EXPECT_EQ(parts_->dblTrace2[31], 31.0);
  EXPECT_EQ(parts_->dblTrace2[33], 32.0);
  EXPECT_EQ(parts_->dblTrace2[8192], 32.0);
  EXPECT_EQ(parts_->dblTrace2[8193], 0.0);
}

class PlotWindow : public FormTest {};

TEST_F(PlotWindow, TheEmptyPlotShowsTheGreyGridAndTheRedTargetLine) {
  PictureBox* pic = parts_->Picture1;
  const QImage image = pic->image();
  const int mid_row = pic->PixelY(250 + 60);  // inside a grid cell, away from horizontal lines
  EXPECT_EQ(QColor(image.pixel(pic->PixelX(400.002f), mid_row)), QColor(255, 0, 0));
  EXPECT_EQ(QColor(image.pixel(pic->PixelX(0), mid_row)), QColor(0x46, 0x46, 0x46));
  EXPECT_EQ(QColor(image.pixel(pic->PixelX(1000), mid_row)), QColor(0x46, 0x46, 0x46));
  EXPECT_EQ(QColor(image.pixel(pic->PixelX(250), pic->PixelY(125))), QColor(0x46, 0x46, 0x46));
  EXPECT_EQ(QColor(image.pixel(pic->PixelX(250), mid_row)), QColor(0, 0, 0));
}

TEST_F(PlotWindow, TypingATargetInTheBandMovesTheLine) {
  PictureBox* pic = parts_->Picture1;
  const int row = pic->PixelY(310);
  parts_->Text1->selectAll();
  QTest::keyClicks(parts_->Text1, "200");
  EXPECT_EQ(QColor(pic->image().pixel(pic->PixelX(1000.005f), row)), QColor(255, 0, 0));
  EXPECT_NE(QColor(pic->image().pixel(pic->PixelX(400.002f), row)), QColor(255, 0, 0));
  parts_->Text1->selectAll();
  QTest::keyClicks(parts_->Text1, "49");  // outside the band: the plot keeps its line
  EXPECT_EQ(QColor(pic->image().pixel(pic->PixelX(1000.005f), row)), QColor(255, 0, 0));
}

// The readout carries the user's decimal separator as it is, also one outside Latin-1 (U+066B in
// Persian and Arabic): never a NUL or a question mark in its place.
TEST_F(PlotWindow, CursorReadoutUsesTheLocaleDecimalSeparator) {
  struct Case {
    QLocale::Language language;
    QLocale::Territory territory;
    QChar separator;
  };
  PictureBox* pic = parts_->Picture1;
  for (const Case& c : {Case{QLocale::German, QLocale::Germany, QChar(',')},
                        Case{QLocale::Persian, QLocale::Iran, QChar(0x066B)},
                        Case{QLocale::Arabic, QLocale::Egypt, QChar(0x066B)}}) {
    const QLocale locale(c.language, c.territory);
    const QString sep = locale.decimalPoint();
    SCOPED_TRACE(locale.name().toStdString());
    ASSERT_EQ(sep, QString(c.separator));  // what the row is about
    const QLocale saved;
    QLocale::setDefault(locale);
    parts_->Label6->SetCaption("");
    QTest::mouseMove(pic, QPoint(pic->PixelX(300), pic->PixelY(500)));  // a move, wherever it was
    QTest::mouseMove(pic, QPoint(pic->PixelX(100), pic->PixelY(500)));
    const QString text = QString::fromStdString(parts_->Label6->Caption());
    QLocale::setDefault(saved);
    EXPECT_FALSE(text.contains(QChar(0))) << text.toStdString();
    ASSERT_EQ(text.count(sep), 1) << text.toStdString();
    QString dotted = text;
    dotted.replace(sep, ".");
    EXPECT_NEAR(Val(dotted.toStdString()), 65.0, 0.2) << text.toStdString();
  }
}

TEST_F(PlotWindow, LevelControlsRescaleThroughTheirScrollBars) {
  // One arrow step on each bar, as a user would click it.
  const QPoint top_arrow(parts_->scrReflvl->width() / 2, 3);
  const QPoint bottom_arrow(parts_->scrdBdiv->width() / 2, parts_->scrdBdiv->height() - 3);
  QTest::mouseClick(parts_->scrReflvl, Qt::LeftButton, {}, top_arrow);
  EXPECT_EQ(parts_->sngRefLevel, -1.0f);
  EXPECT_EQ(parts_->lblReflvl->Caption(), "Ref: -1 dB");
  QTest::mouseClick(parts_->scrdBdiv, Qt::LeftButton, {}, bottom_arrow);
  EXPECT_EQ(parts_->sngDbPerDiv, 9.0f);
  EXPECT_EQ(parts_->lbldBdiv->Caption(), "9 dB/div");
  parts_->scrT2Offset->SetValue(10);
  EXPECT_EQ(parts_->sngT2Offset, 10.0f);
  EXPECT_EQ(parts_->lblT2Offset->Caption(), "10 dB");
}

TEST_F(PlotWindow, BrightnessAndScreenOptionsRedrawAtOnce) {
  PictureBox* pic = parts_->Picture1;
  parts_->scrGridBrightness->SetValue(255);
  EXPECT_EQ(parts_->lngGridColor, 0xFFFFFF);
  EXPECT_EQ(QColor(pic->image().pixel(pic->PixelX(0), pic->PixelY(310))), QColor(Qt::white));
  parts_->scrBckBrightness->SetValue(128);
  EXPECT_EQ(QColor(pic->image().pixel(pic->PixelX(250), pic->PixelY(310))),
            QColor(128, 128, 128));
  parts_->chkSmall->SetValue(1);  // the frame shrinks into the upper-left part
  EXPECT_EQ(QColor(pic->image().pixel(pic->PixelX(1000), pic->PixelY(310))), QColor(Qt::white));
  EXPECT_LT(pic->PixelX(1000), pic->width() / 2);
}

}  // namespace
}  // namespace quorvel::testing

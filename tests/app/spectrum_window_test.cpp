// Blocks through the window: acquisition and overload colour, trace modes and trace 2 through the
// (hidden) panel controls, and the plot on the real picture: grid, target line, readouts.
#include <QLocale>

#include <cmath>
#include <clocale>

#include "app/form_fixture.h"
#include "support/conversions.h"

namespace quorvel::testing {
namespace {

constexpr std::int32_t kGreen = 0x10FF10;
constexpr std::int32_t kRed = 0x0000FF;

class SpectrumWindow : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    // Read at delivery time, so a new block takes effect in the stream already open.
    backend_->SetSignal([this](std::uint64_t i, std::uint32_t) {
      return samples_.empty() ? std::int16_t{0} : samples_[i % samples_.size()];
    });
  }

  // Plays `samples` from the start of the next block and records one block of the current length.
  void RecordBlock(std::vector<std::int16_t> samples) {
    samples_ = std::move(samples);
    RecordBlockAndTick();
  }

  std::vector<std::int16_t> samples_;

  // A block of silence with one raw sample `raw` at index `at`.
  std::vector<std::int16_t> OneSample(std::int16_t raw, std::size_t at) {
    std::vector<std::int16_t> block(static_cast<std::size_t>(form_->dblBins), 0);
    block[at] = raw;
    return block;
  }
};

TEST_F(SpectrumWindow, OverloadTurnsTheTraceRedStrictlyBeyondHalfScale) {
  struct Case { std::int16_t raw; double scaled; std::int32_t colour; } cases[] = {
      {16384, 0.5, kGreen},        {-16384, -0.5, kGreen},
      {16385, 0.500030517578125, kRed}, {-16385, -0.500030517578125, kRed},
      {32767, 0.999969482421875, kRed}, {-32768, -1.0, kRed},
  };
  form_->cboBins->SetListIndex(8);  // N = 64
  ClickStartStop();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw);
    RecordBlock(OneSample(c.raw, 63));  // the last sample alone decides
    EXPECT_EQ(form_->dblSample, c.scaled);
    EXPECT_EQ(form_->lngTraceColor, c.colour);
  }
  RecordBlock(OneSample(0, 0));  // the next block starts green again
  EXPECT_EQ(form_->lngTraceColor, kGreen);
}

TEST_F(SpectrumWindow, AShortBlockLeavesTheArraysAboveNUntouched) {
  form_->dblRe[64] = 7.0;
  form_->dblIm[100] = -3.0;
  form_->dblTrace1[33] = 12.5;
  form_->cboBins->SetListIndex(8);  // N = 64
  ClickStartStop();
  RecordBlock(OneSample(1000, 5));
  EXPECT_EQ(form_->dblRe[64], 7.0);
  EXPECT_EQ(form_->dblIm[100], -3.0);
  EXPECT_EQ(form_->dblTrace1[33], 12.5);
  EXPECT_NE(form_->dblTrace1[32], 0.0);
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
  EXPECT_EQ(form_->Label12->Caption(), "110");
  EXPECT_EQ(form_->lngTraceColor, kGreen);
}

TEST_F(SpectrumWindow, PeakReadoutSurvivesADecimalCommaLocale) {
  const std::string saved = setlocale(LC_NUMERIC, nullptr);
  if (!setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE.UTF-8 locale";
  ClickStartStop();
  RecordBlock(Sine(74.013671875, 5512, 8192));  // bin 110: the kept position is 160.09...
  const QString kept = form_->Label10->Caption();
  const QString readout = form_->Label12->Caption();
  setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_TRUE(kept.startsWith("160.09")) << kept.toStdString();
  EXPECT_EQ(readout, "74");  // read back as 160 it would show 73
}

TEST_F(SpectrumWindow, HiddenTraceModeControlsTakeEffect) {
  form_->cboBins->SetListIndex(8);  // N = 64
  ClickStartStop();
  RecordBlock(Sine(86.125, 5512, 64));  // bin 1 of 64 at 5512 Hz
  const double loud = form_->dblTrace1[1];

  form_->optMaxhold->SetValue(true);
  RecordBlock(OneSample(0, 0));  // silence cannot lower a held level
  EXPECT_EQ(form_->dblTrace1[1], loud);

  form_->optAverage->SetValue(true);
  form_->scrAVG->SetValue(10);
  form_->dblTrace1[1] = 0.0;
  RecordBlock(OneSample(0, 0));  // (-140 - 0) / 10 + 0
  EXPECT_DOUBLE_EQ(form_->dblTrace1[1], -14.0);

  form_->scrAVG->SetValue(100);
  EXPECT_EQ(form_->lblAV->Caption(), "Av 100");
  form_->scrAVG->SetValue(1);
  EXPECT_EQ(form_->lblAV->Caption(), "Av 1");
}

TEST_F(SpectrumWindow, TraceTwoButtonsStoreAndSwitch) {
  EXPECT_EQ(form_->cmdTracemath->Caption(), "Trace 1- Trace 2 ON");
  form_->cmdTracemath->click();
  EXPECT_TRUE(form_->blnTraceMath);
  EXPECT_EQ(form_->cmdTracemath->Caption(), "Trace 1 - Trace 2 OFF");
  form_->cmdTracemath->click();
  EXPECT_FALSE(form_->blnTraceMath);
  EXPECT_EQ(form_->cmdTracemath->Caption(), "Trace 1 - Trace 2 ON");

  form_->cmdDisplaytrace->click();
  EXPECT_TRUE(form_->blnShowTrace2);
  EXPECT_EQ(form_->cmdDisplaytrace->Caption(), "Trace 2 OFF");
  form_->cmdDisplaytrace->click();
  EXPECT_FALSE(form_->blnShowTrace2);
  EXPECT_EQ(form_->cmdDisplaytrace->Caption(), "Display Trace 2");

  form_->cboBins->SetListIndex(8);  // N = 64
  for (int i = 0; i <= 32; ++i) form_->dblTrace1[i] = i;
  form_->cmdStore->click();
  EXPECT_EQ(form_->dblTrace2[31], 31.0);
  EXPECT_EQ(form_->dblTrace2[33], 32.0);
  EXPECT_EQ(form_->dblTrace2[8192], 32.0);
  EXPECT_EQ(form_->dblTrace2[8193], 0.0);
}

class PlotWindow : public FormTest {};

TEST_F(PlotWindow, TheEmptyPlotShowsTheGreyGridAndTheRedTargetLine) {
  PictureBox* pic = form_->Picture1;
  const QImage image = pic->image();
  const int mid_row = pic->PixelY(250 + 60);  // inside a grid cell, away from horizontal lines
  EXPECT_EQ(QColor(image.pixel(pic->PixelX(400.002f), mid_row)), QColor(255, 0, 0));
  EXPECT_EQ(QColor(image.pixel(pic->PixelX(0), mid_row)), QColor(0x46, 0x46, 0x46));
  EXPECT_EQ(QColor(image.pixel(pic->PixelX(1000), mid_row)), QColor(0x46, 0x46, 0x46));
  EXPECT_EQ(QColor(image.pixel(pic->PixelX(250), pic->PixelY(125))), QColor(0x46, 0x46, 0x46));
  EXPECT_EQ(QColor(image.pixel(pic->PixelX(250), mid_row)), QColor(0, 0, 0));
}

TEST_F(PlotWindow, TypingATargetInTheBandMovesTheLine) {
  PictureBox* pic = form_->Picture1;
  const int row = pic->PixelY(310);
  form_->Text1->selectAll();
  QTest::keyClicks(form_->Text1, "200");
  EXPECT_EQ(QColor(pic->image().pixel(pic->PixelX(1000.005f), row)), QColor(255, 0, 0));
  EXPECT_NE(QColor(pic->image().pixel(pic->PixelX(400.002f), row)), QColor(255, 0, 0));
  form_->Text1->selectAll();
  QTest::keyClicks(form_->Text1, "49");  // outside the band: the plot keeps its line
  EXPECT_EQ(QColor(pic->image().pixel(pic->PixelX(1000.005f), row)), QColor(255, 0, 0));
}

TEST_F(PlotWindow, CursorReadoutUsesTheLocaleDecimalSeparator) {
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  PictureBox* pic = form_->Picture1;
  QTest::mouseMove(pic, QPoint(pic->PixelX(100) , pic->PixelY(500)));
  const QString text = form_->Label6->Caption();
  QLocale::setDefault(saved);
  ASSERT_TRUE(text.contains(',')) << text.toStdString();
  EXPECT_NEAR(Val(text.toStdString().replace(text.indexOf(','), 1, ".")), 65.0, 0.2);
}

// Some locales write their decimal separator outside Latin-1 (U+066B in Persian and Arabic): the
// readout must carry it as it is, not a NUL or a question mark in its place.
TEST_F(PlotWindow, CursorReadoutKeepsASeparatorOutsideLatin1) {
  struct Case {
    QLocale::Language language;
    QLocale::Territory territory;
  };
  PictureBox* pic = form_->Picture1;
  for (const Case& c : {Case{QLocale::Persian, QLocale::Iran},
                        Case{QLocale::Arabic, QLocale::Egypt}}) {
    const QLocale locale(c.language, c.territory);
    const QString sep = locale.decimalPoint();
    SCOPED_TRACE(locale.name().toStdString());
    ASSERT_EQ(sep, QString(QChar(0x066B)));  // what this test is about
    const QLocale saved;
    QLocale::setDefault(locale);
    form_->Label6->SetCaption("");
    QTest::mouseMove(pic, QPoint(pic->PixelX(300), pic->PixelY(500)));  // a move, wherever it was
    QTest::mouseMove(pic, QPoint(pic->PixelX(100), pic->PixelY(500)));
    const QString text = form_->Label6->Caption();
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
  const QPoint top_arrow(form_->scrReflvl->width() / 2, 3);
  const QPoint bottom_arrow(form_->scrdBdiv->width() / 2, form_->scrdBdiv->height() - 3);
  QTest::mouseClick(form_->scrReflvl, Qt::LeftButton, {}, top_arrow);
  EXPECT_EQ(form_->sngRefLevel, -1.0f);
  EXPECT_EQ(form_->lblReflvl->Caption(), "Ref: -1 dB");
  QTest::mouseClick(form_->scrdBdiv, Qt::LeftButton, {}, bottom_arrow);
  EXPECT_EQ(form_->sngDbPerDiv, 9.0f);
  EXPECT_EQ(form_->lbldBdiv->Caption(), "9 dB/div");
  form_->scrT2Offset->SetValue(10);
  EXPECT_EQ(form_->sngT2Offset, 10.0f);
  EXPECT_EQ(form_->lblT2Offset->Caption(), "10 dB");
}

TEST_F(PlotWindow, BrightnessAndScreenOptionsRedrawAtOnce) {
  PictureBox* pic = form_->Picture1;
  form_->scrGridBrightness->SetValue(255);
  EXPECT_EQ(form_->lngGridColor, 0xFFFFFF);
  EXPECT_EQ(QColor(pic->image().pixel(pic->PixelX(0), pic->PixelY(310))), QColor(Qt::white));
  form_->scrBckBrightness->SetValue(128);
  EXPECT_EQ(QColor(pic->image().pixel(pic->PixelX(250), pic->PixelY(310))),
            QColor(128, 128, 128));
  form_->chkSmall->SetValue(1);  // the frame shrinks into the upper-left part
  EXPECT_EQ(QColor(pic->image().pixel(pic->PixelX(1000), pic->PixelY(310))), QColor(Qt::white));
  EXPECT_LT(pic->PixelX(1000), pic->width() / 2);
}

}  // namespace
}  // namespace quorvel::testing

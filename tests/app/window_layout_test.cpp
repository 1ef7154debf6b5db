// The window as it is built: size and frame, design-time texts before start-up, the places of a
// few controls, fonts, and the hidden panels that must never show.
#include <QFontInfo>

#include "app/form_fixture.h"

namespace quorvel::testing {
namespace {

TEST(WindowLayout, AFreshWindowShowsItsDesignTimeState) {
  Module1::ResetForTests();
  auto backend = std::make_shared<ScriptedBackend>();
  platform::SetWaveInBackend(backend);
  Form9 form;  // never shown, never activated

  EXPECT_EQ(form.windowTitle(), "Quorvel");
  EXPECT_EQ(form.size(), QSize(880, 641));
  EXPECT_EQ(form.minimumSize(), form.maximumSize());
  EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(form.windowFlags() & Qt::WindowMinimizeButtonHint);

  EXPECT_EQ(form.Combo1->Text(), "Bike");
  EXPECT_EQ(form.CmdSwitch->Caption(), "Stop");
  EXPECT_EQ(form.Text1->Text(), "110");
  EXPECT_EQ(form.cboSRate->Text(), "5512");
  EXPECT_EQ(form.cboSRate->ListCount(), 5);
  EXPECT_EQ(form.cboBins->ListCount(), 0);
  EXPECT_EQ(form.lbldBdiv->Caption(), "Scale 10 dB/div");
  EXPECT_EQ(form.Label10->Caption(), "Label10");
  EXPECT_EQ(form.lblTime->Caption(), "T= 0 ms");
  EXPECT_EQ(form.scrdBdiv->Min(), 10);
  EXPECT_EQ(form.scrdBdiv->Max(), 2);
  EXPECT_EQ(form.scrGridBrightness->Value(), 70);
  EXPECT_TRUE(form.Option4->Value());
  EXPECT_TRUE(form.Option1->Value());
  EXPECT_TRUE(form.optNormal->Value());
  EXPECT_FALSE(form.Timer1->Enabled());
  EXPECT_EQ(form.lngSampleRate, 0);
  EXPECT_EQ(form.dblBins, 0);
  platform::SetWaveInBackend(nullptr);
}

class ShownWindow : public FormTest {};

TEST_F(ShownWindow, ControlsStandWhereTheDesignPutsThem) {
  EXPECT_EQ(form_->Picture1->geometry(), QRect(304, 32, 561, 577));
  EXPECT_EQ(form_->CmdSwitch->geometry(), QRect(9, 499, 121, 33));
  EXPECT_EQ(form_->cboBins->geometry(), QRect(24, 64, 81, 21));  // inside frmSample
  EXPECT_EQ(form_->Text1->maxLength(), 32767);  // the limit binds typing only
  EXPECT_EQ(QFontInfo(form_->CmdSwitch->font()).family(), "Liberation Sans Narrow");
  EXPECT_EQ(QFontInfo(form_->Label9->font()).family(), "Liberation Sans");
  EXPECT_TRUE(form_->Label9->font().italic());
}

TEST_F(ShownWindow, HiddenPanelsNeverShowAndTakeNoFocus) {
  for (QWidget* w : std::initializer_list<QWidget*>{
           form_->frmTrace, form_->frmMemory, form_->frmBrightness, form_->frmSpecialScreens,
           form_->Frame1, form_->scrUpdateTime, form_->scrT2Offset, form_->Label10,
           form_->lblTime, form_->Label5, form_->lblT2Offset, form_->chkBW, form_->cmdStore})
    EXPECT_FALSE(w->isVisible()) << w->metaObject()->className();
  for (QWidget* w : std::initializer_list<QWidget*>{
           form_->Picture1, form_->CmdSwitch, form_->cboSRate, form_->Combo1, form_->Text1,
           form_->scrReflvl, form_->scrdBdiv, form_->Option3, form_->Label12, form_->Image2})
    EXPECT_TRUE(w->isVisible()) << w->metaObject()->className();

  // Tabbing round the whole window from the first control never lands on a hidden one.
  form_->activateWindow();
  form_->CmdSwitch->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), form_->CmdSwitch);
  int moves = 0;
  for (; moves < 60; ++moves) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* w = QApplication::focusWidget();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible()) << w->metaObject()->className();
    if (w == form_->CmdSwitch) break;
  }
  EXPECT_LT(moves, 60);  // the chain came round to the start
}

TEST_F(ShownWindow, StartStopComesFirstInTheTabOrder) {
  QWidget* first = form_.get();
  do {
    first = first->nextInFocusChain();
  } while (!(first->focusPolicy() & Qt::TabFocus) || !first->isVisible());
  EXPECT_EQ(first, form_->CmdSwitch);
}

}  // namespace
}  // namespace quorvel::testing

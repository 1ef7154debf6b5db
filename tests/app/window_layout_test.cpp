// The window as it is built: size and frame, design-time texts before start-up, the places of a
// few controls, fonts, and the hidden panels that must never show.
#include <QFontInfo>

#include "app/form_fixture.h"

namespace quorvel::testing {
namespace {

// Builds the form by hand with a scripted backend and never shows it, so every check sees only
// what construction sets.
TEST(WindowLayout, AFreshWindowShowsItsDesignTimeState) {
  // Clears Module1's shared state so an earlier test leaves nothing behind.
  Module1::ResetForTests();
  auto backend = std::make_shared<ScriptedBackend>();
  // The backend is installed before the form is built and removed at the end, so later tests do
  // not pick up this one.
  platform::SetWaveInBackend(backend);
  Form9 form;  // never shown, never activated
  Form9::TestAccess parts(form);

  EXPECT_EQ(form.windowTitle(), "Quorvel");
  EXPECT_EQ(form.size(), QSize(880, 641));
  // Equal minimum and maximum sizes fix the window at 880 by 641.
  EXPECT_EQ(form.minimumSize(), form.maximumSize());
  EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(form.windowFlags() & Qt::WindowMinimizeButtonHint);

  EXPECT_EQ(parts.Combo1->Text(), "Bike");
  EXPECT_EQ(parts.CmdSwitch->Caption(), "Stop");
  EXPECT_EQ(parts.Text1->Text(), "110");
  EXPECT_EQ(parts.cboSRate->Text(), "5512");
  EXPECT_EQ(parts.cboSRate->ListCount(), 5);
  // The bins list is empty and both derived values are zero because they are filled only at
  // start-up.
  EXPECT_EQ(parts.cboBins->ListCount(), 0);
  EXPECT_EQ(parts.lbldBdiv->Caption(), "Scale 10 dB/div");
  EXPECT_EQ(parts.Label10->Caption(), "Label10");
  EXPECT_EQ(parts.lblTime->Caption(), "T= 0 ms");
  EXPECT_EQ(parts.scrdBdiv->Min(), 10);
  // Min above Max is kept exactly as the design gives it.
  EXPECT_EQ(parts.scrdBdiv->Max(), 2);
  EXPECT_EQ(parts.scrGridBrightness->Value(), 70);
  EXPECT_TRUE(parts.Option4->Value());
  EXPECT_TRUE(parts.Option1->Value());
  EXPECT_TRUE(parts.optNormal->Value());
  EXPECT_FALSE(parts.Timer1->Enabled());
  EXPECT_EQ(parts.lngSampleRate, 0);
  EXPECT_EQ(parts.dblBins, 0);
  platform::SetWaveInBackend(nullptr);
}

class ShownWindow : public FormTest {};

TEST_F(ShownWindow, ControlsStandWhereTheDesignPutsThem) {
  // Geometry is relative to the parent: cboBins sits inside frmSample, so its rectangle is in
  // frame coordinates.
  EXPECT_EQ(parts_->Picture1->geometry(), QRect(304, 32, 561, 577));
  EXPECT_EQ(parts_->CmdSwitch->geometry(), QRect(9, 499, 121, 33));
  EXPECT_EQ(parts_->cboBins->geometry(), QRect(24, 64, 81, 21));  // inside frmSample
  EXPECT_EQ(parts_->Text1->maxLength(), 32767);  // the limit binds typing only
  EXPECT_EQ(QFontInfo(parts_->CmdSwitch->font()).family(), "Liberation Sans Narrow");
  EXPECT_EQ(QFontInfo(parts_->Label9->font()).family(), "Liberation Sans");
  EXPECT_TRUE(parts_->Label9->font().italic());
}

TEST_F(ShownWindow, HiddenPanelsNeverShowAndTakeNoFocus) {
  for (QWidget* w : std::initializer_list<QWidget*>{
           parts_->frmTrace, parts_->frmMemory, parts_->frmBrightness, parts_->frmSpecialScreens,
           parts_->Frame1, parts_->scrUpdateTime, parts_->scrT2Offset, parts_->Label10,
           parts_->lblTime, parts_->Label5, parts_->lblT2Offset, parts_->chkBW, parts_->cmdStore})
    EXPECT_FALSE(w->isVisible()) << w->metaObject()->className();
  for (QWidget* w : std::initializer_list<QWidget*>{
           parts_->Picture1, parts_->CmdSwitch, parts_->cboSRate, parts_->Combo1, parts_->Text1,
           parts_->scrReflvl, parts_->scrdBdiv, parts_->Option3, parts_->Label12, parts_->Image2})
    EXPECT_TRUE(w->isVisible()) << w->metaObject()->className();

  // Tabbing round the whole window from the first control never lands on a hidden one.
  form_->activateWindow();
  // The tab walk starts from CmdSwitch and must come back to it.
  parts_->CmdSwitch->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), parts_->CmdSwitch);
  int moves = 0;
  // At most 60 moves, so a focus chain that never returns to CmdSwitch still ends the loop.
  for (; moves < 60; ++moves) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* w = QApplication::focusWidget();
    // A null focus widget would make the next key click go nowhere, so the test stops here.
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible()) << w->metaObject()->className();
    if (w == parts_->CmdSwitch) break;
  }
  EXPECT_LT(moves, 60);  // the chain came round to the start
}

TEST_F(ShownWindow, StartStopComesFirstInTheTabOrder) {
  QWidget* first = form_.get();
  // Walks the focus chain from the form, skipping widgets that take no tab focus or are hidden;
  // the first one left must be CmdSwitch.
  do {
    first = first->nextInFocusChain();
  } while (!(first->focusPolicy() & Qt::TabFocus) || !first->isVisible());
  EXPECT_EQ(first, parts_->CmdSwitch);
}

}  // namespace
}  // namespace quorvel::testing

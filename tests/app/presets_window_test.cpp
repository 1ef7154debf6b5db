// The model list and belt position through the window: what start-up leaves, the targets a pick
// or a click of "H"/"V" writes, a typed target, and which target texts move the target line.
// The targets themselves are the table's (tests/presets/belt_presets_test.cpp checks them); here
// the window must show the table's entries and write its targets.
#include <QAbstractItemView>
#include <QLineEdit>

#include "app/form_fixture.h"
#include "presets/belt_presets.h"
#include "presets/start_settings.h"

namespace quorvel::testing {
namespace {

constexpr QRgb kTargetRed = 0xFFFF0000;
constexpr int kModelCount = static_cast<int>(kBeltPresets.size());

// The target text the table gives model `index` at position `pos_h` (1: "H", 0: "V").
std::string TargetText(int index, std::int16_t pos_h) {
  return std::to_string(PresetTarget(index, pos_h).value());
}

// A window that is built but not yet activated, on a scripted input with the given devices.
class StartUp : public WindowFixture {
 protected:
  void Build(std::vector<std::string> devices) {
    Module1::ResetForTests();
    platform::SetWaveInBackend(std::make_shared<ScriptedBackend>(std::move(devices)));
    OpenWindow(/*start=*/false);
  }
};

TEST_F(StartUp, LeavesEveryStartValueWithOrWithoutAnInputDevice) {
  struct Case { std::vector<std::string> devices; const char* label11; } cases[] = {
      {{"Test microphone", "Line in"}, "Test microphone"},
      {{}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label11);
    Build(c.devices);
    parts_->FormActivate();

    ASSERT_EQ(parts_->Combo1->ListCount(), kModelCount);
    for (int i = 0; i < kModelCount; ++i)
      EXPECT_EQ(parts_->Combo1->List(i), kBeltPresets[i].model) << i;
    EXPECT_EQ(parts_->Combo1->ListIndex(), kModelCount - 1);  // the last row
    EXPECT_EQ(parts_->Combo1->Text(), kBeltPresets.back().model);
    EXPECT_EQ(parts_->Text1->Text(), TargetText(kModelCount - 1, 1));
    EXPECT_EQ(parts_->intPosH, 1);
    EXPECT_TRUE(parts_->Option4->Value());
    EXPECT_EQ(parts_->Label11->Caption(), c.label11);
    EXPECT_EQ(parts_->sngRefLevel, 0.0f);
    EXPECT_EQ(parts_->sngDbPerDiv, 10.0f);
    EXPECT_EQ(parts_->lngSampleRate, 5512);
    EXPECT_EQ(parts_->scrAVG->Value(), 10);
    ASSERT_EQ(parts_->cboBins->ListCount(), 9);
    const char* lengths[] = {"16384", "8192", "4096", "2048", "1024", "512", "256", "128", "64"};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(parts_->cboBins->List(i), lengths[i]) << i;
    EXPECT_EQ(parts_->cboBins->Text(), "8192");
    EXPECT_EQ(parts_->cboSRate->Text(), "5512");
    EXPECT_FALSE(parts_->blnShowTrace2);
    EXPECT_FALSE(parts_->blnTraceMath);
    EXPECT_FALSE(parts_->blnRunning);
    EXPECT_EQ(parts_->CmdSwitch->Caption(), "Start");
    EXPECT_EQ(parts_->lngGridColor, 0x464646);
    EXPECT_EQ(parts_->lngBackColor, 0);
    EXPECT_EQ(parts_->dblBins, 8192);
    EXPECT_EQ(Module1::lngBufferBytes, 16384);
    EXPECT_FALSE(Module1::blnCapturing);
    EXPECT_TRUE(parts_->Timer1->Enabled());
    EXPECT_EQ(parts_->Timer1->Interval(), 1);
    // The final picture: black, grey grid, the red line at 110 Hz (x = 400.002).
    PictureBox* pic = parts_->Picture1;
    const int row = pic->PixelY(310);
    EXPECT_EQ(pic->pixelAt(pic->PixelX(400.002f), row), kTargetRed);
    EXPECT_EQ(QColor(pic->pixelAt(pic->PixelX(0), row)), QColor(0x46, 0x46, 0x46));
    EXPECT_EQ(QColor(pic->pixelAt(pic->PixelX(250), row)), QColor(Qt::black));
    TearDown();
  }
}

TEST_F(StartUp, SelectsEveryModelInTurnWithPositionH) {
  Build({"Test microphone"});
  std::vector<std::string> written;
  QObject::connect(parts_->Text1, &ui::TextBox::Change,
                   [&] { written.push_back(parts_->Text1->Text()); });
  std::vector<int> selected;
  QObject::connect(parts_->Combo1, &ui::ComboBox::Click,
                   [&] { selected.push_back(parts_->Combo1->ListIndex()); });
  parts_->FormActivate();
  std::vector<int> every_row;
  // The design-time "110" changes only where a model's H target differs from the text before.
  std::vector<std::string> changed_texts;
  std::string shown = "110";
  for (int i = 0; i < kModelCount; ++i) {
    every_row.push_back(i);
    const std::string target = TargetText(i, 1);
    if (target != shown) changed_texts.push_back(target);
    shown = target;
  }
  EXPECT_EQ(selected, every_row);
  EXPECT_EQ(written, changed_texts);
}

TEST_F(StartUp, ASecondActivationAddsNothing) {
  Build({"Test microphone"});
  parts_->FormActivate();
  parts_->Combo1->SetListIndex(2);
  parts_->Option3->SetValue(true);
  parts_->FormActivate();
  EXPECT_EQ(parts_->Combo1->ListCount(), kModelCount);
  EXPECT_EQ(parts_->cboBins->ListCount(), 9);
  EXPECT_EQ(parts_->Combo1->ListIndex(), 2);  // the user's choices stay
  EXPECT_EQ(parts_->intPosH, 0);
  EXPECT_EQ(parts_->Text1->Text(), TargetText(2, 0));
}

class Presets : public FormTest {
 protected:
  // Picks entry `index` with the mouse from the dropped-down list.
  void PickModel(int index) {
    parts_->Combo1->showPopup();
    QAbstractItemView* list = parts_->Combo1->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
    list->scrollTo(list->model()->index(index, 0));  // the list shows ten entries at a time
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(index, 0)).center());
    ASSERT_EQ(parts_->Combo1->ListIndex(), index);
  }
  std::string Target() const { return parts_->Text1->Text(); }
  void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(6, w->height() / 2)); }
  void TypeTarget(const char* text) {
    parts_->Text1->selectAll();
    if (*text == '\0') {
      QTest::keyClick(parts_->Text1, Qt::Key_Delete);
    } else {
      QTest::keyClicks(parts_->Text1, text);
    }
  }
};

TEST_F(Presets, PositionsAndModelsGiveTheirTargets) {
  // Each step is a user action: a model picked from the list, or a click of "H" or "V".
  enum Action { kModel, kH, kV };
  struct Step { Action action; int model; } steps[] = {
      {kModel, 0}, {kV, 0}, {kH, 0},  // model 0 H/V/H
      {kModel, 2}, {kV, 0},           // model 2 H then V
      {kModel, 1}, {kModel, 3}, {kH, 0},
  };
  int model = -1;
  std::int16_t pos_h = kStartPosH;
  for (const auto& s : steps) {
    if (s.action == kModel) PickModel(model = s.model);
    if (s.action == kH) {
      Click(parts_->Option4);
      pos_h = 1;
    }
    if (s.action == kV) {
      Click(parts_->Option3);
      pos_h = 0;
    }
    SCOPED_TRACE(::testing::Message() << "action " << s.action << " model " << model);
    EXPECT_EQ(Target(), TargetText(model, pos_h));
    EXPECT_EQ(parts_->intPosH, pos_h);
    EXPECT_EQ(parts_->Option4->Value(), pos_h == 1);
  }
}

TEST_F(Presets, EveryModelGivesItsTargetAndAPositionClickReplacesATypedOne) {
  std::int16_t pos_h = kStartPosH;
  for (int model = 0; model < kModelCount; ++model) {
    SCOPED_TRACE(kBeltPresets[model].model);
    PickModel(model);
    EXPECT_EQ(Target(), TargetText(model, pos_h));
    TypeTarget("77");
    ASSERT_EQ(Target(), "77");
    pos_h = pos_h == 1 ? 0 : 1;  // the other position, clicked
    Click(pos_h == 1 ? static_cast<QWidget*>(parts_->Option4)
                     : static_cast<QWidget*>(parts_->Option3));
    EXPECT_EQ(Target(), TargetText(model, pos_h));
  }
}

TEST_F(Presets, ATypedTargetStaysUntilTheNextPreset) {
  PickModel(0);
  TypeTarget("99");
  parts_->Text1->setFocus();
  parts_->Combo1->setFocus();  // moving around does not apply anything
  EXPECT_EQ(Target(), "99");
  PickModel(0);  // the same model again is a new pick
  EXPECT_EQ(Target(), TargetText(0, 1));
}

TEST_F(Presets, AfterTypingIntoTheModelBoxVChangesTheFlagOnly) {
  // Two models whose targets differ at both positions, so each step shows which one applied.
  ASSERT_NE(TargetText(0, 1), TargetText(2, 0));
  ASSERT_NE(TargetText(0, 1), TargetText(0, 0));
  PickModel(0);
  ASSERT_EQ(Target(), TargetText(0, 1));
  parts_->Combo1->setFocus();
  parts_->Combo1->lineEdit()->selectAll();
  QTest::keyClicks(QApplication::focusWidget(), kBeltPresets[2].model);  // an entry's text, typed
  ASSERT_EQ(parts_->Combo1->ListIndex(), -1);
  Click(parts_->Option3);
  EXPECT_EQ(parts_->intPosH, 0);
  EXPECT_EQ(Target(), TargetText(0, 1));
  PickModel(0);  // the next pick applies the new position
  EXPECT_EQ(Target(), TargetText(0, 0));
}

TEST_F(Presets, TheHiddenConditionButtonsApplyThePresetAgain) {
  PickModel(1);
  TypeTarget("88");
  parts_->Option2->SetValue(true);  // "Old"
  EXPECT_EQ(Target(), TargetText(1, 1));
  TypeTarget("88");
  parts_->Option1->SetValue(true);  // "New"
  EXPECT_EQ(Target(), TargetText(1, 1));
  EXPECT_EQ(parts_->intPosH, 1);
}

TEST_F(Presets, OnlyTypedTargetsFrom50To200MoveTheLine) {
  // A mark the grid never draws: a redraw clears it, anything else leaves it.
  constexpr std::int32_t kMark = 0xFF00FF;
  struct Case { const char* typed; bool redraws; float line_x; } cases[] = {
      {"50", true, 0.0f}, {"200", true, 1000.005f}, {"49", false, 0},
      {"201", false, 0},  {"abc", false, 0},        {"", false, 0},
  };
  PictureBox* pic = parts_->Picture1;
  const int row = pic->PixelY(310);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    parts_->Text1->SetText("110");
    pic->Line(250, 300, 250, 320, kMark);
    ASSERT_EQ(QColor(pic->pixelAt(pic->PixelX(250), row)), QColor(255, 0, 255));
    TypeTarget(c.typed);
    ASSERT_EQ(Target(), c.typed);
    const bool cleared = QColor(pic->pixelAt(pic->PixelX(250), row)) != QColor(255, 0, 255);
    EXPECT_EQ(cleared, c.redraws);
    if (c.redraws) {
      EXPECT_EQ(pic->pixelAt(pic->PixelX(c.line_x), row), kTargetRed);
      EXPECT_NE(pic->pixelAt(pic->PixelX(400.002f), row), kTargetRed);
    }
  }
}

}  // namespace
}  // namespace quorvel::testing

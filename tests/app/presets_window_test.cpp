// The model list and belt position through the window: what start-up leaves, the targets a pick
// or a click of "H"/"V" writes, a typed target, and which target texts move the target line.
#include <QAbstractItemView>
#include <QLineEdit>

#include "app/form_fixture.h"
#include "presets/belt_presets.h"

namespace quorvel::testing {
namespace {

constexpr QRgb kTargetRed = 0xFFFF0000;

const char* const kModels[] = {
    "400 - 620ie 2V",     "600 - 750 - 750ie 2V", "800 2V",  "900 900ie 2V",
    "1000DS - 1100DS 2V", "1000 3V",              "888 4V",  "916 - 748 4V",
    "996 4V",             "749 - 999 4V",         "848 - 1098 - 1198 4V",
};

// A window that is built but not yet activated, on a scripted input with the given devices.
class StartUp : public ::testing::Test {
 protected:
  void Build(std::vector<std::string> devices) {
    Module1::ResetForTests();
    platform::SetWaveInBackend(std::make_shared<ScriptedBackend>(std::move(devices)));
    form_ = std::make_unique<Form9>();
  }
  void TearDown() override {
    form_.reset();
    Module1::ResetForTests();
    platform::SetWaveInBackend(nullptr);
  }
  std::unique_ptr<Form9> form_;
};

TEST_F(StartUp, LeavesEveryStartValueWithOrWithoutAnInputDevice) {
  struct Case { std::vector<std::string> devices; const char* label11; } cases[] = {
      {{"Test microphone", "Line in"}, "Test microphone"},
      {{}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label11);
    Build(c.devices);
    form_->FormActivate();

    ASSERT_EQ(form_->Combo1->ListCount(), 11);
    for (int i = 0; i < 11; ++i) EXPECT_EQ(form_->Combo1->List(i), kModels[i]) << i;
    EXPECT_EQ(form_->Combo1->ListIndex(), 10);
    EXPECT_EQ(form_->Combo1->Text(), "848 - 1098 - 1198 4V");
    EXPECT_EQ(form_->Text1->Text(), "110");
    EXPECT_EQ(form_->intPosH, 1);
    EXPECT_TRUE(form_->Option4->Value());
    EXPECT_EQ(form_->Label11->Caption(), c.label11);
    EXPECT_EQ(form_->sngRefLevel, 0.0f);
    EXPECT_EQ(form_->sngDbPerDiv, 10.0f);
    EXPECT_EQ(form_->lngSampleRate, 5512);
    EXPECT_EQ(form_->scrAVG->Value(), 10);
    ASSERT_EQ(form_->cboBins->ListCount(), 9);
    const char* lengths[] = {"16384", "8192", "4096", "2048", "1024", "512", "256", "128", "64"};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(form_->cboBins->List(i), lengths[i]) << i;
    EXPECT_EQ(form_->cboBins->Text(), "8192");
    EXPECT_EQ(form_->cboSRate->Text(), "5512");
    EXPECT_FALSE(form_->blnShowTrace2);
    EXPECT_FALSE(form_->blnTraceMath);
    EXPECT_FALSE(form_->blnRunning);
    EXPECT_EQ(form_->CmdSwitch->Caption(), "Start");
    EXPECT_EQ(form_->lngGridColor, 0x464646);
    EXPECT_EQ(form_->lngBackColor, 0);
    EXPECT_EQ(form_->dblBins, 8192);
    EXPECT_EQ(Module1::lngBufferBytes, 16384);
    EXPECT_FALSE(Module1::blnCapturing);
    EXPECT_TRUE(form_->Timer1->Enabled());
    EXPECT_EQ(form_->Timer1->Interval(), 1);
    // The final picture: black, grey grid, the red line at 110 Hz (x = 400.002).
    PictureBox* pic = form_->Picture1;
    const int row = pic->PixelY(310);
    EXPECT_EQ(pic->pixelAt(pic->PixelX(400.002f), row), kTargetRed);
    EXPECT_EQ(QColor(pic->pixelAt(pic->PixelX(0), row)), QColor(0x46, 0x46, 0x46));
    EXPECT_EQ(QColor(pic->pixelAt(pic->PixelX(250), row)), QColor(Qt::black));
    TearDown();
  }
}

TEST_F(StartUp, SelectsEveryModelInTurnWithPositionH) {
  Build({"Test microphone"});
  std::vector<QString> written;
  QObject::connect(form_->Text1, &ui::TextBox::Change,
                   [&] { written.push_back(form_->Text1->Text()); });
  std::vector<int> selected;
  QObject::connect(form_->Combo1, &ui::ComboBox::Click,
                   [&] { selected.push_back(form_->Combo1->ListIndex()); });
  form_->FormActivate();
  EXPECT_EQ(selected, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  // The design-time "110" changes only where a model's H target differs from the one before.
  EXPECT_EQ(written, (std::vector<QString>{"124", "146", "145", "146", "140", "142", "110"}));
}

TEST_F(StartUp, ASecondActivationAddsNothing) {
  Build({"Test microphone"});
  form_->FormActivate();
  form_->Combo1->SetListIndex(2);
  form_->Option3->SetValue(true);
  form_->FormActivate();
  EXPECT_EQ(form_->Combo1->ListCount(), 11);
  EXPECT_EQ(form_->cboBins->ListCount(), 9);
  EXPECT_EQ(form_->Combo1->ListIndex(), 2);  // the user's choices stay
  EXPECT_EQ(form_->intPosH, 0);
  EXPECT_EQ(form_->Text1->Text(), "160");
}

class Presets : public FormTest {
 protected:
  // Picks entry `index` with the mouse from the dropped-down list.
  void PickModel(int index) {
    form_->Combo1->showPopup();
    QAbstractItemView* list = form_->Combo1->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
    list->scrollTo(list->model()->index(index, 0));  // the list shows ten entries at a time
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(index, 0)).center());
    ASSERT_EQ(form_->Combo1->ListIndex(), index);
  }
  std::string Target() const { return form_->Text1->Text().toStdString(); }
  void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(6, w->height() / 2)); }
  void TypeTarget(const char* text) {
    form_->Text1->selectAll();
    if (*text == '\0') {
      QTest::keyClick(form_->Text1, Qt::Key_Delete);
    } else {
      QTest::keyClicks(form_->Text1, text);
    }
  }
};

TEST_F(Presets, PositionsAndModelsGiveTheirTargets) {
  // Each step is a user action; the target text after it.
  enum Action { kModel, kH, kV };
  struct Step { Action action; int model; const char* target; } steps[] = {
      {kModel, 0, "124"}, {kV, 0, "112"}, {kH, 0, "124"},  // model 0 H/V/H
      {kModel, 2, "145"}, {kV, 0, "160"},                  // model 2 H then V
      {kModel, 1, "121"}, {kModel, 3, "121"}, {kH, 0, "146"},
  };
  for (const auto& s : steps) {
    if (s.action == kModel) PickModel(s.model);
    if (s.action == kH) Click(form_->Option4);
    if (s.action == kV) Click(form_->Option3);
    EXPECT_EQ(Target(), s.target)
        << "action " << s.action << " model " << form_->Combo1->ListIndex();
    EXPECT_EQ(form_->intPosH, form_->Option4->Value() ? 1 : 0);
  }
}

TEST_F(Presets, ModelsFourToTenGiveOneTargetAndAClickReplacesATypedOne) {
  struct Case { int model; const char* target; } cases[] = {
      {4, "140"}, {5, "142"}, {6, "110"}, {7, "110"}, {8, "110"}, {9, "110"}, {10, "110"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    PickModel(c.model);
    EXPECT_EQ(Target(), c.target);
    TypeTarget("77");
    ASSERT_EQ(Target(), "77");
    QWidget* other = form_->Option4->Value() ? static_cast<QWidget*>(form_->Option3)
                                             : static_cast<QWidget*>(form_->Option4);
    Click(other);
    EXPECT_EQ(Target(), c.target);
  }
}

TEST_F(Presets, ATypedTargetStaysUntilTheNextPreset) {
  PickModel(0);
  TypeTarget("99");
  form_->Text1->setFocus();
  form_->Combo1->setFocus();  // moving around does not apply anything
  EXPECT_EQ(Target(), "99");
  PickModel(0);  // the same model again is a new pick
  EXPECT_EQ(Target(), "124");
}

TEST_F(Presets, AfterTypingIntoTheModelBoxVChangesTheFlagOnly) {
  PickModel(0);
  ASSERT_EQ(Target(), "124");
  form_->Combo1->setFocus();
  form_->Combo1->lineEdit()->selectAll();
  QTest::keyClicks(QApplication::focusWidget(), "800 2V");  // an entry's text, typed
  ASSERT_EQ(form_->Combo1->ListIndex(), -1);
  Click(form_->Option3);
  EXPECT_EQ(form_->intPosH, 0);
  EXPECT_EQ(Target(), "124");
  PickModel(0);  // the next pick applies the new position
  EXPECT_EQ(Target(), "112");
}

TEST_F(Presets, TheHiddenConditionButtonsApplyThePresetAgain) {
  PickModel(1);
  TypeTarget("88");
  form_->Option2->SetValue(true);  // "Old"
  EXPECT_EQ(Target(), "146");
  TypeTarget("88");
  form_->Option1->SetValue(true);  // "New"
  EXPECT_EQ(Target(), "146");
  EXPECT_EQ(form_->intPosH, 1);
}

TEST_F(Presets, OnlyTypedTargetsFrom50To200MoveTheLine) {
  // A mark the grid never draws: a redraw clears it, anything else leaves it.
  constexpr std::int32_t kMark = 0xFF00FF;
  struct Case { const char* typed; bool redraws; float line_x; } cases[] = {
      {"50", true, 0.0f}, {"200", true, 1000.005f}, {"49", false, 0},
      {"201", false, 0},  {"abc", false, 0},        {"", false, 0},
  };
  PictureBox* pic = form_->Picture1;
  const int row = pic->PixelY(310);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    form_->Text1->SetText("110");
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

// Behaviour of the control layer under real Qt input (offscreen platform).
#include "ui/qt/controls.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QSignalSpy>
#include <QStyleOptionSlider>
#include <QTest>

#include <gtest/gtest.h>

#include "ui/held_key.h"

#include <memory>

namespace quorvel::ui {
namespace {

// A shown top-level window to host the controls, so that clicks and focus behave as in the program.
class Host : public ::testing::Test {
 protected:
  // The window is created here but shown only by ShowActive, so each test can add and place its
  // controls first; children that were not hidden become visible together with it.
  void SetUp() override {
    window_ = std::make_unique<QWidget>();
    window_->resize(400, 300);
  }
  // Waits until the window is really active, because offscreen mouse clicks, key clicks and
  // setFocus only reach a control inside the active window; tests that use programmatic calls
  // alone skip this.
  void ShowActive() {
    window_->show();
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  }
  QWidget* window() { return window_.get(); }

  // Owns the top-level window; controls created with window() as parent are deleted by Qt along
  // with it when the fixture ends.
  std::unique_ptr<QWidget> window_;
};

// ---------------------------------------------------------------------------------------------
// Placement and colours

TEST(Placement, TwipsRoundToNearestPixel) {
  // The cases fit 15 twips to a pixel, rounded to nearest and half away from zero: 7/15 is 0.47
  // and gives 0, 8/15 is 0.53 and gives 1, 23/15 is 1.53 and gives 2, and -8/15 is -0.53 and gives
  // -1.
  struct Case {
    int twips, pixels;
  } const cases[] = {{0, 0},    {7, 0},     {8, 1},     {15, 1},     {22, 1},    {23, 2},
                     {5505, 367}, {13200, 880}, {-7, 0}, {-8, -1}, {-60, -4}};
  for (const Case& c : cases) EXPECT_EQ(TwipsToPixels(c.twips), c.pixels) << c.twips << " twips";
}

// The arguments are left, top, width and height in twips, each divided by 15: 4560, 480, 8415 and
// 8655 give 304, 32, 561 and 577 pixels.
TEST(Placement, PlaceTwipsSetsGeometryInPixels) {
  QWidget parent;
  QWidget child(&parent);
  PlaceTwips(&child, 4560, 480, 8415, 8655);
  EXPECT_EQ(child.geometry(), QRect(304, 32, 561, 577));
  PlaceTwips(&child, 30, 225, 5, 0);  // sub-pixel sizes still give a widget of 1 x 1
  EXPECT_EQ(child.geometry(), QRect(2, 15, 1, 1));
}

// The value holds red in its low byte, green in the next and blue in the third, and the top byte
// is ignored: 0x001080FF gives red 0xFF, green 0x80 and blue 0x10, and 0xFF123456 gives 0x56,
// 0x34, 0x12.
TEST(Colors, BgrHasRedInTheLowByte) {
  struct Case {
    std::int32_t bgr;
    QColor rgb;
  } const cases[] = {{0x000000FF, QColor(255, 0, 0)},     {0x0010FF10, QColor(16, 255, 16)},
                     {0x001080FF, QColor(255, 128, 16)},  {0x0000FFFF, QColor(255, 255, 0)},
                     {0x00464646, QColor(70, 70, 70)},    {static_cast<std::int32_t>(0xFF123456),
                                                           QColor(0x56, 0x34, 0x12)}};
  for (const Case& c : cases) EXPECT_EQ(ColorFromBgr(c.bgr), c.rgb) << std::hex << c.bgr;
}

// Each control must have autoFillBackground on, or Qt keeps the palette colour unpainted; the
// button's 0xFF0000 is BGR, so it comes out blue.
TEST(Colors, SetBackColorFillsTheBackground) {
  Label label;
  CommandButton button;
  OptionButton option;
  SetBackColor(&label, 0xFF);
  SetBackColor(&button, 0xFF0000);
  SetBackColor(&option, 0xFF);
  for (QWidget* w : std::initializer_list<QWidget*>{&label, &button, &option}) {
    EXPECT_TRUE(w->autoFillBackground()) << w->metaObject()->className();
  }
  EXPECT_EQ(label.palette().color(label.backgroundRole()), QColor(255, 0, 0));
  EXPECT_EQ(button.palette().color(button.backgroundRole()), QColor(0, 0, 255));
  EXPECT_EQ(option.palette().color(option.backgroundRole()), QColor(255, 0, 0));
}

// Registering twice must not list the substitute twice. QFontInfo reports the family actually
// matched, not the one asked for, so this checks real resolution and not only the stored name.
TEST(Fonts, NarrowArialResolvesToLiberationNarrow) {
  RegisterFontSubstitutes();
  RegisterFontSubstitutes();
  EXPECT_EQ(QFont::substitutes("Arial Narrow").filter("Liberation Sans Narrow", Qt::CaseInsensitive).size(), 1);
  const QFont font = VbFont("Arial Narrow", 14.25, true);
  EXPECT_EQ(QFontInfo(font).family(), "Liberation Sans Narrow");
  EXPECT_TRUE(font.bold());
  EXPECT_FALSE(font.italic());
  EXPECT_DOUBLE_EQ(font.pointSizeF(), 14.25);
  EXPECT_EQ(QFontInfo(VbFont("Arial", 12, true, true)).family(), "Liberation Sans");
}

// ---------------------------------------------------------------------------------------------
// ComboBox

class ComboTest : public Host {
 protected:
  // The text is set before the items, so "5512" is shown with no entry selected (ListIndex -1).
  // The spy is made last, so nothing done during setup counts as a Click.
  void SetUp() override {
    Host::SetUp();
    combo_ = new ComboBox(window());
    combo_->setGeometry(10, 10, 120, 24);
    combo_->SetText("5512");
    for (const char* rate : {"48000", "44100", "22050", "11025", "5512"}) combo_->AddItem(rate);
    // Held by pointer because the spy must be built after the combo exists and cannot be copied or
    // reassigned.
    clicks_ = std::make_unique<QSignalSpy>(combo_, &ComboBox::Click);
  }
  ComboBox* combo_ = nullptr;
  std::unique_ptr<QSignalSpy> clicks_;
};

// Reading past the end gives an empty string rather than failing, and adding items leaves both the
// text and the empty selection as they were.
TEST_F(ComboTest, AddItemKeepsOrderTextAndSelection) {
  ComboBox fresh;
  fresh.SetText("Bike");
  fresh.AddItem("b");
  fresh.AddItem("a");
  EXPECT_EQ(fresh.ListCount(), 2);
  EXPECT_EQ(fresh.List(0), "b");
  EXPECT_EQ(fresh.List(1), "a");
  EXPECT_EQ(fresh.List(2), "");
  EXPECT_EQ(fresh.Text(), "Bike");
  EXPECT_EQ(fresh.ListIndex(), -1);
}

// Selecting the entry already selected still raises Click. Clearing the selection with -1 empties
// the text without a Click, and 5 is one past the last index (0 to 4) and changes nothing.
TEST_F(ComboTest, SetListIndexRaisesClickEveryTime) {
  combo_->SetListIndex(1);
  combo_->SetListIndex(1);
  EXPECT_EQ(clicks_->count(), 2);
  EXPECT_EQ(combo_->ListIndex(), 1);
  EXPECT_EQ(combo_->Text(), "44100");

  combo_->SetListIndex(-1);
  EXPECT_EQ(clicks_->count(), 2);
  EXPECT_EQ(combo_->ListIndex(), -1);
  EXPECT_EQ(combo_->Text(), "");

  combo_->SetListIndex(5);  // out of range: ignored
  EXPECT_EQ(clicks_->count(), 2);
  EXPECT_EQ(combo_->ListIndex(), -1);
}

// -2 cannot be a ListIndex, so if the handler never ran the check would fail rather than pass by
// chance.
TEST_F(ComboTest, ClickSeesTheNewSelectionAlready) {
  int seen_index = -2;
  std::string seen_text;
  QObject::connect(combo_, &ComboBox::Click, [&] {
    seen_index = combo_->ListIndex();
    seen_text = combo_->Text();
  });
  combo_->SetListIndex(3);
  EXPECT_EQ(seen_index, 3);
  EXPECT_EQ(seen_text, "11025");
}

// Only an exact match selects: "4410" is a prefix of "44100" and "22050", yet gives -1, and the
// empty text gives -1 too. The text is kept as given in every case.
TEST_F(ComboTest, SetTextSelectsAMatchingEntryWithoutClick) {
  struct Case {
    const char* text;
    int index;
  } const cases[] = {{"22050", 2}, {"8000", -1}, {"5512", 4}, {"", -1}, {"4410", -1}};
  for (const Case& c : cases) {
    combo_->SetText(c.text);
    EXPECT_EQ(combo_->ListIndex(), c.index) << c.text;
    EXPECT_EQ(combo_->Text(), c.text);
  }
  EXPECT_EQ(clicks_->count(), 0);
}

// Clicks the centre of row 2 in the open popup, so the pick goes through Qt's own activated
// signal, which must turn into exactly one Click.
TEST_F(ComboTest, UserPickFromTheListRaisesClick) {
  ShowActive();
  combo_->showPopup();
  QAbstractItemView* view = combo_->view();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
  const QPoint at = view->visualRect(view->model()->index(2, 0)).center();
  QSignalSpy activated(combo_, &QComboBox::activated);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
  EXPECT_EQ(activated.count(), 1);
  EXPECT_EQ(clicks_->count(), 1);
  EXPECT_EQ(combo_->ListIndex(), 2);
  EXPECT_EQ(combo_->Text(), "22050");
}

// The typed text equals entry 1 exactly, yet the selection stays -1, unlike SetText. ListCount
// still being 5 at the end shows that Return did not add the typed text as a new entry.
TEST_F(ComboTest, TypingLeavesNoEntrySelectedEvenWhenTheTextMatches) {
  ShowActive();
  combo_->SetListIndex(0);
  clicks_->clear();
  combo_->setFocus();
  combo_->lineEdit()->selectAll();
  QTest::keyClicks(QApplication::focusWidget(), "44100");
  EXPECT_EQ(combo_->Text(), "44100");
  EXPECT_EQ(combo_->ListIndex(), -1);
  // Enter does not turn the typed text into a selection either.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(combo_->ListIndex(), -1);
  EXPECT_EQ(combo_->Text(), "44100");
  // Nor does leaving the field.
  combo_->clearFocus();
  EXPECT_EQ(combo_->ListIndex(), -1);
  EXPECT_EQ(combo_->Text(), "44100");
  EXPECT_EQ(clicks_->count(), 0);
  EXPECT_EQ(combo_->ListCount(), 5);
}

// SetListIndex(1) raises the first Click. Typing clears the selection, but Qt still holds row 1 as
// current, so Down moves to row 2 and raises the second Click.
TEST_F(ComboTest, ArrowKeyAndRepickAfterTypingRaiseClick) {
  ShowActive();
  combo_->SetListIndex(1);
  combo_->setFocus();
  combo_->lineEdit()->selectAll();
  QTest::keyClicks(QApplication::focusWidget(), "12");
  ASSERT_EQ(combo_->ListIndex(), -1);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  EXPECT_EQ(combo_->ListIndex(), 2);
  EXPECT_EQ(combo_->Text(), "22050");
  EXPECT_EQ(clicks_->count(), 2);

  // Picking the entry that Qt still holds as current restores its text and selects it again.
  QTest::keyClicks(QApplication::focusWidget(), "9");
  combo_->showPopup();
  QAbstractItemView* view = combo_->view();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                    view->visualRect(view->model()->index(2, 0)).center());
  EXPECT_EQ(combo_->ListIndex(), 2);
  EXPECT_EQ(combo_->Text(), "22050");
  EXPECT_EQ(clicks_->count(), 3);
}

// ---------------------------------------------------------------------------------------------
// OptionButton

class OptionTest : public Host, public ::testing::WithParamInterface<bool> {};

// Run once with the frame hidden, to show that exclusivity and Click do not depend on being
// visible; mouse clicks are tried only when the frame is shown.
TEST_P(OptionTest, GroupIsExclusiveAndClickComesOnBecomingSelected) {
  const bool hidden_frame = GetParam();
  auto* frame = new Frame("Belt Position", window());
  frame->setGeometry(10, 10, 200, 60);
  auto* h = new OptionButton("H", frame);
  auto* v = new OptionButton("V", frame);
  h->setGeometry(10, 20, 50, 20);
  v->setGeometry(80, 20, 50, 20);
  auto* other = new OptionButton("Normal", window());  // another container, another group
  other->setGeometry(10, 100, 80, 20);
  other->SetValue(true);
  if (hidden_frame) frame->hide();
  ShowActive();
  QSignalSpy h_clicks(h, &OptionButton::Click);
  QSignalSpy v_clicks(v, &OptionButton::Click);

  // Setting true twice raises one Click, because only becoming selected clicks. Selecting v then
  // clears h without a Click on h, and the button in the window stays selected.
  h->SetValue(true);
  h->SetValue(true);
  EXPECT_EQ(h_clicks.count(), 1);
  v->SetValue(true);
  EXPECT_EQ(v_clicks.count(), 1);
  EXPECT_FALSE(h->Value());
  EXPECT_TRUE(v->Value());
  EXPECT_TRUE(other->Value());
  EXPECT_EQ(h_clicks.count(), 1);

  v->SetValue(false);  // leaves the group without a selection, no Click
  EXPECT_FALSE(v->Value());
  EXPECT_FALSE(h->Value());
  EXPECT_EQ(v_clicks.count(), 1);
  v->SetValue(true);
  EXPECT_EQ(v_clicks.count(), 2);

  if (!hidden_frame) {
    QTest::mouseClick(h, Qt::LeftButton);
    EXPECT_TRUE(h->Value());
    EXPECT_FALSE(v->Value());
    EXPECT_EQ(h_clicks.count(), 2);
    QTest::mouseClick(h, Qt::LeftButton);  // already selected: stays selected, no second Click
    EXPECT_TRUE(h->Value());
    EXPECT_EQ(h_clicks.count(), 2);
    EXPECT_EQ(v_clicks.count(), 2);
  }
}

// Names the instances "Visible" and "Hidden" after the parameter.
INSTANTIATE_TEST_SUITE_P(VisibleAndHidden, OptionTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Hidden" : "Visible"; });

// ---------------------------------------------------------------------------------------------
// CheckBox

TEST_F(Host, CheckBoxClicksOnEveryChangeOfValue) {
  // Value is an int, 0 or 1. Every change raises Click, whether set in code, by the mouse or while
  // hidden, but setting the value it already has raises none.
  auto* box = new CheckBox("B/W", window());
  box->setGeometry(10, 10, 80, 20);
  ShowActive();
  QSignalSpy clicks(box, &CheckBox::Click);
  box->SetValue(1);
  EXPECT_EQ(box->Value(), 1);
  box->SetValue(1);
  EXPECT_EQ(clicks.count(), 1);
  box->SetValue(0);
  EXPECT_EQ(box->Value(), 0);
  EXPECT_EQ(clicks.count(), 2);
  QTest::mouseClick(box, Qt::LeftButton);
  EXPECT_EQ(box->Value(), 1);
  EXPECT_EQ(clicks.count(), 3);
  box->hide();
  box->SetValue(0);
  EXPECT_EQ(box->Value(), 0);
  EXPECT_EQ(clicks.count(), 4);
}

// ---------------------------------------------------------------------------------------------
// ScrollBar

// Exposes where the style draws the arrows, track and thumb, so the test clicks real positions.
class ProbedBar : public ScrollBar {
 public:
  using ScrollBar::ScrollBar;
  // Rebuilds the style option from the bar's current state on each call, so the point reflects the
  // latest SetRange and SetValue, and the rectangle comes from the active style.
  QPoint Centre(QStyle::SubControl part) const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ScrollBar, &option, part, this).center();
  }
};

// min_end may be greater than max_end, which makes a reversed bar such as dBdiv (10 to 2); start
// is the value set before the first click.
struct BarCase {
  const char* name;
  Qt::Orientation orientation;
  int min_end, max_end, start;
};

class ScrollBarTest : public Host, public ::testing::WithParamInterface<BarCase> {};

// Each click, on an arrow or on the track, moves the value by one unit and raises one Change, so a
// page step here is also one.
TEST_P(ScrollBarTest, ArrowsAndTrackStepByOneTowardsEachEnd) {
  const BarCase& c = GetParam();
  auto* bar = new ProbedBar(c.orientation, window());
  if (c.orientation == Qt::Vertical) {
    bar->setGeometry(10, 10, 17, 129);
  } else {
    bar->setGeometry(10, 10, 97, 17);
  }
  bar->SetRange(c.min_end, c.max_end);
  bar->SetValue(c.start);
  ShowActive();
  QSignalSpy changes(bar, &ScrollBar::Change);
  // For dBdiv, min 10 and max 2, this is -1, so starting at 10 the four clicks give 9, 8, 9 and
  // 10.
  const int toward_max = c.max_end > c.min_end ? 1 : -1;

  struct Step {
    QStyle::SubControl part;
    int moves;  // in units of one step towards the maximum end
  } const steps[] = {{QStyle::SC_ScrollBarAddLine, 1}, {QStyle::SC_ScrollBarAddPage, 1},
                     {QStyle::SC_ScrollBarSubLine, -1}, {QStyle::SC_ScrollBarSubPage, -1}};
  int expected = c.start;
  int expected_changes = 0;
  for (const Step& step : steps) {
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->Centre(step.part));
    expected += step.moves * toward_max;
    ++expected_changes;
    EXPECT_EQ(bar->Value(), expected) << c.name << " part " << step.part;
    EXPECT_EQ(changes.count(), expected_changes) << c.name << " part " << step.part;
  }
}

// Even when min_end is the larger number, the thumb sits in the top or left half at min_end and in
// the other half at max_end.
TEST_P(ScrollBarTest, MinimumEndIsAtTopOrLeft) {
  const BarCase& c = GetParam();
  auto* bar = new ProbedBar(c.orientation, window());
  bar->setGeometry(10, 10, c.orientation == Qt::Vertical ? 17 : 97, c.orientation == Qt::Vertical ? 129 : 17);
  bar->SetRange(c.min_end, c.max_end);
  ShowActive();
  // Reads the coordinate along the bar: y for a vertical bar, x for a horizontal one.
  const auto along = [&](QPoint p) { return c.orientation == Qt::Vertical ? p.y() : p.x(); };
  const int middle = c.orientation == Qt::Vertical ? bar->height() / 2 : bar->width() / 2;
  bar->SetValue(c.min_end);
  EXPECT_LT(along(bar->Centre(QStyle::SC_ScrollBarSlider)), middle) << c.name;
  bar->SetValue(c.max_end);
  EXPECT_GT(along(bar->Centre(QStyle::SC_ScrollBarSlider)), middle) << c.name;
  // The arrow at the minimum end cannot go past it.
  bar->SetValue(c.min_end);
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->Centre(QStyle::SC_ScrollBarSubLine));
  EXPECT_EQ(bar->Value(), c.min_end) << c.name;
  // Keys: Down/Right go towards the maximum end, Up/Left back.
  const bool vertical = c.orientation == Qt::Vertical;
  QTest::keyClick(bar, vertical ? Qt::Key_Down : Qt::Key_Right);
  EXPECT_EQ(bar->Value(), c.min_end + (c.max_end > c.min_end ? 1 : -1)) << c.name;
  QTest::keyClick(bar, vertical ? Qt::Key_Up : Qt::Key_Left);
  EXPECT_EQ(bar->Value(), c.min_end) << c.name;
}

// Three vertical bars cover a descending range (dBdiv, UpdateTime) and an ascending one that
// crosses zero (Reflvl); Brightness is the horizontal case.
INSTANTIATE_TEST_SUITE_P(
    Bars, ScrollBarTest,
    ::testing::Values(BarCase{"dBdiv", Qt::Vertical, 10, 2, 10}, BarCase{"Reflvl", Qt::Vertical, -60, 60, 0},
                      BarCase{"UpdateTime", Qt::Vertical, 40, 0, 20},
                      BarCase{"Brightness", Qt::Horizontal, 0, 255, 70}),
    [](const auto& info) { return info.param.name; });

// Over the range 10 to 2, out-of-range values clamp to the nearer end: 100 gives 10 and -3 gives
// 2. Setting the value the bar already has (the second 5, then 2) raises no Change.
TEST(ScrollBar, ProgrammaticValuesAreClampedAndRaiseChange) {
  ScrollBar bar(Qt::Vertical);
  bar.SetRange(10, 2);
  bar.SetValue(10);
  QSignalSpy changes(&bar, &ScrollBar::Change);
  struct Case {
    int set, value, changes;
  } const cases[] = {{5, 5, 1}, {5, 5, 1}, {100, 10, 2}, {-3, 2, 3}, {2, 2, 3}, {7, 7, 4}};
  for (const Case& c : cases) {
    bar.SetValue(c.set);
    EXPECT_EQ(bar.Value(), c.value) << "set " << c.set;
    EXPECT_EQ(changes.count(), c.changes) << "set " << c.set;
  }
  EXPECT_EQ(bar.Min(), 10);
  EXPECT_EQ(bar.Max(), 2);
  // Moving an end keeps a value that still fits and clamps one that does not.
  bar.SetMax(4);
  EXPECT_EQ(bar.Value(), 7);
  EXPECT_EQ(changes.count(), 4);
  // With the range now 6 to 4, the value 7 no longer fits and is clamped to 6, raising a Change;
  // SetMax(4) above had kept 7 with no Change.
  bar.SetMin(6);
  EXPECT_EQ(bar.Value(), 6);
  EXPECT_EQ(changes.count(), 5);
  bar.hide();
  bar.SetValue(4);
  EXPECT_EQ(bar.Value(), 4);
  EXPECT_EQ(changes.count(), 6);
}

// ---------------------------------------------------------------------------------------------
// TextBox

TEST_F(Host, TextBoxLengthLimitBindsTypingOnly) {
  // The length limit applies only to typing: of "12345" only three characters go in, with one
  // Change each, while SetText stores all five and raises one more.
  auto* box = new TextBox(window());
  box->setGeometry(10, 10, 60, 24);
  box->SetMaxLength(3);
  ShowActive();
  QSignalSpy changes(box, &TextBox::Change);
  box->setFocus();
  QTest::keyClicks(box, "12345");
  EXPECT_EQ(box->Text(), "123");
  EXPECT_EQ(changes.count(), 3);

  box->SetText("12345");
  EXPECT_EQ(box->Text(), "12345");
  EXPECT_EQ(changes.count(), 4);
  box->SetText("12345");  // same text: no change
  EXPECT_EQ(changes.count(), 4);

  // Over the limit the user can still delete, but not add.
  box->end(false);
  QTest::keyClicks(box, "6");
  EXPECT_EQ(box->Text(), "12345");
  QTest::keyClick(box, Qt::Key_Backspace);
  EXPECT_EQ(box->Text(), "1234");
  EXPECT_EQ(changes.count(), 5);
}

// ---------------------------------------------------------------------------------------------
// Label

TEST(Label, AutoSizeGrowsWithTheCaption) {
  // With AutoSize on, the width follows the caption while the position stays put, and it shrinks
  // back to exactly the earlier size when the caption returns to "1".
  Label grows;
  grows.setFont(VbFont("Arial Narrow", 18, true));
  grows.setGeometry(100, 50, 5, 29);
  grows.SetAutoSize(true);
  grows.SetCaption("1");
  const QSize one = grows.size();
  grows.SetCaption("123 Hz");
  EXPECT_GT(grows.width(), one.width());
  EXPECT_GE(grows.width(), grows.sizeHint().width());
  EXPECT_EQ(grows.pos(), QPoint(100, 50));
  grows.SetCaption("1");
  EXPECT_EQ(grows.size(), one);

  // Without AutoSize, the size stays fixed and the full caption is still stored, even when it
  // cannot fit.
  Label fixed;
  fixed.setGeometry(0, 0, 49, 17);
  fixed.SetCaption("Scale 10 dB/div and much more text");
  EXPECT_EQ(fixed.size(), QSize(49, 17));
  EXPECT_EQ(fixed.Caption(), "Scale 10 dB/div and much more text");
}

// ---------------------------------------------------------------------------------------------
// CommandButton

TEST_F(Host, EnterPressesTheDefaultButtonUnlessAnotherButtonHasFocus) {
  // Return in a text box and Enter in a combo both press the default button, and the combo raises
  // no Click of its own; a button that has focus takes Return itself, so the default button gets
  // nothing.
  auto* start = new CommandButton("Start", window());
  auto* setup = new CommandButton("Setup", window());
  auto* target = new TextBox(window());
  auto* rate = new ComboBox(window());
  rate->AddItem("48000");
  rate->SetText("48000");
  start->setGeometry(10, 10, 80, 30);
  setup->setGeometry(100, 10, 80, 30);
  target->setGeometry(10, 50, 60, 24);
  rate->setGeometry(10, 90, 100, 24);
  start->SetDefault(true);
  ShowActive();
  QSignalSpy start_clicks(start, &CommandButton::Click);
  QSignalSpy setup_clicks(setup, &CommandButton::Click);
  QSignalSpy rate_clicks(rate, &ComboBox::Click);

  target->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(start_clicks.count(), 1);
  rate->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
  EXPECT_EQ(start_clicks.count(), 2);
  EXPECT_EQ(rate_clicks.count(), 0);
  setup->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(setup_clicks.count(), 1);
  EXPECT_EQ(start_clicks.count(), 2);

  // Once no button is the default, Return in the text box clicks nothing, while the mouse still
  // clicks the button.
  start->SetDefault(false);
  target->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(start_clicks.count(), 2);
  QTest::mouseClick(start, Qt::LeftButton);
  EXPECT_EQ(start_clicks.count(), 3);
}

// One press, one click: a held key's auto-repeat never clicks again, however Qt marked it, while
// presses of their own, however quick, click each. Return and Enter reach the default button
// through its shortcut (from a text box or on the button itself), Space only the focused button.
TEST_F(Host, AHeldKeyClicksOnceAndEveryNewPressClicks) {
  // Each case holds the key and then taps it twice, so every case must end with three Clicks.
  auto* start = new CommandButton("Start", window());
  auto* target = new TextBox(window());
  start->setGeometry(10, 10, 80, 30);
  target->setGeometry(10, 50, 60, 24);
  start->SetDefault(true);
  ShowActive();
  QSignalSpy clicks(start, &CommandButton::Click);
  struct Case {
    const char* name;
    Qt::Key key;
    QWidget* focus;
  };
  // A timestamp in milliseconds, carried from case to case so each key sequence starts after the
  // previous one.
  unsigned long t = 5000;
  for (const Case& c : {Case{"Return in a text box", Qt::Key_Return, target},
                        Case{"Return on the button", Qt::Key_Return, start},
                        Case{"Enter on the button", Qt::Key_Enter, start},
                        Case{"Space on the button", Qt::Key_Space, start}}) {
    SCOPED_TRACE(c.name);
    c.focus->setFocus();
    clicks.clear();
    // A hold with twelve repeats lasts 660 + 12 × 40 = 1140 ms, so starting at 5000 it ends at
    // 6140 and the next press comes at 6440. The two taps then end at 6520 and 6640, only 40 ms
    // apart, yet each still clicks.
    t = testing::HoldKey(c.focus, c.key, t, testing::kSomeRepeatsUnmarked) + 300;
    EXPECT_EQ(clicks.count(), 1);
    t = testing::TapKey(c.focus, c.key, t) + 40;
    t = testing::TapKey(c.focus, c.key, t) + 300;
    EXPECT_EQ(clicks.count(), 3);
  }
}

// SetPicture clears the caption and sets the icon size to the picture's own 62 × 31.
TEST(CommandButton, PictureReplacesTheCaption) {
  CommandButton button("Donate");
  QPixmap picture(62, 31);
  picture.fill(Qt::yellow);
  button.SetPicture(picture);
  EXPECT_EQ(button.Caption(), "");
  EXPECT_EQ(button.iconSize(), QSize(62, 31));
  EXPECT_FALSE(button.icon().isNull());
}

}  // namespace
}  // namespace quorvel::ui

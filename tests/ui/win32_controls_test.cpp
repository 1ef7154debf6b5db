// The Win32 controls against the behaviours the window relies on (src/ui/controls.h), as the
// system delivers input: keys and characters sent to the windows, clicks as BM_CLICK, scroll
// requests as the scroll bar sends them. Windows builds only; run under Wine on a display by
// scripts/test-windows.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "plot/spectrum_plot.h"
#include "ui/win32/controls.h"
#include "ui/win32/form_window.h"
#include "ui/win32/picture_box.h"
#include "ui/win32/timer.h"

namespace quorvel::ui {
namespace {

// A shown form of 6000 x 4000 twips, and in it a frame as large for each test, which holds the
// controls under test and takes them with it at the test's end. (The form is shared: without a
// window manager Wine waits two seconds for every top-level window it hides.)
class Win32Controls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    form_ = new FormWindow("Controls", 6000, 4000);
    form_->Show();
    DoEvents();
  }
  static void TearDownTestSuite() {
    delete form_;
    form_ = nullptr;
  }
  void SetUp() override {
    host_ = new Frame("", form_);
    host_->PlaceTwips(0, 0, 6000, 4000);
  }
  void TearDown() override { delete host_; }

  // Sends the notification `code` about `control` to its container, as the system does.
  static void Notify(Control* control, WORD code) {
    const WPARAM id = static_cast<WPARAM>(GetDlgCtrlID(control->Hwnd()));
    SendMessageW(GetParent(control->Hwnd()), WM_COMMAND, MAKEWPARAM(id, code),
                 reinterpret_cast<LPARAM>(control->Hwnd()));
  }
  // Sends a scroll request about `bar` to its container, as the bar does.
  static void Scroll(ScrollBar* bar, UINT message, WORD request) {
    SendMessageW(GetParent(bar->Hwnd()), message, request, reinterpret_cast<LPARAM>(bar->Hwnd()));
  }

  // Counts the calls of an event handler.
  struct Counter {
    int count = 0;
    std::function<void()> Handler() {
      return [this] { ++count; };
    }
  };

  // Types `text` into window `hwnd` character by character, as the keyboard's WM_CHAR would.
  static void Type(HWND hwnd, const std::wstring& text) {
    for (wchar_t c : text) SendMessageW(hwnd, WM_CHAR, c, 1);
  }
  static HWND EditOf(ComboBox* combo) { return GetWindow(combo->Hwnd(), GW_CHILD); }
  static int ClosedHeight(Control* control) {
    RECT r{};
    GetWindowRect(control->Hwnd(), &r);
    return static_cast<int>(r.bottom - r.top);
  }
  // The character height of the font `control` shows its text in, in pixels.
  static int CharacterHeight(Control* control) {
    HDC dc = GetDC(control->Hwnd());
    HGDIOBJ old =
        SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control->Hwnd(), WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(control->Hwnd(), dc);
    return static_cast<int>(metrics.tmHeight - metrics.tmInternalLeading);
  }

  static inline FormWindow* form_ = nullptr;
  Frame* host_ = nullptr;
};

// ---------------------------------------------------------------------------------------------
// ComboBox

class Win32Combo : public Win32Controls {
 protected:
  void SetUp() override {
    Win32Controls::SetUp();
    combo_ = new ComboBox(host_);
    combo_->PlaceTwips(360, 360, 1215, 315);
    combo_->SetText("5512");
    for (const char* rate : {"48000", "44100", "22050", "11025", "5512"}) combo_->AddItem(rate);
    combo_->OnClick(clicks_.Handler());
  }
  ComboBox* combo_ = nullptr;
  Counter clicks_;
};

TEST_F(Win32Combo, FillingItKeepsTheTextAndSelectsNothingButSetTextSelectsAMatch) {
  auto* fresh = new ComboBox(host_);  // the form destroys its controls
  fresh->SetText("Bike");
  fresh->AddItem("b");
  fresh->AddItem("a");
  EXPECT_EQ(fresh->Text(), "Bike");
  EXPECT_EQ(fresh->ListIndex(), -1);
  EXPECT_EQ(fresh->List(1), "a");
  EXPECT_EQ(fresh->List(2), "");
  // The start text "5512" matches the last entry once it is there.
  combo_->SetText("44100");
  EXPECT_EQ(combo_->ListIndex(), 1);
  combo_->SetText("4410");
  EXPECT_EQ(combo_->ListIndex(), -1);
  EXPECT_EQ(clicks_.count, 0) << "SetText raises no Click";
}

TEST_F(Win32Combo, SelectingByProgramClicksEveryTimeAndMinusOneClears) {
  combo_->SetListIndex(3);
  combo_->SetListIndex(3);
  EXPECT_EQ(clicks_.count, 2);
  EXPECT_EQ(combo_->Text(), "11025");
  combo_->SetListIndex(7);  // no such entry: ignored
  EXPECT_EQ(combo_->ListIndex(), 3);
  combo_->SetListIndex(-1);
  EXPECT_EQ(combo_->ListIndex(), -1);
  EXPECT_EQ(combo_->Text(), "");
  EXPECT_EQ(clicks_.count, 2);
}

TEST_F(Win32Combo, TypingLeavesNoEntrySelectedEvenAnEntrysText) {
  combo_->SetListIndex(2);
  const int clicks = clicks_.count;
  SendMessageW(EditOf(combo_), EM_SETSEL, 0, -1);
  Type(EditOf(combo_), L"44100");
  EXPECT_EQ(combo_->Text(), "44100");
  EXPECT_EQ(combo_->ListIndex(), -1);
  EXPECT_EQ(clicks_.count, clicks) << "typing is no pick";
}

TEST_F(Win32Combo, AnArrowKeyInTheFieldPicksTheNextEntry) {
  combo_->SetListIndex(1);
  const int clicks = clicks_.count;
  SetFocus(EditOf(combo_));
  SendMessageW(EditOf(combo_), WM_KEYDOWN, VK_DOWN, 1);
  EXPECT_EQ(combo_->ListIndex(), 2);
  EXPECT_EQ(combo_->Text(), "22050");
  EXPECT_EQ(clicks_.count, clicks + 1);
}

TEST_F(Win32Combo, PickingTheSelectedEntryAgainFromTheListClicks) {
  combo_->SetListIndex(4);
  const int clicks = clicks_.count;
  // A click on the selected entry of the open list: the box reports the list opening, the end of
  // a selection without a change of it, and the list closing. A list closed without a pick
  // (a click elsewhere) picks nothing.
  for (WORD code : {CBN_DROPDOWN, CBN_SELENDOK, CBN_CLOSEUP}) Notify(combo_, code);
  EXPECT_EQ(clicks_.count, clicks + 1);
  EXPECT_EQ(combo_->ListIndex(), 4);
  for (WORD code : {CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}) Notify(combo_, code);
  EXPECT_EQ(clicks_.count, clicks + 1);
}

TEST_F(Win32Combo, TheClosedBoxIsAsTallAsPlaced) {
  EXPECT_EQ(ClosedHeight(combo_), TwipsToPixels(315, form_->Dpi()));
}

// ---------------------------------------------------------------------------------------------
// Option buttons and check boxes

TEST_F(Win32Controls, OptionButtonsOfAContainerFormOneGroupAndClickWhenSelected) {
  auto* frame = new Frame("Belt Position", host_);
  frame->PlaceTwips(100, 100, 1305, 600);
  auto* h = new OptionButton("H", frame);
  auto* v = new OptionButton("V", frame);
  auto* other = new OptionButton("Normal", host_);  // another container, another group
  Counter h_clicks, v_clicks, other_clicks;
  h->OnClick(h_clicks.Handler());
  v->OnClick(v_clicks.Handler());
  other->OnClick(other_clicks.Handler());

  other->SetValue(true);
  h->SetValue(true);
  EXPECT_EQ(h_clicks.count, 1);
  h->SetValue(true);  // already selected
  EXPECT_EQ(h_clicks.count, 1);
  SendMessageW(v->Hwnd(), BM_CLICK, 0, 0);  // the user's click
  EXPECT_TRUE(v->Value());
  EXPECT_FALSE(h->Value());
  EXPECT_TRUE(other->Value());
  EXPECT_EQ(v_clicks.count, 1);
  SendMessageW(v->Hwnd(), BM_CLICK, 0, 0);  // the selected one again: nothing new
  EXPECT_EQ(v_clicks.count, 1);
  v->SetValue(false);
  EXPECT_FALSE(v->Value());
  EXPECT_EQ(v_clicks.count, 1);
  EXPECT_EQ(other_clicks.count, 1);
}

TEST_F(Win32Controls, ACheckBoxClicksOnEveryChangeAndKeepsItWhileHidden) {
  auto* box = new CheckBox("B/W", host_);
  Counter clicks;
  box->OnClick(clicks.Handler());
  SendMessageW(box->Hwnd(), BM_CLICK, 0, 0);
  EXPECT_EQ(box->Value(), 1);
  box->SetValue(5);  // any other value checks: no change
  box->SetVisible(false);
  box->SetValue(0);
  EXPECT_EQ(box->Value(), 0);
  EXPECT_EQ(clicks.count, 2);
}

// ---------------------------------------------------------------------------------------------
// ScrollBar

struct BarCase {
  const char* name;
  Orientation orientation;
  int min_end, max_end, start;
};

class Win32Bar : public Win32Controls, public ::testing::WithParamInterface<BarCase> {};

TEST_P(Win32Bar, ArrowsAndTrackStepByOneTowardsEachEnd) {
  const BarCase& c = GetParam();
  auto* bar = new ScrollBar(c.orientation, host_);
  bar->PlaceTwips(100, 100, c.orientation == Orientation::Vertical ? 255 : 1455,
                  c.orientation == Orientation::Vertical ? 1935 : 255);
  bar->SetRange(c.min_end, c.max_end);
  bar->SetValue(c.start);
  Counter changes;
  bar->OnChange(changes.Handler());
  const UINT message = c.orientation == Orientation::Vertical ? WM_VSCROLL : WM_HSCROLL;
  const int toward_max = c.max_end > c.min_end ? 1 : -1;
  struct Step {
    WORD request;
    int moves;  // in steps towards the maximum end
  } const steps[] = {{SB_LINEDOWN, 1}, {SB_PAGEDOWN, 1}, {SB_LINEUP, -1}, {SB_PAGEUP, -1}};
  int expected = c.start;
  for (const Step& step : steps) {
    Scroll(bar, message, step.request);
    expected += step.moves * toward_max;
    EXPECT_EQ(bar->Value(), expected) << c.name << " request " << step.request;
  }
  EXPECT_EQ(changes.count, 4) << c.name;
  // The minimum end is where the thumb is at the top or left, and an arrow cannot pass it.
  bar->SetValue(c.min_end);
  EXPECT_EQ(GetScrollPos(bar->Hwnd(), SB_CTL), 0) << c.name;
  Scroll(bar, message, SB_LINEUP);
  EXPECT_EQ(bar->Value(), c.min_end) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Bars, Win32Bar,
    ::testing::Values(BarCase{"dBdiv", Orientation::Vertical, 10, 2, 10},
                      BarCase{"Reflvl", Orientation::Vertical, -60, 60, 0},
                      BarCase{"UpdateTime", Orientation::Vertical, 40, 0, 20},
                      BarCase{"Brightness", Orientation::Horizontal, 0, 255, 70}),
    [](const auto& info) { return info.param.name; });

TEST_F(Win32Controls, ProgrammaticValuesAreClampedAndRaiseChange) {
  auto& bar = *new ScrollBar(Orientation::Vertical, host_);
  bar.SetRange(10, 2);
  bar.SetValue(10);
  Counter changes;
  bar.OnChange(changes.Handler());
  struct Case {
    int set, value, changes;
  } const cases[] = {{5, 5, 1}, {5, 5, 1}, {100, 10, 2}, {-3, 2, 3}, {7, 7, 4}};
  for (const Case& c : cases) {
    bar.SetValue(c.set);
    EXPECT_EQ(bar.Value(), c.value) << "set " << c.set;
    EXPECT_EQ(changes.count, c.changes) << "set " << c.set;
  }
  bar.SetMax(4);  // 7 still fits
  EXPECT_EQ(bar.Value(), 7);
  bar.SetMin(6);  // it does not
  EXPECT_EQ(bar.Value(), 6);
  EXPECT_EQ(changes.count, 5);
}

// ---------------------------------------------------------------------------------------------
// TextBox, Label, CommandButton

TEST_F(Win32Controls, TheLengthLimitBindsTypingAndPastingOnly) {
  auto* box = new TextBox(host_);
  box->PlaceTwips(100, 100, 495, 405);
  box->SetMaxLength(3);
  Counter changes;
  box->OnChange(changes.Handler());
  Type(box->Hwnd(), L"12345");
  EXPECT_EQ(box->Text(), "123");
  EXPECT_EQ(changes.count, 3);
  box->SetText("12345");
  EXPECT_EQ(box->Text(), "12345");
  box->SetText("12345");  // the same text: no change
  EXPECT_EQ(changes.count, 4);
  SendMessageW(box->Hwnd(), EM_SETSEL, 5, 5);
  Type(box->Hwnd(), L"\b");  // a text set longer can still be shortened
  EXPECT_EQ(box->Text(), "1234");

  // A paste that would pass the limit is refused whole, not cut.
  box->SetText("12");
  const std::wstring pasted = L"4567";
  ASSERT_TRUE(OpenClipboard(box->Hwnd()));
  EmptyClipboard();
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (pasted.size() + 1) * sizeof(wchar_t));
  std::wmemcpy(static_cast<wchar_t*>(GlobalLock(memory)), pasted.c_str(), pasted.size() + 1);
  GlobalUnlock(memory);
  SetClipboardData(CF_UNICODETEXT, memory);
  CloseClipboard();
  SendMessageW(box->Hwnd(), EM_SETSEL, 2, 2);
  SendMessageW(box->Hwnd(), WM_PASTE, 0, 0);
  EXPECT_EQ(box->Text(), "12");
}

TEST_F(Win32Controls, AGrowingLabelFitsItsCaptionWhereItStands) {
  auto* label = new Label("", host_);
  label->PlaceTwips(8160, 9120, 1155, 435);
  label->SetFont({"Arial Narrow", 18, true});
  label->SetAutoSize(true);
  const Rect empty = label->FormRect();
  EXPECT_GT(empty.width, 0) << "an empty label keeps one average character";
  label->SetCaption("1");
  const Rect one = label->FormRect();
  label->SetCaption("199.9993");
  const Rect wide = label->FormRect();
  EXPECT_GT(wide.width, one.width);
  EXPECT_EQ(wide.left, empty.left);
  EXPECT_EQ(wide.top, empty.top);
  EXPECT_EQ(label->Caption(), "199.9993");

  auto* fixed = new Label("Scale 10 dB/div", host_);
  fixed->PlaceTwips(1680, 2880, 1335, 255);
  fixed->SetCaption("Scale 10 dB/div and much more text");
  EXPECT_EQ(fixed->FormRect().width, TwipsToPixels(1335, form_->Dpi()));
}

TEST_F(Win32Controls, EnterPressesTheFocusedCommandButtonOrElseTheDefaultOneOncePerPress) {
  auto* start = new CommandButton("Start", host_);
  auto* setup = new CommandButton("Setup", host_);
  auto* target = new TextBox(host_);
  start->SetDefault(true);
  Counter start_clicks, setup_clicks;
  start->OnClick(start_clicks.Handler());
  setup->OnClick(setup_clicks.Handler());

  const auto enter = [](HWND to, bool repeat) {
    MSG message{to, WM_KEYDOWN, VK_RETURN, repeat ? (1L << 30) | 1 : 1, 0, {}};
    return message;
  };
  SetFocus(target->Hwnd());
  MSG press = enter(target->Hwnd(), false);
  EXPECT_TRUE(form_->PreTranslate(press));
  MSG repeat = enter(target->Hwnd(), true);
  EXPECT_TRUE(form_->PreTranslate(repeat));  // held: used up, no second press
  EXPECT_EQ(start_clicks.count, 1);
  SetFocus(setup->Hwnd());
  press = enter(setup->Hwnd(), false);
  EXPECT_TRUE(form_->PreTranslate(press));
  EXPECT_EQ(setup_clicks.count, 1);
  EXPECT_EQ(start_clicks.count, 1);
  SendMessageW(start->Hwnd(), BM_CLICK, 0, 0);
  EXPECT_EQ(start_clicks.count, 2);
}

// ---------------------------------------------------------------------------------------------
// Places and fonts

TEST_F(Win32Controls, AControlInAFrameIsPlacedFromTheFrameAndReportedInTheForm) {
  auto* frame = new Frame("Sampling", host_);
  frame->PlaceTwips(240, 960, 2895, 1575);
  auto* combo = new ComboBox(frame);
  combo->PlaceTwips(360, 960, 1215, 315);
  const int dpi = form_->Dpi();
  const Rect r = combo->FormRect();
  EXPECT_EQ(r.left, TwipsToPixels(240, dpi) + TwipsToPixels(360, dpi));
  EXPECT_EQ(r.top, TwipsToPixels(960, dpi) + TwipsToPixels(960, dpi));
  EXPECT_EQ(r.width, TwipsToPixels(1215, dpi));
  EXPECT_EQ(form_->FormRect().width, TwipsToPixels(6000, dpi));
  EXPECT_EQ(form_->FormRect().left, 0);
}

TEST_F(Win32Controls, AMissingFamilyGetsItsStandIn) {
  auto* label = new Label("Start", host_);
  label->SetFont({"Arial Narrow", 14.25, true});
  HDC dc = GetDC(label->Hwnd());
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(label->Hwnd(), WM_GETFONT, 0, 0)));
  wchar_t face[LF_FACESIZE] = {};
  GetTextFaceW(dc, LF_FACESIZE, face);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, old);
  ReleaseDC(label->Hwnd(), dc);
  const std::wstring got = face;
  EXPECT_TRUE(got == L"Arial Narrow" || got == L"Liberation Sans Narrow")
      << std::string(got.begin(), got.end());
  EXPECT_EQ(metrics.tmWeight, FW_BOLD);
  // 14.25 points at the screen's dots per inch: 19 pixels at 96.
  EXPECT_EQ(CharacterHeight(label), MulDiv(1425, form_->Dpi(), 7200));
}

TEST_F(Win32Controls, AMoveToAScreenOfAnotherScalePlacesAndSizesEverythingAgain) {
  auto* combo = new ComboBox(host_);
  combo->PlaceTwips(360, 960, 1215, 315);
  auto* label = new Label("Start", host_);
  label->PlaceTwips(135, 7485, 1815, 495);
  label->SetFont({"Arial Narrow", 12, true});
  const int before = form_->Dpi();
  // What Windows sends when the window moves to a screen of 150 % (from 100 %); the suggested
  // rectangle's corner is where the window goes.
  for (const int dpi : {before * 3 / 2, before}) {
    RECT suggested{0, 0, 1, 1};
    SendMessageW(form_->Hwnd(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(form_->Dpi(), dpi);
    EXPECT_EQ(form_->FormRect().width, TwipsToPixels(6000, dpi)) << dpi;
    EXPECT_EQ(form_->FormRect().height, TwipsToPixels(4000, dpi)) << dpi;
    EXPECT_EQ(combo->FormRect(), (Rect{TwipsToPixels(360, dpi), TwipsToPixels(960, dpi),
                                      TwipsToPixels(1215, dpi), TwipsToPixels(315, dpi)}))
        << dpi;
    EXPECT_EQ(CharacterHeight(label), MulDiv(12, dpi, 72)) << dpi;
  }
}

// ---------------------------------------------------------------------------------------------
// Timer and picture box

// Pumps messages until `done` or `limit` has passed.
template <class F>
bool PumpUntil(F done, std::chrono::milliseconds limit = std::chrono::milliseconds(2000)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < end) {
    DoEvents();
    Sleep(1);
  }
  return done();
}

TEST_F(Win32Controls, OnDemandTheTimerTicksOnceForAWakeFromAnotherThread) {
  auto* timer = new Timer(host_);
  std::atomic<int> ticks{0};
  timer->OnTick([&] { ++ticks; });
  timer->SetOnDemand(true);
  timer->SetInterval(1);
  timer->SetEnabled(true);
  PumpUntil([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(ticks.load(), 0) << "no tick without a wake";
  std::thread audio([&] {
    for (int i = 0; i < 5; ++i) timer->Wake();  // merged into one tick
  });
  audio.join();
  EXPECT_TRUE(PumpUntil([&] { return ticks.load() > 0; }));
  PumpUntil([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(ticks.load(), 1);
}

TEST_F(Win32Controls, APeriodicTimerTicksWhileEnabled) {
  auto* timer = new Timer(host_);
  int ticks = 0;
  timer->OnTick([&] { ++ticks; });
  timer->SetInterval(1);
  timer->SetEnabled(true);
  EXPECT_TRUE(PumpUntil([&] { return ticks >= 3; }));
  timer->SetEnabled(false);
  const int stopped = ticks;
  PumpUntil([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(ticks, stopped);
}

TEST_F(Win32Controls, ThePictureBoxDrawsTheGridAtItsPixelsAndReportsMovesInUserUnits) {
  auto* picture = new PictureBox(host_);
  picture->PlaceTwips(100, 100, 5000, 3500);
  DrawGrid(*picture, {false, false, 0, 0x464646, 110});
  ASSERT_EQ(picture->ImageWidth(), TwipsToPixels(5000, form_->Dpi()));
  // Read back through the screen: what is painted is what was drawn.
  UpdateWindow(picture->Hwnd());
  HDC dc = GetDC(picture->Hwnd());
  const int row = picture->PixelY(300);
  const int xt = picture->PixelX(TargetX(110));
  EXPECT_EQ(GetPixel(dc, xt, row), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, xt + 2, row), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc, picture->PixelX(100), row), RGB(0x46, 0x46, 0x46));
  ReleaseDC(picture->Hwnd(), dc);

  double got_x = 0, got_y = 0;
  picture->OnMouseMove([&](double x, double y) { got_x = x, got_y = y; });
  SendMessageW(picture->Hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(0, 0));
  EXPECT_DOUBLE_EQ(got_x, -100);
  EXPECT_DOUBLE_EQ(got_y, -100);
}

}  // namespace
}  // namespace quorvel::ui

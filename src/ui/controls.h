// The window's controls as the window's code sees them, whichever toolkit draws them: Qt
// (src/ui/qt) on Linux, Win32 (src/ui/win32) on Windows. A target's include path names the
// toolkit, and "toolkit.h" in that folder brings in its classes.
//
// Both toolkits give every control kind the same class name in quorvel::ui, the same methods with
// plain C++ types (texts in UTF-8 std::string, values as int, colours &H00BBGGRR with red in the
// low byte, places and sizes in twips) and the same events, set as plain functions
// (`button->OnClick([this] { ... })`; a later handler replaces an earlier one). Where a toolkit's
// own widget behaves otherwise, its classes bridge these behaviours, which the window relies on:
//
//  - ComboBox (an editable drop-down list): Click on every user pick, also of the entry already
//    selected, and on every SetListIndex(i >= 0); ListIndex() drops to -1 as soon as the user
//    types, even a text equal to an entry; SetText selects a matching entry (ignoring case)
//    without Click; AddItem leaves the text and the selection alone; the list keeps its order.
//  - OptionButton: Click whenever the button becomes selected, by the user or by SetValue(true);
//    the option buttons with the same parent form one group.
//  - CheckBox: values 0 and 1; Click on every change, by the user or by SetValue.
//  - ScrollBar: a minimum end at the top or left that may be the larger number (10 at the top, 2
//    at the bottom); an arrow, a click on the track and an arrow key each move the value by 1;
//    Change on every change of the value, by the user or by program, once per drag.
//  - TextBox: Change on every change of the text, by the user or by SetText; the maximum length
//    binds typing and pasting only, never SetText.
//  - Label: plain text on one line; with AutoSize it fits its caption after every change, its
//    left and top kept.
//  - CommandButton: Click when pressed; Enter presses the window's default button unless another
//    command button has the focus (then that one); a held key clicks once.
//  - Every control keeps and reports its values while hidden, and nothing shows a hidden one.
//
// This file holds what both toolkits share: units, the kinds of alignment, orientation and font,
// and the rules behind the bridged behaviours that are plain arithmetic.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel::ui {

// Twips per inch, and per pixel at the classic 96 dots per inch.
inline constexpr int kTwipsPerInch = 1440;
inline constexpr int kTwipsPerPixel = 15;
inline constexpr int kStandardDpi = 96;

// Converts twips to pixels at `dpi` dots per inch, rounding to the nearest pixel (halves away
// from zero): 13200 twips are 880 pixels at 96 dpi, 1320 at 144 and 1760 at 192.
int TwipsToPixels(int twips, int dpi = kStandardDpi);

// Horizontal text alignment of labels and text boxes.
enum class Alignment { Left, Right, Center };

// Direction of a scroll bar.
enum class Orientation { Horizontal, Vertical };

// A font as the window's design names it: `family` ("Arial Narrow"), `points` the size in points
// (14.25), bold and italic.
struct Font {
  std::string family;
  double points = 8;
  bool bold = false;
  bool italic = false;
};

// The installed face that stands in for a family the design names where that family is missing,
// with the same widths or, for the classic dialog font, its height and a narrow enough width:
// "Arial Narrow" and "MS Sans Serif" -> "Liberation Sans Narrow", "Arial" -> "Liberation Sans".
// Empty for any other family.
std::string_view FontSubstitute(std::string_view family);

// A control's rectangle in pixels of the window's client area (for a control in a frame too).
struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// A scroll bar's two ends and the positions a toolkit's ascending range gives them: position 0
// is the minimum end, Span() the maximum end, whichever number is larger.
class BarEnds {
 public:
  BarEnds(int min_end, int max_end) : min_(min_end), max_(max_end) {}

  int Min() const { return min_; }
  int Max() const { return max_; }
  // Positions from one end to the other, 0..2^31-1 (a wider span is cut there).
  int Span() const;
  // `value` moved between the two ends.
  int Clamp(int value) const;
  // Position of a value between the ends, 0..Span().
  int ToPosition(int value) const;
  // The value at a position 0..Span().
  int FromPosition(int position) const;

 private:
  int min_;
  int max_;
};

// The rule of a text box's maximum length `limit` (0: none) for an edit by the user that would
// change the text's length from `old_length` to `new_length` characters: refused when it leaves
// the text longer than the limit and longer than it was, so a text set longer by program can
// still be shortened.
bool LengthLimitRefuses(std::size_t new_length, std::size_t old_length, int limit);

}  // namespace quorvel::ui

// The window's controls in Qt: thin Qt widgets with the interface and the bridged behaviours of
// ui/controls.h (plain C++ types, events as plain functions).
//
// Qt's own widgets differ from those behaviours in a handful of places (Click on programmatic
// selection, a combo's index dropping to -1 when the user types, scroll bars whose minimum end is the
// larger number, length limits that bind typing only, labels that grow with their caption). Each
// difference is bridged here once, so the window code reads like a plain list of control uses.
// Each event is also a Qt signal of the same name (Click, Change), which the handler set with
// OnClick / OnChange follows.
//
// Units: positions and sizes in twips (15 per pixel), colours as &H00BBGGRR (red in the low byte).
// Every control keeps and reports its values while hidden; nothing here ever shows a control.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "ui/controls.h"

class QShortcut;

namespace quorvel::ui {

// ---------------------------------------------------------------------------------------------
// Placement, colours and fonts

// Any control, as the window's code names the common operations' argument.
using Widget = QWidget;
// The form or a frame: a control's parent.
using Parent = QWidget;
// A picture the program carries (window icon, button face, banner).
using Picture = QPixmap;

// The picture named `name` ("icon", "donate", "banner"), from the program's resources.
Picture LoadPicture(std::string_view name);

// Places `widget` at (left, top) with the given size, all in twips, relative to its parent's
// client area (for a control inside a Frame: relative to the frame's outer top-left corner).
// Width and height below one pixel become one pixel so the control still exists for Qt.
void PlaceTwips(QWidget* widget, int left, int top, int width, int height);

// Converts a colour &H00BBGGRR (red in the low byte; the high byte is ignored) into a QColor.
QColor ColorFromBgr(std::int32_t bgr);

// Gives `widget` a solid background colour &H00BBGGRR: turns on autoFillBackground and sets the
// palette's Window role and the widget's own background role (Button for push, option and check
// buttons: a push button's face takes the colour).
void SetBackColor(QWidget* widget, std::int32_t bgr);

// A font as the window's design asks for it: `family` (e.g. "Arial Narrow"), `points` the size in
// points (e.g. 14.25), bold/italic flags.
QFont VbFont(const QString& family, double points, bool bold, bool italic = false);
// Gives `widget` the design's `font` (and its children that have none of their own).
void SetFont(QWidget* widget, const Font& font);

// Makes each family the design names fall back to its FontSubstitute (ui/controls.h; the fonts
// come from fonts-liberation). Call once after the QApplication exists; calling it again does no
// harm.
void RegisterFontSubstitutes();

// Shows or hides `widget`.
void SetVisible(QWidget* widget, bool visible);
// `widget`'s rectangle in pixels of its window's client area.
Rect FormRect(const QWidget* widget);

// The user's decimal separator ("." or "," or another character, as text).
std::string DecimalSeparator();
// Handles every pending window event, then returns.
void DoEvents();

// ---------------------------------------------------------------------------------------------
// ComboBox: an editable drop-down combo box.
//
// The list keeps the order of AddItem; Enter never inserts the typed text. ListIndex() is tracked
// here rather than taken from Qt: it becomes -1 as soon as the user types into the edit field (even
// when the typed text equals an entry), and Click() is raised for every user pick (mouse, arrow keys)
// and for every SetListIndex(i >= 0), also when i is already the selected index.
class ComboBox : public QComboBox {
  Q_OBJECT
 public:
  explicit ComboBox(QWidget* parent = nullptr);

  // Appends `text` to the list. Neither the selected index nor the edit text changes.
  void AddItem(const std::string& text);
  // Number of entries in the list, >= 0.
  int ListCount() const;
  // Text of entry `index` (0..ListCount()-1); an empty text outside that range.
  std::string List(int index) const;
  // The selected entry, 0..ListCount()-1, or -1 when none is selected.
  int ListIndex() const;
  // Selects entry `index` (0..ListCount()-1): its text goes into the edit field and Click() is
  // raised, every time. -1 clears the selection and the edit text without Click(). Any other value
  // is ignored.
  void SetListIndex(int index);
  // The edit field's text.
  std::string Text() const;
  // Sets the edit field's text. An entry whose text matches (ignoring case) becomes the selected
  // one, otherwise ListIndex() becomes -1; Click() is NOT raised.
  void SetText(const std::string& text);
  // The handler of every Click().
  void OnClick(std::function<void()> handler);

 Q_SIGNALS:
  // A user pick or a programmatic selection (see SetListIndex).
  void Click();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void OnActivated(int index);
  void OnUserEdited(const QString& text);
  void SetEditTextQuietly(const QString& text);

  int list_index_ = -1;
  std::function<void()> on_click_;
};

// ---------------------------------------------------------------------------------------------
// OptionButton: a radio button; the option buttons with the same parent form one group.
//
// Click() is raised whenever the button BECOMES selected, by the user or by SetValue(true). Clicking
// the already selected button raises nothing (the handlers that listen are idempotent either way).
class OptionButton : public QRadioButton {
  Q_OBJECT
 public:
  explicit OptionButton(const std::string& caption = {}, QWidget* parent = nullptr);

  // True when this button is the selected one of its group.
  bool Value() const;
  // true selects this button (deselecting the group's other one) and raises Click() if it was not
  // selected yet. false deselects it, leaving the group with no selection; no Click().
  void SetValue(bool selected);
  std::string Caption() const;
  void SetCaption(const std::string& caption);
  void OnClick(std::function<void()> handler);

 Q_SIGNALS:
  void Click();

 private:
  std::function<void()> on_click_;
};

// ---------------------------------------------------------------------------------------------
// CheckBox: a two-state check box with the value 0 (unchecked) or 1 (checked).
//
// Click() is raised on every change of the value, by the user or by SetValue.
class CheckBox : public QCheckBox {
  Q_OBJECT
 public:
  explicit CheckBox(const std::string& caption = {}, QWidget* parent = nullptr);

  // 0 unchecked, 1 checked.
  int Value() const;
  // 0 unchecks, any other value checks; Click() when the value changes.
  void SetValue(int value);
  std::string Caption() const;
  void SetCaption(const std::string& caption);
  void OnClick(std::function<void()> handler);

 Q_SIGNALS:
  void Click();

 private:
  std::function<void()> on_click_;
};

// ---------------------------------------------------------------------------------------------
// ScrollBar: a vertical or horizontal scroll bar with a minimum end and a maximum end, where the
// minimum end may be the larger number (10 at the top and 2 at the bottom).
//
// The minimum end is at the top (vertical) or the left (horizontal). An arrow step, a click on the
// track and an arrow key each move the value by 1 towards the end pressed (Down/Right towards the
// maximum end). Change() is raised on every change of the value, by the user or by program;
// dragging the thumb changes the value when it is released.
// Internally Qt sees an ascending range 0..|Max-Min| whose 0 is the minimum end (BarEnds).
class ScrollBar : public QScrollBar {
  Q_OBJECT
 public:
  ScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);
  ScrollBar(Orientation orientation, QWidget* parent = nullptr);

  // The value at the minimum end (top or left); any 32-bit integer, may exceed Max().
  int Min() const;
  // The value at the maximum end (bottom or right).
  int Max() const;
  // The current value, between Min() and Max() inclusive.
  int Value() const;
  // Move an end; the value is kept if it still lies between the ends, otherwise it is clamped to
  // the nearer end (raising Change()).
  void SetMin(int min_end);
  void SetMax(int max_end);
  // Sets both ends at once; same clamping as SetMin/SetMax.
  void SetRange(int min_end, int max_end);
  // Sets the value, clamped to the range; Change() if it differs from the current value.
  void SetValue(int value);
  void OnChange(std::function<void()> handler);

 Q_SIGNALS:
  void Change();

 private:
  void ApplyRange(int min_end, int max_end);

  BarEnds ends_{0, 32767};
  std::function<void()> on_change_;
};

// ---------------------------------------------------------------------------------------------
// TextBox: a single-line text box.
//
// SetText always stores the full text; SetMaxLength limits only what the user types or pastes (an
// edit that would leave the text longer than the limit and longer than before is refused as a
// whole). Change() is raised on every change of the text, by the user or by SetText.
class TextBox : public QLineEdit {
  Q_OBJECT
 public:
  explicit TextBox(QWidget* parent = nullptr);

  std::string Text() const;
  // Replaces the text, whatever its length; Change() if it differs.
  void SetText(const std::string& text);
  // Maximum number of characters the user can type; 0 means no limit (the default).
  int MaxLength() const;
  void SetMaxLength(int characters);
  void SetAlignment(Alignment alignment);
  void OnChange(std::function<void()> handler);

 Q_SIGNALS:
  void Change();

 private:
  friend class TextBoxLengthValidator;
  int max_length_ = 0;
  bool setting_text_ = false;
  QString last_text_;
  std::function<void()> on_change_;
};

// ---------------------------------------------------------------------------------------------
// Label: plain text (no rich text, no wrapping), top-aligned.
//
// With SetAutoSize(true) the label is resized to fit its caption whenever the caption changes;
// its left and top stay where they are.
class Label : public QLabel {
  Q_OBJECT
 public:
  explicit Label(const std::string& caption = {}, QWidget* parent = nullptr);

  std::string Caption() const;
  void SetCaption(const std::string& caption);
  void SetAlignment(Alignment alignment);
  bool AutoSize() const;
  // true resizes the label to its caption now and after every caption change.
  void SetAutoSize(bool grow);

 private:
  bool auto_size_ = false;
};

// ---------------------------------------------------------------------------------------------
// Frame: a container with a caption. A thin etched border runs at half the caption's height below
// the top edge, and the caption sits over it at the top-left. Children are placed relative to the
// frame's outer top-left corner (as PlaceTwips does for any parent).
class Frame : public QWidget {
  Q_OBJECT
 public:
  explicit Frame(const std::string& caption = {}, QWidget* parent = nullptr);

  std::string Caption() const;
  void SetCaption(const std::string& caption);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString caption_;
};

// ---------------------------------------------------------------------------------------------
// CommandButton: a push button; Click() when pressed (mouse, Space, Enter when it is the default).
//
// A held key clicks once: its auto-repeat never presses the button again, also where the platform
// hands a repeat over as a plain release and press (X11 under load).
class CommandButton : public QPushButton {
  Q_OBJECT
 public:
  explicit CommandButton(const std::string& caption = {}, QWidget* parent = nullptr);

  std::string Caption() const;
  void SetCaption(const std::string& caption);
  // Shows `picture` centred on the button face at its own size, with no caption (a graphical
  // button). A null pixmap removes the picture.
  void SetPicture(const QPixmap& picture);
  // Makes this the window's default button: Enter or Return pressed anywhere in its window presses
  // it, unless another CommandButton has the keyboard focus (then that one is pressed). Works in any
  // top-level widget, not only in dialogs. false removes the role.
  void SetDefault(bool is_default);
  bool IsDefault() const;
  void OnClick(std::function<void()> handler);

 Q_SIGNALS:
  void Click();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void OnDefaultKey();

  QShortcut* return_key_ = nullptr;
  QShortcut* enter_key_ = nullptr;
  std::function<void()> on_click_;
};

// ---------------------------------------------------------------------------------------------
// Image: a picture stretched to fill the control's rectangle.
class Image : public QLabel {
  Q_OBJECT
 public:
  explicit Image(QWidget* parent = nullptr);
  // Shows `picture` scaled to the control's size (it follows later resizes too).
  void SetPicture(const QPixmap& picture);
};

}  // namespace quorvel::ui

// The window's controls with Win32: the interface and the bridged behaviours of ui/controls.h,
// each control a child window of the system's own classes (BUTTON, COMBOBOX, EDIT, SCROLLBAR,
// STATIC; common controls 6 through the program's manifest) or of a small class of ours (the
// frame, the picture box, the form).
//
// A control is made in a Container (the form or a frame) and belongs to it: the container
// destroys it. Places are kept in twips and turned into pixels at the form's dots per inch, so a
// change of the screen's scale places and sizes every control and font again. The container
// hands each child the notifications Windows sends it about that child (commands, scrolling,
// colours, owner drawing).
//
// Units: positions and sizes in twips, colours as &H00BBGGRR (red in the low byte, as Windows'
// COLORREF), texts in UTF-8.
#pragma once

#include "ui/win32/handles.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/controls.h"

namespace quorvel::ui {

class Container;
class FormWindow;

// Something a container owns and destroys with itself: its controls, a timer. Destroyed before
// its container, it leaves the container's list.
class Owned {
 public:
  virtual ~Owned();

 private:
  friend class Container;
  Container* owner_ = nullptr;
};

// A picture the program carries: a bitmap resource, shared by every control that shows it.
class Picture {
 public:
  Picture() = default;
  // Takes `bitmap` over (a DIB section); it is deleted with the last copy.
  explicit Picture(win32::Bitmap bitmap);

  win32::Bitmap Handle() const { return static_cast<win32::Bitmap>(bitmap_.get()); }
  bool IsNull() const { return bitmap_ == nullptr; }
  int Width() const { return width_; }
  int Height() const { return height_; }

 private:
  std::shared_ptr<void> bitmap_;
  int width_ = 0;
  int height_ = 0;
};

// The name of the program's resource for the picture `name`: "donate" -> "QUORVEL_DONATE".
std::wstring ResourceName(std::string_view name);
// The bitmap resource of the picture `name` ("donate", "banner"); a null picture when there is
// none.
Picture LoadPicture(std::string_view name);

// ---------------------------------------------------------------------------------------------
// Control: one child window.

class Control : public Owned {
 public:
  ~Control() override;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  // The window; null once Windows has destroyed it (the form closed).
  win32::Window Hwnd() const { return hwnd_; }
  // The control of window `hwnd`, or null for a window that is no control of ours.
  static Control* FromHwnd(win32::Window hwnd);

  // Places the control at (left, top) with the given size, all in twips, relative to its
  // container's client area (for a control inside a frame: the frame's top-left corner).
  void PlaceTwips(int left, int top, int width, int height);
  // Gives the control a solid background &H00BBGGRR behind its text (labels, option and check
  // boxes, frames, the picture button; the form's own background for the form).
  void SetBackColor(std::int32_t bgr);
  // The control's own font; a control without one has its container's.
  void SetFont(const Font& font);
  // The font the control shows its text in.
  const Font& CurrentFont() const;
  void SetVisible(bool visible);
  bool Visible() const { return visible_; }
  // The rectangle in pixels of the form's client area.
  Rect FormRect() const;

  // From the container: the notifications Windows sends it about this control.
  virtual void OnCommand(win32::NotifyCode code);
  virtual void OnScroll(win32::NotifyCode request);
  // WM_CTLCOLOR*: the brush behind the control's text, or null for the system's default.
  virtual win32::Brush OnColor(win32::DeviceContext dc);
  virtual void OnDrawItem(const win32::DrawItem& item);
  // A message to the control's own window; true when handled (with `result`).
  virtual bool OnMessage(win32::MessageId message, win32::WParam wparam, win32::LParam lparam,
                         win32::Result& result);
  // Places the control and sets its font again at the form's dots per inch (after a change of
  // the screen's scale, or of a container's font).
  virtual void Relayout();

 protected:
  // A control of the window class `window_class` with `style` (WS_CHILD and WS_VISIBLE added:
  // a control starts visible, and shows with its container) in `parent`, which takes it over.
  Control(Container* parent, const wchar_t* window_class, unsigned long style, unsigned long ex_style,
          std::string_view text);
  // For the form, which makes its own top-level window.
  Control() = default;
  // Lets the control handle its window's messages (OnMessage) and find it from its window.
  void Attach(win32::Window hwnd);
  // The height of the window Windows is given for a placed height (a combo box adds its list).
  virtual int WindowHeight(int height_pixels) const { return height_pixels; }
  // After placing and setting the font (a combo box fixes its height, a label fits its caption).
  virtual void AfterLayout() {}

  Container* ParentContainer() const { return parent_; }
  FormWindow* Form() const;
  int Dpi() const;
  win32::FontHandle FontHandle() const;
  std::optional<std::int32_t> BackColor() const { return back_; }
  // The brush of the background colour, or the button face's.
  win32::Brush BackBrush() const;
  // The pixel rectangle the twips ask for at the current dots per inch, in the container.
  Rect PixelRect() const;

 private:
  friend class Container;
  friend class FormWindow;
  static win32::Result SubclassProc(win32::Window hwnd, win32::MessageId message,
                                    win32::WParam wparam, win32::LParam lparam,
                                       std::uintptr_t id, std::uintptr_t data);
  void ApplyFont();

  win32::Window hwnd_ = nullptr;
  Container* parent_ = nullptr;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;  // twips
  bool visible_ = true;
  std::optional<Font> font_;
  std::optional<std::int32_t> back_;
  win32::Brush back_brush_ = nullptr;
};

// Registers (once) a window class `name` for a control of ours: its window procedure leaves every
// message to the control's OnMessage, and the system's defaults. Returns `name`.
const wchar_t* ControlWindowClass(const wchar_t* name);

// Window-level operations of ui/controls.h, for any control.
using Widget = Control;
void PlaceTwips(Control* control, int left, int top, int width, int height);
void SetBackColor(Control* control, std::int32_t bgr);
void SetFont(Control* control, const Font& font);
void SetVisible(Control* control, bool visible);
Rect FormRect(const Control* control);

// The user's decimal separator ("." or "," or another character, as text).
std::string DecimalSeparator();
// Handles every pending window message, then returns.
void DoEvents();

// ---------------------------------------------------------------------------------------------
// Container: a control that holds controls (the form, a frame) and hands each its notifications.

class Container : public Control {
 public:
  ~Container() override;

  // Takes `owned` over: it is destroyed with the container, the last taken first.
  void Adopt(Owned* owned);
  // `owned` is being destroyed: the container no longer holds it.
  void Forget(Owned* owned);
  void Relayout() override;
  bool OnMessage(win32::MessageId message, win32::WParam wparam, win32::LParam lparam,
                 win32::Result& result) override;

 protected:
  using Control::Control;
  // Destroys what the container owns; called by the most derived class while it still exists.
  void DestroyOwned();
  // Places every control in the container again (Relayout of each).
  void RelayoutChildren();
  // Fills `dc` with the container's background.
  void PaintBackground(win32::DeviceContext dc);

 private:
  std::vector<Owned*> owned_;
};
using Parent = Container;

// ---------------------------------------------------------------------------------------------
// The control kinds; their behaviours as ui/controls.h states them.

class ComboBox : public Control {
 public:
  explicit ComboBox(Container* parent);

  void AddItem(const std::string& text);
  int ListCount() const;
  // Text of entry `index` (0..ListCount()-1); an empty text outside that range.
  std::string List(int index) const;
  // The selected entry, 0..ListCount()-1, or -1 when none is selected.
  int ListIndex() const { return list_index_; }
  // Selects entry `index` (0..ListCount()-1): its text goes into the edit field and Click comes,
  // every time. -1 clears the selection and the edit text without Click. Any other value is
  // ignored.
  void SetListIndex(int index);
  std::string Text() const;
  // Sets the edit field's text; an entry whose text matches (ignoring case) becomes the selected
  // one, otherwise ListIndex() becomes -1; no Click.
  void SetText(const std::string& text);
  void OnClick(std::function<void()> handler) { on_click_ = std::move(handler); }

  void OnCommand(win32::NotifyCode code) override;

 protected:
  int WindowHeight(int height_pixels) const override;
  void AfterLayout() override;

 private:
  void Pick(int index);
  void SetEditTextQuietly(const std::wstring& text);

  int list_index_ = -1;
  int placed_height_ = 0;      // pixels the closed box must take
  bool setting_text_ = false;  // a change of the edit text by program is under way
  // The list is open; since it opened, the selection changed; the user ended it with a pick.
  bool dropped_ = false;
  bool changed_since_drop_ = false;
  bool accepted_ = false;
  std::function<void()> on_click_;
};

class OptionButton : public Control {
 public:
  explicit OptionButton(const std::string& caption, Container* parent);

  bool Value() const;
  // true selects this button, deselecting the others of its container, and Click comes if it was
  // not selected yet; false deselects it without Click.
  void SetValue(bool selected);
  std::string Caption() const;
  void SetCaption(const std::string& caption);
  void OnClick(std::function<void()> handler) { on_click_ = std::move(handler); }

  void OnCommand(win32::NotifyCode code) override;

 private:
  std::function<void()> on_click_;
};

class CheckBox : public Control {
 public:
  explicit CheckBox(const std::string& caption, Container* parent);

  // 0 unchecked, 1 checked.
  int Value() const;
  // 0 unchecks, any other value checks; Click when the value changes.
  void SetValue(int value);
  std::string Caption() const;
  void SetCaption(const std::string& caption);
  void OnClick(std::function<void()> handler) { on_click_ = std::move(handler); }

  void OnCommand(win32::NotifyCode code) override;

 private:
  std::function<void()> on_click_;
};

class ScrollBar : public Control {
 public:
  ScrollBar(Orientation orientation, Container* parent);

  int Min() const { return ends_.Min(); }
  int Max() const { return ends_.Max(); }
  int Value() const { return value_; }
  void SetMin(int min_end);
  void SetMax(int max_end);
  void SetRange(int min_end, int max_end);
  // Sets the value, clamped to the range; Change if it differs.
  void SetValue(int value);
  void OnChange(std::function<void()> handler) { on_change_ = std::move(handler); }

  void OnScroll(win32::NotifyCode request) override;

 private:
  // The position a scroll request moves to; none for a request that moves nothing.
  std::optional<int> RequestedPosition(win32::NotifyCode request) const;
  void ApplyRange(int min_end, int max_end);
  void ShowPosition();

  BarEnds ends_{0, 32767};
  int value_ = 0;
  std::function<void()> on_change_;
};

class TextBox : public Control {
 public:
  explicit TextBox(Container* parent);

  std::string Text() const;
  // Replaces the text, whatever its length; Change if it differs.
  void SetText(const std::string& text);
  // Characters the user can type or paste at most; 0 means no limit (the default).
  int MaxLength() const { return max_length_; }
  void SetMaxLength(int characters);
  void SetAlignment(Alignment alignment);
  void OnChange(std::function<void()> handler) { on_change_ = std::move(handler); }

  void OnCommand(win32::NotifyCode code) override;
  bool OnMessage(win32::MessageId message, win32::WParam wparam, win32::LParam lparam,
                 win32::Result& result) override;

 protected:
  void AfterLayout() override;

 private:
  int max_length_ = 0;
  bool setting_text_ = false;
  std::wstring last_text_;
  std::function<void()> on_change_;
};

class Label : public Control {
 public:
  explicit Label(const std::string& caption, Container* parent);

  std::string Caption() const;
  void SetCaption(const std::string& caption);
  void SetAlignment(Alignment alignment);
  bool AutoSize() const { return auto_size_; }
  // true fits the label to its caption now and after every caption change.
  void SetAutoSize(bool grow);

  void OnDrawItem(const win32::DrawItem& item) override;

 protected:
  void AfterLayout() override;

 private:
  void FitCaption();

  Alignment alignment_ = Alignment::Left;
  bool auto_size_ = false;
};

// A frame: a caption over an etched border at half the caption's height, and the controls in it.
class Frame : public Container {
 public:
  explicit Frame(const std::string& caption, Container* parent);
  ~Frame() override;

  std::string Caption() const;
  void SetCaption(const std::string& caption);

  bool OnMessage(win32::MessageId message, win32::WParam wparam, win32::LParam lparam,
                 win32::Result& result) override;

 private:
  void Paint(win32::DeviceContext dc);
};

class CommandButton : public Control {
 public:
  explicit CommandButton(const std::string& caption, Container* parent);
  ~CommandButton() override;

  std::string Caption() const;
  void SetCaption(const std::string& caption);
  // Shows `picture` centred on the face at its own size instead of a caption, on the button's
  // background colour. A null picture gives the caption back.
  void SetPicture(const Picture& picture);
  // Makes this the form's default button (Enter); false removes the role.
  void SetDefault(bool is_default);
  bool IsDefault() const;
  // Presses the button: Click, as a user's press.
  void Press();
  void OnClick(std::function<void()> handler) { on_click_ = std::move(handler); }

  void OnCommand(win32::NotifyCode code) override;
  void OnDrawItem(const win32::DrawItem& item) override;

 private:
  Picture picture_;
  std::function<void()> on_click_;
};

// A picture stretched to fill the control.
class Image : public Control {
 public:
  explicit Image(Container* parent);
  void SetPicture(const Picture& picture);
  void OnDrawItem(const win32::DrawItem& item) override;

 private:
  Picture picture_;
};

}  // namespace quorvel::ui

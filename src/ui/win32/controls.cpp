/*
 * Wraps Win32 child windows as Control objects. Each gets an id of its own and is tied back to its
 * object by a window property and a subclass procedure, which hands its messages to OnMessage. A
 * Container owns its children through Owned and deletes them newest first. It turns the
 * notifications Windows sends to a parent (commands, scrolls, colour and owner-draw requests) into
 * calls on the child the message names. Places are kept in twips and turned into pixels at the
 * form's dpi on each Relayout, which also reapplies the font and then lets the control adjust
 * itself in AfterLayout. Both the setters and user actions can call a control's handler.
 */
#include "ui/win32/controls.h"

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cmath>

#include "ui/win32/form_window.h"
#include "ui/win32/text.h"

namespace quorvel::ui {
namespace {

// The property that ties a window to its Control.
constexpr wchar_t kControlProperty[] = L"quorvel.control";
// The subclass id of our controls' subclass procedure.
constexpr UINT_PTR kSubclassId = 1;
// Pixels a combo box's list drops below its edit field, at 96 dots per inch.
constexpr int kComboListPixels = 200;

int ControlId() {
  // Every control gets an id of its own: the dialog manager's keyboard handling and the
  // notifications name controls by id.
  static int next = 1000;
  // Ids start at 1000 and only grow, counted across all controls of the program.
  return next++;
}

// Keeps the low three bytes, the red, green and blue of &H00BBGGRR, which COLORREF already holds
// in that order; the high byte is dropped.
COLORREF ColorRef(std::int32_t bgr) { return static_cast<COLORREF>(bgr) & 0x00FFFFFFu; }

// Width and height of `text` in `font`; an empty text is one average character wide, as a Qt
// label without text is, so both toolkits place an empty readout alike.
SIZE TextExtent(HFONT font, const std::wstring& text) {
  SIZE size{0, 0};
  // A screen device context is enough to measure with. The font is selected into it, and the old
  // object is put back before the context is released.
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  if (text.empty()) {
    size.cx = metrics.tmAveCharWidth;
  } else {
    GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
  }
  // The height is the font's full line height, for empty text too, so an empty label is one line
  // tall.
  size.cy = metrics.tmHeight;
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return size;
}

void SetText(HWND hwnd, std::string_view text) { SetWindowTextW(hwnd, Wide(text).c_str()); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Picture

Picture::Picture(HBITMAP bitmap) {
  // A null bitmap leaves width, height and handle at their defaults.
  if (bitmap == nullptr) return;
  BITMAP info{};
  GetObjectW(bitmap, sizeof info, &info);
  width_ = info.bmWidth;
  // A top-down bitmap reports a negative height, so the absolute value is the row count.
  height_ = std::abs(info.bmHeight);
  // The shared_ptr owns the bitmap: copies of a Picture share it, and the last one to go deletes
  // the GDI object.
  bitmap_ = std::shared_ptr<void>(bitmap, [](void* b) { DeleteObject(static_cast<HBITMAP>(b)); });
}

// The resource name of a picture name, prefixed and upper-cased; for example "scope" becomes
// QUORVEL_SCOPE.
std::wstring ResourceName(std::string_view name) {
  std::wstring upper = L"QUORVEL_" + Wide(name);
  std::transform(upper.begin(), upper.end(), upper.begin(), towupper);
  return upper;
}

Picture LoadPicture(std::string_view name) {
  // Loaded as a DIB section from the program's own resources. A missing resource gives a null
  // handle and so a null Picture.
  return Picture(static_cast<HBITMAP>(LoadImageW(GetModuleHandleW(nullptr),
                                                 ResourceName(name).c_str(), IMAGE_BITMAP, 0, 0,
                                                 LR_CREATEDIBSECTION)));
}

// ---------------------------------------------------------------------------------------------
// Control

Control::Control(Container* parent, const wchar_t* window_class, DWORD style, DWORD ex_style,
                 std::string_view text)
    : parent_(parent) {
  // The window starts 1 by 1 pixel at the origin. PlaceTwips gives it its real place later.
  HWND hwnd = CreateWindowExW(ex_style, window_class, Wide(text).c_str(),
                              WS_CHILD | WS_VISIBLE | style, 0, 0, 1, 1, parent->Hwnd(),
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(ControlId())),
                              GetModuleHandleW(nullptr), this);
  // Adopted before Attach, so the parent owns the object even when no window could be created
  // (Attach accepts a null handle).
  parent->Adopt(this);
  Attach(hwnd);
  // ApplyFont needs Form(), which it reaches through parent_, already set by the initialiser.
  ApplyFont();
}

Control::~Control() {
  if (hwnd_ != nullptr) {
    // Detached first: whatever the destruction sends the container no longer reaches this object.
    RemovePropW(hwnd_, kControlProperty);
    RemoveWindowSubclass(hwnd_, &Control::SubclassProc, kSubclassId);
    DestroyWindow(hwnd_);
  }
  // The brush belongs to the object, whether or not the window still exists.
  if (back_brush_ != nullptr) DeleteObject(back_brush_);
}

void Control::Attach(HWND hwnd) {
  hwnd_ = hwnd;
  if (hwnd == nullptr) return;
  // Both links lead to this object. The property lets a parent find the Control from a child's
  // HWND (FromHwnd), and the subclass data lets SubclassProc find it from the window's own
  // messages.
  SetPropW(hwnd, kControlProperty, this);
  SetWindowSubclass(hwnd, &Control::SubclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
}

Control* Control::FromHwnd(HWND hwnd) {
  // Any window without the property, such as a child not made here, gives null.
  return hwnd != nullptr ? static_cast<Control*>(GetPropW(hwnd, kControlProperty)) : nullptr;
}

LRESULT Control::SubclassProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
                              UINT_PTR /*id*/, DWORD_PTR data) {
  // data is the this pointer that Attach registered.
  auto* control = reinterpret_cast<Control*>(data);
  if (message == WM_NCDESTROY) {
    // Windows destroys the children with their parent (the form closed): the object stays,
    // without a window.
    RemovePropW(hwnd, kControlProperty);
    RemoveWindowSubclass(hwnd, &Control::SubclassProc, kSubclassId);
    // A null hwnd_ marks the window as gone: the destructor then skips DestroyWindow, and the
    // guarded setters skip their system calls.
    control->hwnd_ = nullptr;
    return DefSubclassProc(hwnd, message, wparam, lparam);
  }
  LRESULT result = 0;
  // A handler that returns true has answered the message in result. Anything else goes to the
  // control's default procedure.
  if (control->OnMessage(message, wparam, lparam, result)) return result;
  return DefSubclassProc(hwnd, message, wparam, lparam);
}

FormWindow* Control::Form() const {
  const Control* c = this;
  while (c->parent_ != nullptr) c = c->parent_;
  // The top of the parent chain, or null when that top is not a FormWindow.
  return const_cast<FormWindow*>(dynamic_cast<const FormWindow*>(c));
}

int Control::Dpi() const {
  const FormWindow* form = Form();
  // Without a form, the standard dpi.
  return form != nullptr ? form->Dpi() : kStandardDpi;
}

const Font& Control::CurrentFont() const {
  static const Font kSystem{.family = "MS Sans Serif", .points = 8};
  // A font set on this control wins. Otherwise the nearest ancestor's font applies, and at the top
  // the built-in default.
  if (font_) return *font_;
  return parent_ != nullptr ? parent_->CurrentFont() : kSystem;
}

HFONT Control::FontHandle() const {
  FormWindow* form = Form();
  // Handles come from the form's FontFor. Without a form the handle is null, which WM_SETFONT
  // takes as the system font.
  return form != nullptr ? form->FontFor(CurrentFont()) : nullptr;
}

HBRUSH Control::BackBrush() const {
  // With no colour set, the system's button-face brush, which this object does not own or delete.
  return back_brush_ != nullptr ? back_brush_ : GetSysColorBrush(COLOR_BTNFACE);
}

Rect Control::PixelRect() const {
  const int dpi = Dpi();
  // Below one pixel a control would vanish; it stays one pixel, as a widget does.
  return {TwipsToPixels(left_, dpi), TwipsToPixels(top_, dpi),
          std::max(1, TwipsToPixels(width_, dpi)), std::max(1, TwipsToPixels(height_, dpi))};
}

void Control::PlaceTwips(int left, int top, int width, int height) {
  // Kept in twips, so each Relayout converts them again at the current dpi.
  left_ = left, top_ = top, width_ = width, height_ = height;
  Relayout();
}

void Control::SetBackColor(std::int32_t bgr) {
  back_ = bgr;
  // The old brush is replaced, not reused. back_ keeps the colour, so OnColor can tell that a
  // colour was set.
  if (back_brush_ != nullptr) DeleteObject(back_brush_);
  back_brush_ = CreateSolidBrush(ColorRef(bgr));
  // Erased again so that the new brush shows.
  if (hwnd_ != nullptr) InvalidateRect(hwnd_, nullptr, TRUE);
}

void Control::SetFont(const Font& font) {
  font_ = font;
  // Relayout also reapplies the font. For a container this reaches its children too, which take
  // the nearest ancestor's font unless they have their own.
  Relayout();
}

void Control::ApplyFont() {
  // The TRUE asks the control to redraw at once with the new font.
  if (hwnd_ != nullptr) SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(FontHandle()), TRUE);
}

void Control::SetVisible(bool visible) {
  visible_ = visible;
  // SW_SHOWNA shows the control without activating it, so the focus does not move.
  if (hwnd_ != nullptr) ShowWindow(hwnd_, visible ? SW_SHOWNA : SW_HIDE);
}

Rect Control::FormRect() const {
  // Without a window, an empty rectangle.
  if (hwnd_ == nullptr) return {};
  RECT r{};
  GetWindowRect(hwnd_, &r);
  const FormWindow* form = Form();
  if (form != this && form != nullptr) {
    // The screen coordinates of the window's outer rectangle, mapped into the form's client area.
    MapWindowPoints(HWND_DESKTOP, form->Hwnd(), reinterpret_cast<POINT*>(&r), 2);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
  }
  // The form itself, or a control with no form, reports its own client area at 0, 0.
  RECT client{};
  GetClientRect(hwnd_, &client);
  return {0, 0, client.right, client.bottom};
}

void Control::Relayout() {
  if (hwnd_ == nullptr) return;
  ApplyFont();
  const Rect r = PixelRect();
  // WindowHeight lets a control ask for a window taller than its placed height; a combo box adds
  // its list.
  SetWindowPos(hwnd_, nullptr, r.left, r.top, r.width, WindowHeight(r.height),
               SWP_NOZORDER | SWP_NOACTIVATE);
  // AfterLayout runs once the window has its size, for adjustments that need it: a label's fit, a
  // combo box's edit height, an edit box's margins.
  AfterLayout();
}

// By default a notification does nothing; each control overrides the ones it answers.
void Control::OnCommand(WORD /*code*/) {}
void Control::OnScroll(WORD /*request*/) {}
void Control::OnDrawItem(const DRAWITEMSTRUCT& /*item*/) {}

HBRUSH Control::OnColor(HDC dc) {
  // With no colour set it returns null, so the container leaves the child's colours to the system.
  if (!back_) return nullptr;
  SetBkColor(dc, ColorRef(*back_));
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  return back_brush_;
}

bool Control::OnMessage(UINT /*message*/, WPARAM /*wparam*/, LPARAM /*lparam*/,
                        LRESULT& /*result*/) {
  return false;
}

const wchar_t* ControlWindowClass(const wchar_t* name) {
  // The control's subclass procedure (Attach) does the work; until then the defaults do.
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  wc.lpszClassName = name;
  // Registering a class that already exists fails and changes nothing, so the name can be returned
  // either way.
  RegisterClassW(&wc);
  return name;
}

void PlaceTwips(Control* control, int left, int top, int width, int height) {
  control->PlaceTwips(left, top, width, height);
}
void SetBackColor(Control* control, std::int32_t bgr) { control->SetBackColor(bgr); }
void SetFont(Control* control, const Font& font) { control->SetFont(font); }
void SetVisible(Control* control, bool visible) { control->SetVisible(visible); }
Rect FormRect(const Control* control) { return control->FormRect(); }

std::string DecimalSeparator() {
  wchar_t separator[8] = {};
  // n counts the terminating null, so n > 1 means at least one character came back; otherwise the
  // separator is a dot.
  const int n = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8);
  return n > 1 ? Utf8(separator) : std::string(".");
}

// ---------------------------------------------------------------------------------------------
// Container

Owned::~Owned() {
  // An object deleted on its own takes itself out of its owner's list, so the owner never deletes
  // it a second time.
  if (owner_ != nullptr) owner_->Forget(this);
}

Container::~Container() { DestroyOwned(); }

void Container::Adopt(Owned* owned) {
  // With owner_ set, the object can take itself out of this list when it is deleted
  // (Owned::~Owned).
  owned->owner_ = this;
  owned_.push_back(owned);
}

// std::erase removes the pointer wherever it appears in the list.
void Container::Forget(Owned* owned) { std::erase(owned_, owned); }

void Container::DestroyOwned() {
  while (!owned_.empty()) {
    Owned* last = owned_.back();
    // Popped and unlinked before the delete, so ~Owned does not call Forget on a list that is
    // being emptied. The newest object goes first, the reverse of creation.
    owned_.pop_back();
    last->owner_ = nullptr;
    delete last;
  }
}

void Container::Relayout() {
  // The container's own window is placed first, then every owned Control. The children take their
  // font from ancestors and their pixels from the dpi.
  Control::Relayout();
  RelayoutChildren();
}

void Container::RelayoutChildren() {
  for (Owned* owned : owned_) {
    // Owned objects that are not Controls are skipped.
    if (auto* control = dynamic_cast<Control*>(owned)) control->Relayout();
  }
}

void Container::PaintBackground(HDC dc) {
  RECT r{};
  GetClientRect(Hwnd(), &r);
  // Used both for WM_ERASEBKGND and by Frame::Paint.
  FillRect(dc, &r, BackBrush());
}

bool Container::OnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  switch (message) {
    case WM_ERASEBKGND:
      PaintBackground(reinterpret_cast<HDC>(wparam));
      // Nonzero tells Windows that the background is erased.
      result = 1;
      return true;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
      // An owner-draw request names the child in the item. A child not made here falls through to
      // the default handling.
      Control* child = FromHwnd(item->hwndItem);
      if (child == nullptr) return false;
      child->OnDrawItem(*item);
      result = TRUE;
      return true;
    }
    case WM_COMMAND:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSCROLLBAR:
      break;  // about the child in lparam
    default:
      return false;
  }
  Control* child = FromHwnd(reinterpret_cast<HWND>(lparam));
  if (child == nullptr) return false;
  if (message == WM_COMMAND) {
    // HIWORD carries the notification code, such as BN_CLICKED or CBN_SELCHANGE.
    child->OnCommand(HIWORD(wparam));
  } else if (message == WM_HSCROLL || message == WM_VSCROLL) {
    // LOWORD carries the scroll request, such as SB_LINEDOWN.
    child->OnScroll(LOWORD(wparam));
  } else {
    // In the colour messages wparam is the child's device context, and the returned brush paints
    // its background.
    HBRUSH brush = child->OnColor(reinterpret_cast<HDC>(wparam));
    if (brush == nullptr) return false;  // the system's colours
    result = reinterpret_cast<LRESULT>(brush);
    return true;
  }
  // Command and scroll messages are answered with 0.
  result = 0;
  return true;
}

// ---------------------------------------------------------------------------------------------
// ComboBox

ComboBox::ComboBox(Container* parent)
    : Control(parent, WC_COMBOBOXW, CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP, 0,
              "") {}

void ComboBox::AddItem(const std::string& text) {
  // Without CBS_SORT the item goes to the end of the list, so the existing indexes, list_index_
  // among them, stay valid.
  SendMessageW(Hwnd(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(text).c_str()));
  // The system keeps no selection it was not told of, and the edit text stays: as the bridge says.
  if (list_index_ >= 0) SendMessageW(Hwnd(), CB_SETCURSEL, static_cast<WPARAM>(list_index_), 0);
}

int ComboBox::ListCount() const {
  return static_cast<int>(SendMessageW(Hwnd(), CB_GETCOUNT, 0, 0));
}

std::string ComboBox::List(int index) const {
  // An index out of range gives an empty string, and so does an empty entry.
  if (index < 0 || index >= ListCount()) return {};
  const auto length = SendMessageW(Hwnd(), CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length <= 0) return {};
  // One character more for the terminating null that CB_GETLBTEXT writes; resize then cuts it off.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  SendMessageW(Hwnd(), CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(length));
  return Utf8(text);
}

void ComboBox::SetListIndex(int index) {
  // -1 clears both the list selection and the edit text, without calling the click handler.
  if (index == -1) {
    list_index_ = -1;
    SendMessageW(Hwnd(), CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    SetEditTextQuietly(L"");
    return;
  }
  // Any other index out of range is ignored and keeps the current pick.
  if (index < 0 || index >= ListCount()) return;
  // Pick calls the click handler even for the index already selected.
  Pick(index);
}

std::string ComboBox::Text() const { return WindowText(Hwnd()); }

void ComboBox::SetText(const std::string& text) {
  const std::wstring wide = Wide(text);
  // CB_FINDSTRINGEXACT compares whole texts, ignoring case.
  const auto match = SendMessageW(Hwnd(), CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                  reinterpret_cast<LPARAM>(wide.c_str()));
  // For example, "abc" selects a listed "ABC", while the edit field shows "abc" as given. No click
  // handler runs here.
  list_index_ = match == CB_ERR ? -1 : static_cast<int>(match);
  // When nothing matches, -1 clears the list selection.
  SendMessageW(Hwnd(), CB_SETCURSEL, static_cast<WPARAM>(list_index_), 0);
  // Written quietly, so that a CBN_EDITCHANGE cannot clear the list_index_ just found.
  SetEditTextQuietly(wide);
}

void ComboBox::Pick(int index) {
  list_index_ = index;
  SendMessageW(Hwnd(), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  // At a pick from the list the system writes the edit text only after this notification.
  SetEditTextQuietly(Wide(List(index)));
  // Runs for every pick, whether from the list or from SetListIndex.
  if (on_click_) on_click_();
}

void ComboBox::SetEditTextQuietly(const std::wstring& text) {
  // While this flag is set, OnCommand ignores CBN_EDITCHANGE.
  setting_text_ = true;
  SetWindowTextW(Hwnd(), text.c_str());
  setting_text_ = false;
}

void ComboBox::OnCommand(WORD code) {
  switch (code) {
    // Opening the list starts a fresh round of the three flags that CBN_CLOSEUP reads.
    case CBN_DROPDOWN:
      dropped_ = true;
      changed_since_drop_ = false;
      accepted_ = false;
      break;
    case CBN_SELCHANGE: {
      // A pick with the mouse or the arrow keys.
      const auto index = SendMessageW(Hwnd(), CB_GETCURSEL, 0, 0);
      changed_since_drop_ = true;
      // CB_ERR means the list has no selection.
      if (index != CB_ERR) Pick(static_cast<int>(index));
      break;
    }
    case CBN_SELENDOK:
      // An accepted choice counts only while the list was open.
      accepted_ = dropped_;
      break;
    case CBN_CLOSEUP: {
      // A click on the entry that was already selected changes nothing, so no CBN_SELCHANGE
      // came; the list closed on it all the same, and that is a pick.
      const auto index = SendMessageW(Hwnd(), CB_GETCURSEL, 0, 0);
      if (dropped_ && accepted_ && !changed_since_drop_ && index != CB_ERR) {
        Pick(static_cast<int>(index));
      }
      dropped_ = false;
      break;
    }
    case CBN_EDITCHANGE:
      // Typed text no longer names a list entry, so the index is dropped.
      if (!setting_text_) list_index_ = -1;
      break;
    default:
      break;
  }
}

// For example, at twice the standard dpi the window is 400 pixels taller than placed.
int ComboBox::WindowHeight(int height_pixels) const {
  // The window of a drop-down combo box is as tall as the open list; the closed box takes the
  // height of its edit field (AfterLayout).
  return height_pixels + MulDiv(kComboListPixels, Dpi(), kStandardDpi);
}

void ComboBox::AfterLayout() {
  // The placed height comes from PixelRect, because the window itself is taller by the list.
  placed_height_ = PixelRect().height;
  // The closed box's height follows the edit field's item height, by a margin that differs from
  // one system to the next (what CB_GETITEMHEIGHT reports may even differ from what was set):
  // step the value set by the height still missing until the box is as tall as placed.
  auto item = SendMessageW(Hwnd(), CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
  // At most four tries, so a system that never reaches the height cannot loop forever.
  for (int attempt = 0; attempt < 4; ++attempt) {
    RECT r{};
    GetWindowRect(Hwnd(), &r);
    // For example, placed at 21 with a window 23 tall: missing is -2, the item height drops by 2,
    // and the box is measured again.
    const int missing = placed_height_ - static_cast<int>(r.bottom - r.top);
    if (missing == 0) break;
    // The item height never goes below 1.
    item = std::max<LRESULT>(1, item + missing);
    SendMessageW(Hwnd(), CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), item);
  }
}

// ---------------------------------------------------------------------------------------------
// OptionButton

OptionButton::OptionButton(const std::string& caption, Container* parent)
    : Control(parent, WC_BUTTONW, BS_RADIOBUTTON | WS_TABSTOP, 0, caption) {}

bool OptionButton::Value() const {
  return SendMessageW(Hwnd(), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// BS_RADIOBUTTON does not check itself, so every check goes through here, clicks included
// (OnCommand).
void OptionButton::SetValue(bool selected) {
  // Unchecking touches only this button and calls no handler.
  if (!selected) {
    SendMessageW(Hwnd(), BM_SETCHECK, BST_UNCHECKED, 0);
    return;
  }
  // Already checked: the other buttons are left alone and no second click is reported.
  if (Value()) return;
  // The group is the option buttons of the same container.
  for (HWND sibling = GetWindow(GetParent(Hwnd()), GW_CHILD); sibling != nullptr;
       sibling = GetWindow(sibling, GW_HWNDNEXT)) {
    // Only siblings that are OptionButtons are cleared. Other children, and option buttons in
    // another container, keep their state.
    if (sibling != Hwnd() && dynamic_cast<OptionButton*>(FromHwnd(sibling)) != nullptr)
      SendMessageW(sibling, BM_SETCHECK, BST_UNCHECKED, 0);
  }
  SendMessageW(Hwnd(), BM_SETCHECK, BST_CHECKED, 0);
  if (on_click_) on_click_();
}

std::string OptionButton::Caption() const { return WindowText(Hwnd()); }
void OptionButton::SetCaption(const std::string& caption) { SetText(Hwnd(), caption); }

void OptionButton::OnCommand(WORD code) {
  // A click, Space, or an arrow key in the group (the dialog manager clicks the button it moves to).
  if (code == BN_CLICKED) SetValue(true);
}

// ---------------------------------------------------------------------------------------------
// CheckBox

CheckBox::CheckBox(const std::string& caption, Container* parent)
    : Control(parent, WC_BUTTONW, BS_CHECKBOX | WS_TABSTOP, 0, caption) {}

// Any state other than checked reads as 0, an indeterminate one included.
int CheckBox::Value() const { return SendMessageW(Hwnd(), BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0; }

void CheckBox::SetValue(int value) {
  // Any nonzero value means checked.
  const int wanted = value != 0 ? 1 : 0;
  if (wanted == Value()) return;
  SendMessageW(Hwnd(), BM_SETCHECK, wanted != 0 ? BST_CHECKED : BST_UNCHECKED, 0);
  if (on_click_) on_click_();
}

std::string CheckBox::Caption() const { return WindowText(Hwnd()); }
void CheckBox::SetCaption(const std::string& caption) { SetText(Hwnd(), caption); }

void CheckBox::OnCommand(WORD code) {
  // BS_CHECKBOX does not toggle itself. The click toggles through SetValue, which calls the
  // handler.
  if (code == BN_CLICKED) SetValue(1 - Value());
}

// ---------------------------------------------------------------------------------------------
// ScrollBar

ScrollBar::ScrollBar(Orientation orientation, Container* parent)
    : Control(parent, WC_SCROLLBARW,
              (orientation == Orientation::Vertical ? SBS_VERT : SBS_HORZ) | WS_TABSTOP, 0, "") {
  // The bar starts with the ends 0 and 32767, and value_ is clamped into them.
  ApplyRange(0, 32767);
}

// Each of these setters keeps the other end as it is.
void ScrollBar::SetMin(int min_end) { ApplyRange(min_end, ends_.Max()); }
void ScrollBar::SetMax(int max_end) { ApplyRange(ends_.Min(), max_end); }
void ScrollBar::SetRange(int min_end, int max_end) { ApplyRange(min_end, max_end); }

void ScrollBar::SetValue(int value) {
  // The value is clamped into the ends before the comparison, so a value that clamps to the
  // current one changes nothing and calls no handler.
  const int clamped = ends_.Clamp(value);
  if (clamped == value_) return;
  value_ = clamped;
  ShowPosition();
  if (on_change_) on_change_();
}

void ScrollBar::ApplyRange(int min_end, int max_end) {
  const int old_value = value_;
  ends_ = BarEnds(min_end, max_end);
  value_ = ends_.Clamp(old_value);
  ShowPosition();
  // Changing the ends can move the value; the handler then runs as for any other change.
  if (value_ != old_value && on_change_) on_change_();
}

void ScrollBar::ShowPosition() {
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_RANGE | SIF_POS | SIF_PAGE;
  info.nMin = 0;
  // The system bar always runs from 0 to Span, and ToPosition maps value_ onto it.
  info.nMax = ends_.Span();
  // With a page of 0 the position can reach nMax.
  info.nPage = 0;
  info.nPos = ends_.ToPosition(value_);
  SetScrollInfo(Hwnd(), SB_CTL, &info, TRUE);
}

std::optional<int> ScrollBar::RequestedPosition(WORD request) const {
  // Positions grow towards the maximum end (down or right), one step for an arrow, a click on the
  // track or an arrow key; a dragged thumb counts once, where it is let go.
  const int position = ends_.ToPosition(value_);
  switch (request) {
    case SB_LINEDOWN:
    case SB_PAGEDOWN:
      // Line and page steps both move by one position, pinned to 0..Span.
      return std::min(position + 1, ends_.Span());
    case SB_LINEUP:
    case SB_PAGEUP:
      return std::max(position - 1, 0);
    case SB_TOP:
      return 0;
    case SB_BOTTOM:
      return ends_.Span();
    case SB_THUMBPOSITION: {
      // nTrackPos is read as a full int, unlike the 16-bit position carried in the notification.
      SCROLLINFO info{};
      info.cbSize = sizeof info;
      info.fMask = SIF_TRACKPOS;
      GetScrollInfo(Hwnd(), SB_CTL, &info);
      return std::clamp(info.nTrackPos, 0, ends_.Span());
    }
    default:
      return std::nullopt;  // the thumb on its way, the end of a scroll
  }
}

void ScrollBar::OnScroll(WORD request) {
  const std::optional<int> next = RequestedPosition(request);
  if (!next) return;
  // FromPosition turns the bar position back into a value, and SetValue calls the handler only if
  // the value moves.
  SetValue(ends_.FromPosition(*next));
  ShowPosition();  // a drag that ends where it began puts the thumb back
}

// ---------------------------------------------------------------------------------------------
// TextBox

TextBox::TextBox(Container* parent)
    : Control(parent, WC_EDITW, ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, "") {
  // 0 means no limit, so the system limit is set to its largest value.
  SetMaxLength(0);
}

std::string TextBox::Text() const { return WindowText(Hwnd()); }

void TextBox::SetText(const std::string& text) {
  const std::wstring wide = Wide(text);
  // The same text again: nothing is set and no change is reported.
  if (wide == last_text_) return;
  // setting_text_ keeps the EN_CHANGE this write causes from reporting the change a second time.
  setting_text_ = true;
  SetWindowTextW(Hwnd(), wide.c_str());
  setting_text_ = false;
  last_text_ = wide;
  if (on_change_) on_change_();
}

void TextBox::SetMaxLength(int characters) {
  // A negative limit counts as 0, which means no limit.
  max_length_ = std::max(0, characters);
  // The system's limit binds typing and pasting only, never WM_SETTEXT; a paste that would pass
  // it is refused whole (OnMessage) rather than cut.
  const int limit = max_length_ > 0 ? max_length_ : 0x7FFFFFFE;
  SendMessageW(Hwnd(), EM_SETLIMITTEXT, static_cast<WPARAM>(limit), 0);
}

void TextBox::AfterLayout() {
  // Narrow inner margins, as a line edit's: the font's own ones leave a three-digit target no room.
  const int margin = MulDiv(1, Dpi(), kStandardDpi);
  SendMessageW(Hwnd(), EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(margin, margin));
}

void TextBox::SetAlignment(Alignment alignment) {
  LONG_PTR style = GetWindowLongPtrW(Hwnd(), GWL_STYLE);
  // All three alignment bits are cleared before one of them is set.
  style &= ~static_cast<LONG_PTR>(ES_LEFT | ES_CENTER | ES_RIGHT);
  style |= alignment == Alignment::Center  ? ES_CENTER
           : alignment == Alignment::Right ? ES_RIGHT
                                           : ES_LEFT;
  SetWindowLongPtrW(Hwnd(), GWL_STYLE, style);
  // Redrawn so the text shows at its new alignment.
  InvalidateRect(Hwnd(), nullptr, TRUE);
}

void TextBox::OnCommand(WORD code) {
  // SetText has already reported its own change, so only user edits get past this line.
  if (code != EN_CHANGE || setting_text_) return;
  const std::string text = Text();
  std::wstring wide = Wide(text);
  // Text equal to the last one seen reports nothing, for example after an edit that restores the
  // text.
  if (wide == last_text_) return;
  last_text_ = std::move(wide);
  if (on_change_) on_change_();
}

bool TextBox::OnMessage(UINT message, WPARAM /*wparam*/, LPARAM /*lparam*/, LRESULT& result) {
  // Only pastes into a box with a limit are checked; everything else goes to the default handling.
  if (message != WM_PASTE || max_length_ <= 0) return false;
  std::size_t pasted = 0;
  if (OpenClipboard(Hwnd())) {
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
      if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
        // Counts the clipboard's wide characters; when nothing can be read, the count stays 0.
        pasted = wcslen(chars);
        GlobalUnlock(data);
      }
    }
    CloseClipboard();
  }
  DWORD start = 0, end = 0;
  SendMessageW(Hwnd(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  const std::size_t old_length = static_cast<std::size_t>(GetWindowTextLengthW(Hwnd()));
  // For example, 8 characters with 3 selected and 5 pasted: 8 - 3 + 5 = 10.
  const std::size_t new_length = old_length - (end - start) + pasted;
  // When LengthLimitRefuses lets the paste through, the edit control pastes as usual.
  if (!LengthLimitRefuses(new_length, old_length, max_length_)) return false;
  // A refused paste beeps and swallows the message, so nothing is pasted.
  MessageBeep(MB_OK);
  result = 0;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Label

Label::Label(const std::string& caption, Container* parent)
    : Control(parent, WC_STATICW, SS_OWNERDRAW, 0, caption) {}

std::string Label::Caption() const { return WindowText(Hwnd()); }

void Label::SetCaption(const std::string& caption) {
  SetText(Hwnd(), caption);
  // With AutoSize on, the window is fitted to the new text before it is redrawn.
  if (auto_size_) FitCaption();
  InvalidateRect(Hwnd(), nullptr, TRUE);
}

void Label::SetAlignment(Alignment alignment) {
  alignment_ = alignment;
  InvalidateRect(Hwnd(), nullptr, TRUE);
}

void Label::SetAutoSize(bool grow) {
  auto_size_ = grow;
  // Turning AutoSize off leaves the current size as it is.
  if (grow) FitCaption();
}

void Label::AfterLayout() {
  // A layout sets the placed size first; AutoSize then replaces it with the text's size and keeps
  // the position.
  if (auto_size_) FitCaption();
}

void Label::FitCaption() {
  const SIZE size = TextExtent(FontHandle(), Wide(Caption()));
  // SWP_NOMOVE keeps the placed position, so only the size follows the text.
  SetWindowPos(Hwnd(), nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Label::OnDrawItem(const DRAWITEMSTRUCT& item) {
  // The whole item is filled first, because the text is drawn with a transparent background.
  FillRect(item.hDC, &item.rcItem, BackBrush());
  std::wstring text = Wide(Caption());
  HGDIOBJ old = SelectObject(item.hDC, FontHandle());
  SetBkMode(item.hDC, TRANSPARENT);
  SetTextColor(item.hDC, GetSysColor(COLOR_BTNTEXT));
  // A single line at the top, with & shown as itself rather than as a mnemonic.
  UINT format = DT_SINGLELINE | DT_NOPREFIX | DT_TOP;
  format |= alignment_ == Alignment::Center  ? DT_CENTER
            : alignment_ == Alignment::Right ? DT_RIGHT
                                             : DT_LEFT;
  RECT r = item.rcItem;
  DrawTextW(item.hDC, text.data(), static_cast<int>(text.size()), &r, format);
  SelectObject(item.hDC, old);
}

// ---------------------------------------------------------------------------------------------
// Frame

namespace {

const wchar_t* FrameClass() {
  // The class is registered once, on first use.
  static const wchar_t* const name = ControlWindowClass(L"QuorvelFrame");
  return name;
}

}  // namespace

Frame::Frame(const std::string& caption, Container* parent)
    : Container(parent, FrameClass(), 0, WS_EX_CONTROLPARENT, caption) {}

// The children are deleted here, while the Frame is still whole; the Container destructor then
// finds the list empty.
Frame::~Frame() { DestroyOwned(); }

std::string Frame::Caption() const { return WindowText(Hwnd()); }

void Frame::SetCaption(const std::string& caption) {
  SetText(Hwnd(), caption);
  InvalidateRect(Hwnd(), nullptr, TRUE);
}

void Frame::Paint(HDC dc) {
  PaintBackground(dc);
  HGDIOBJ old = SelectObject(dc, FontHandle());
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  RECT box{};
  GetClientRect(Hwnd(), &box);
  // The etched box starts half a text line down, so the caption's middle lies on its top edge.
  box.top = metrics.tmHeight / 2;
  DrawEdge(dc, &box, EDGE_ETCHED, BF_RECT);
  const std::wstring caption = Wide(Caption());
  if (!caption.empty()) {
    // The caption sits over the border, 6 pixels in, after a blank.
    const std::wstring shown = L" " + caption;
    SIZE size{};
    GetTextExtentPoint32W(dc, shown.data(), static_cast<int>(shown.size()), &size);
    // The caption area starts 6 pixels in and is 2 pixels wider than the text; filling it hides
    // the border behind the caption.
    RECT behind{6, 0, 6 + size.cx + 2, metrics.tmHeight};
    FillRect(dc, &behind, BackBrush());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    DrawTextW(dc, shown.data(), static_cast<int>(shown.size()), &behind,
              DT_SINGLELINE | DT_NOPREFIX | DT_LEFT | DT_TOP);
  }
  SelectObject(dc, old);
}

bool Frame::OnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  // The Frame paints itself. Every other message, the children's notifications included, goes to
  // Container.
  if (message == WM_PAINT) {
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(Hwnd(), &ps);
    Paint(dc);
    EndPaint(Hwnd(), &ps);
    result = 0;
    return true;
  }
  return Container::OnMessage(message, wparam, lparam, result);
}

// ---------------------------------------------------------------------------------------------
// CommandButton

CommandButton::CommandButton(const std::string& caption, Container* parent)
    : Control(parent, WC_BUTTONW, BS_PUSHBUTTON | WS_TABSTOP, 0, caption) {}

CommandButton::~CommandButton() {
  // Enter must not press a button that is gone.
  if (IsDefault()) Form()->SetDefaultButton(nullptr);
}

std::string CommandButton::Caption() const { return WindowText(Hwnd()); }
void CommandButton::SetCaption(const std::string& caption) { SetText(Hwnd(), caption); }

void CommandButton::SetPicture(const Picture& picture) {
  picture_ = picture;
  // Only the type bits are replaced; the other style bits stay.
  LONG_PTR style = GetWindowLongPtrW(Hwnd(), GWL_STYLE) & ~static_cast<LONG_PTR>(BS_TYPEMASK);
  if (picture.IsNull()) {
    // Without a picture the button is a plain push button again, or a default one if it is the
    // form's default.
    style |= IsDefault() ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
  } else {
    style |= BS_OWNERDRAW;
    // An owner-drawn button shows only its picture, so the caption is cleared.
    SetText(Hwnd(), "");
  }
  SetWindowLongPtrW(Hwnd(), GWL_STYLE, style);
  InvalidateRect(Hwnd(), nullptr, TRUE);
}

void CommandButton::SetDefault(bool is_default) {
  FormWindow* form = Form();
  // Without a form there is no default button to set.
  if (form == nullptr) return;
  if (is_default) {
    form->SetDefaultButton(this);
  } else if (form->DefaultButton() == this) {
    form->SetDefaultButton(nullptr);
  }
  // A picture button keeps BS_OWNERDRAW, which BM_SETSTYLE would replace.
  if (picture_.IsNull())
    SendMessageW(Hwnd(), BM_SETSTYLE, is_default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

bool CommandButton::IsDefault() const {
  const FormWindow* form = Form();
  return form != nullptr && form->DefaultButton() == this;
}

void CommandButton::Press() {
  // Clicks reach this point through OnCommand, and other callers can press the button the same
  // way.
  if (on_click_) on_click_();
}

void CommandButton::OnCommand(WORD code) {
  if (code == BN_CLICKED) Press();
}

void CommandButton::OnDrawItem(const DRAWITEMSTRUCT& item) {
  RECT r = item.rcItem;
  FillRect(item.hDC, &r, BackBrush());
  const bool pressed = (item.itemState & ODS_SELECTED) != 0;
  if (!picture_.IsNull()) {
    // Centred at its own size in pixels of 96 dots per inch, scaled as the screen is; a pressed
    // button moves its face a pixel down and right.
    const int width = MulDiv(picture_.Width(), Dpi(), kStandardDpi);
    const int height = MulDiv(picture_.Height(), Dpi(), kStandardDpi);
    const int shift = pressed ? 1 : 0;
    // For example, a 100-pixel-wide button with a 32-pixel picture at the standard dpi gives x =
    // (100 - 32) / 2 = 34, or 35 when pressed.
    const int x = (r.right - r.left - width) / 2 + shift;
    const int y = (r.bottom - r.top - height) / 2 + shift;
    HDC source = CreateCompatibleDC(item.hDC);
    HGDIOBJ old = SelectObject(source, picture_.Handle());
    // HALFTONE smooths the scaled picture, and it needs the brush origin reset after it is set.
    SetStretchBltMode(item.hDC, HALFTONE);
    SetBrushOrgEx(item.hDC, 0, 0, nullptr);
    StretchBlt(item.hDC, x, y, width, height, source, 0, 0, picture_.Width(), picture_.Height(),
               SRCCOPY);
    SelectObject(source, old);
    DeleteDC(source);
  }
  DrawEdge(item.hDC, &r, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
  if ((item.itemState & ODS_FOCUS) != 0) {
    RECT focus = r;
    // The focus rectangle lies 3 pixels inside the edge.
    InflateRect(&focus, -3, -3);
    DrawFocusRect(item.hDC, &focus);
  }
}

// ---------------------------------------------------------------------------------------------
// Image

Image::Image(Container* parent) : Control(parent, WC_STATICW, SS_OWNERDRAW, 0, "") {}

void Image::SetPicture(const Picture& picture) {
  picture_ = picture;
  InvalidateRect(Hwnd(), nullptr, TRUE);
}

void Image::OnDrawItem(const DRAWITEMSTRUCT& item) {
  // Without a picture, only the back colour is drawn.
  if (picture_.IsNull()) {
    FillRect(item.hDC, &item.rcItem, BackBrush());
    return;
  }
  HDC source = CreateCompatibleDC(item.hDC);
  HGDIOBJ old = SelectObject(source, picture_.Handle());
  SetStretchBltMode(item.hDC, HALFTONE);
  SetBrushOrgEx(item.hDC, 0, 0, nullptr);
  // The picture is stretched to fill the whole control, and its aspect ratio is not kept.
  StretchBlt(item.hDC, item.rcItem.left, item.rcItem.top, item.rcItem.right - item.rcItem.left,
             item.rcItem.bottom - item.rcItem.top, source, 0, 0, picture_.Width(),
             picture_.Height(), SRCCOPY);
  SelectObject(source, old);
  DeleteDC(source);
}

}  // namespace quorvel::ui

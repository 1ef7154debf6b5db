#include "ui/win32/form_window.h"

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cmath>

#include "ui/win32/text.h"

namespace quorvel::ui {
namespace {

constexpr DWORD kFormStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr DWORD kFormExStyle = WS_EX_CONTROLPARENT;
// Posted once after the first show: the start-up's activation where no activation comes.
constexpr UINT kFirstShown = WM_APP + 1;
// The timer of CloseAfter.
constexpr UINT_PTR kCloseTimer = 1;

// The form being made or shown; the message loop's keyboard handling goes to it.
FormWindow* g_form = nullptr;

const wchar_t* FormClass() {
  static const wchar_t* const name = ControlWindowClass(L"QuorvelForm");
  return name;
}

int CALLBACK FaceFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;
}

bool FaceInstalled(const std::wstring& face) {
  LOGFONTW wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  face.copy(wanted.lfFaceName, LF_FACESIZE - 1);
  bool found = false;
  HDC dc = GetDC(nullptr);
  EnumFontFamiliesExW(dc, &wanted, FaceFound, reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, dc);
  return found;
}

// The face to ask for: the design's family where it is installed, else its stand-in where that
// one is, else the design's family all the same (the system picks its nearest).
std::wstring FaceFor(const std::string& family) {
  std::wstring face = Wide(family);
  if (FaceInstalled(face)) return face;
  std::wstring substitute = Wide(FontSubstitute(family));
  if (!substitute.empty() && FaceInstalled(substitute)) return substitute;
  return face;
}

}  // namespace

FormWindow::FormWindow(const std::string& title, int width, int height)
    : width_twips_(width), height_twips_(height) {
  g_form = this;
  HWND hwnd = CreateWindowExW(kFormExStyle, FormClass(), Wide(title).c_str(), kFormStyle,
                              CW_USEDEFAULT, CW_USEDEFAULT, 100, 100, nullptr, nullptr,
                              GetModuleHandleW(nullptr), static_cast<Control*>(this));
  Attach(hwnd);
  dpi_ = static_cast<int>(GetDpiForWindow(hwnd));
  if (dpi_ <= 0) dpi_ = kStandardDpi;
  SizeWindow(true);
}

FormWindow::~FormWindow() {
  DestroyOwned();
  for (auto& [key, font] : fonts_) DeleteObject(font);
  if (icon_large_ != nullptr) DestroyIcon(icon_large_);
  if (icon_small_ != nullptr) DestroyIcon(icon_small_);
  if (g_form == this) g_form = nullptr;
}

void FormWindow::SizeWindow(bool centre) {
  const int client_width = TwipsToPixels(width_twips_, dpi_);
  const int client_height = TwipsToPixels(height_twips_, dpi_);
  RECT r{0, 0, client_width, client_height};
  AdjustWindowRectExForDpi(&r, kFormStyle, FALSE, kFormExStyle, static_cast<UINT>(dpi_));
  int width = r.right - r.left, height = r.bottom - r.top;
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
  int x = 0, y = 0;
  if (centre) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(Hwnd(), MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& area = monitor.rcWork;
    x = area.left + (area.right - area.left - width) / 2;
    y = area.top + (area.bottom - area.top - height) / 2;
  } else {
    flags |= SWP_NOMOVE;
  }
  SetWindowPos(Hwnd(), nullptr, x, y, width, height, flags);
  // The frame may come out otherwise than computed (a caption of another height while the
  // window's own scale is still the old one): the client area is what must be exact.
  RECT client{};
  GetClientRect(Hwnd(), &client);
  if (client.right != client_width || client.bottom != client_height) {
    width += client_width - client.right;
    height += client_height - client.bottom;
    SetWindowPos(Hwnd(), nullptr, 0, 0, width, height, flags | SWP_NOMOVE);
  }
}

void FormWindow::SetIcon(std::string_view name) {
  const std::wstring resource = ResourceName(name);
  HINSTANCE instance = GetModuleHandleW(nullptr);
  const auto load = [&](int metric) {
    const int size = GetSystemMetricsForDpi(metric, static_cast<UINT>(dpi_));
    return static_cast<HICON>(LoadImageW(instance, resource.c_str(), IMAGE_ICON, size, size, 0));
  };
  if (icon_large_ != nullptr) DestroyIcon(icon_large_);
  if (icon_small_ != nullptr) DestroyIcon(icon_small_);
  icon_large_ = load(SM_CXICON);
  icon_small_ = load(SM_CXSMICON);
  SendMessageW(Hwnd(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_large_));
  SendMessageW(Hwnd(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_small_));
}

void FormWindow::Show() {
  ShowWindow(Hwnd(), SW_SHOW);
  UpdateWindow(Hwnd());
  if (!shown_) {
    shown_ = true;
    PostMessageW(Hwnd(), kFirstShown, 0, 0);
  }
}

void FormWindow::CloseAfter(int milliseconds) {
  SetTimer(Hwnd(), kCloseTimer, static_cast<UINT>(std::max(0, milliseconds)), nullptr);
}

HFONT FormWindow::FontFor(const Font& font) {
  const auto key = std::make_tuple(font.family, font.points, font.bold, font.italic, dpi_);
  if (auto found = fonts_.find(key); found != fonts_.end()) return found->second;
  LOGFONTW logfont{};
  // A negative height asks for the character height: points at the screen's dots per inch.
  logfont.lfHeight = -static_cast<LONG>(std::lround(font.points * dpi_ / 72.0));
  logfont.lfWeight = font.bold ? FW_BOLD : FW_NORMAL;
  logfont.lfItalic = font.italic ? TRUE : FALSE;
  logfont.lfCharSet = DEFAULT_CHARSET;
  logfont.lfQuality = DEFAULT_QUALITY;
  FaceFor(font.family).copy(logfont.lfFaceName, LF_FACESIZE - 1);
  HFONT handle = CreateFontIndirectW(&logfont);
  fonts_.emplace(key, handle);
  return handle;
}

void FormWindow::Relayout() {
  // The form's own size follows its twips (SizeWindow); only its controls are placed again.
  RelayoutChildren();
}

void FormWindow::Activate() {
  if (on_activate_) on_activate_();
}

bool FormWindow::PreTranslate(MSG& message) {
  HWND hwnd = Hwnd();
  if (hwnd == nullptr || (message.hwnd != hwnd && !IsChild(hwnd, message.hwnd))) return false;
  if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN) {
    // A held key repeats its key-down: only the first press counts.
    if ((message.lParam & (1L << 30)) != 0) return true;
    HWND focus = GetFocus();
    for (HWND w = focus; w != nullptr && w != hwnd; w = GetParent(w)) {
      // Enter in an open list picks the entry there.
      if (dynamic_cast<ComboBox*>(Control::FromHwnd(w)) != nullptr &&
          SendMessageW(w, CB_GETDROPPEDSTATE, 0, 0) != 0)
        return false;
    }
    if (auto* focused = dynamic_cast<CommandButton*>(Control::FromHwnd(focus))) {
      if (IsWindowEnabled(focus)) focused->Press();
      return true;
    }
    if (default_button_ != nullptr && default_button_->Hwnd() != nullptr &&
        IsWindowEnabled(default_button_->Hwnd()) && IsWindowVisible(default_button_->Hwnd()))
      default_button_->Press();
    return true;
  }
  return IsDialogMessageW(hwnd, &message) != FALSE;
}

bool FormWindow::OnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  switch (message) {
    case WM_ACTIVATE:
      if (LOWORD(wparam) != WA_INACTIVE) Activate();
      return false;
    case kFirstShown:
      Activate();
      result = 0;
      return true;
    case WM_TIMER:
      if (wparam != kCloseTimer) return false;
      KillTimer(Hwnd(), kCloseTimer);
      PostMessageW(Hwnd(), WM_CLOSE, 0, 0);
      result = 0;
      return true;
    case WM_CLOSE:
      if (on_query_unload_) on_query_unload_();
      DestroyWindow(Hwnd());
      result = 0;
      return true;
    case WM_DESTROY:
      PostQuitMessage(0);
      result = 0;
      return true;
    case WM_DPICHANGED: {
      // Moved to a screen of another scale: the suggested place, the form's size at the new
      // dots per inch, and every control and font again.
      dpi_ = HIWORD(wparam);
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(Hwnd(), nullptr, suggested->left, suggested->top, 0, 0,
                   SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);
      SizeWindow(false);
      Relayout();
      InvalidateRect(Hwnd(), nullptr, TRUE);
      result = 0;
      return true;
    }
    case DM_GETDEFID:
      if (default_button_ == nullptr || default_button_->Hwnd() == nullptr) return false;
      result = MAKELRESULT(GetDlgCtrlID(default_button_->Hwnd()), DC_HASDEFID);
      return true;
    default:
      return Container::OnMessage(message, wparam, lparam, result);
  }
}

FormWindow* MainForm() { return g_form; }

int RunMessageLoop() {
  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (g_form != nullptr && g_form->PreTranslate(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}

void DoEvents() {
  MSG message{};
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // The loop that runs the program must still see it.
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    if (g_form != nullptr && g_form->PreTranslate(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace quorvel::ui

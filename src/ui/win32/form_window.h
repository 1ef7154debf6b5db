// The window a form is built on, with Win32: a top-level window with a fixed single border
// (minimise and close, no maximise, no resizing), a title, an icon and the form's two events,
// Activate and QueryUnload. The program is aware of each monitor's scale (per-monitor DPI
// awareness, version 2, from its manifest): the client area is the form's twips at the screen's
// dots per inch, and a move to a screen of another scale places every control again.
#pragma once

#include "ui/win32/handles.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <tuple>

#include "ui/win32/controls.h"

namespace quorvel::ui {

class FormWindow : public Container {
 public:
  // A window titled `title` whose client area is `width` x `height` twips, centred on the screen's
  // work area. It stays hidden until Show().
  FormWindow(const std::string& title, int width, int height);
  ~FormWindow() override;

  // The window's icon: the icon resource of the picture `name` ("icon"), large and small.
  void SetIcon(std::string_view name);
  void Show();
  // Closes the window after `milliseconds`, the way the user's close would.
  void CloseAfter(int milliseconds);

  // Activate: each time the window becomes the active one, and once after it is first shown, in
  // case no activation comes (a desktop without a window manager).
  void OnActivate(std::function<void()> handler) { on_activate_ = std::move(handler); }
  // QueryUnload: the window is about to close; the close is never refused.
  void OnQueryUnload(std::function<void()> handler) { on_query_unload_ = std::move(handler); }

  // The screen's dots per inch where the window stands (96 at 100 %, 144 at 150 %).
  int Dpi() const { return dpi_; }
  // A font handle for `font` at the current dots per inch; the form keeps it.
  win32::FontHandle FontFor(const Font& font);
  // The button that Enter presses, or null.
  void SetDefaultButton(CommandButton* button) { default_button_ = button; }
  CommandButton* DefaultButton() const { return default_button_; }

  // Looks at a message before it is dispatched: Enter presses the focused command button or the
  // default one (a held key's repeats are dropped), Tab and the arrows move between controls.
  // True when the message was used up.
  bool PreTranslate(win32::Message& message);

  bool OnMessage(win32::MessageId message, win32::WParam wparam, win32::LParam lparam,
                 win32::Result& result) override;
  void Relayout() override;

 private:
  // Sizes the window for its client area at the current dots per inch.
  void SizeWindow(bool centre);
  void Activate();

  int width_twips_;
  int height_twips_;
  int dpi_ = kStandardDpi;
  bool shown_ = false;
  CommandButton* default_button_ = nullptr;
  win32::Icon icon_large_ = nullptr;
  win32::Icon icon_small_ = nullptr;
  std::map<std::tuple<std::string, double, bool, bool, int>, win32::FontHandle> fonts_;
  std::function<void()> on_activate_;
  std::function<void()> on_query_unload_;
};

// Runs the program's message loop until the form closes; the exit code of PostQuitMessage.
int RunMessageLoop();
// The program's form (the last one made that still exists), or null.
FormWindow* MainForm();

}  // namespace quorvel::ui

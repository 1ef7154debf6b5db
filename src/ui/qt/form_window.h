// The window a form is built on, in Qt: a fixed-size top-level widget with a title, an icon and
// the form's two events, Activate and QueryUnload.
#pragma once

#include <QWidget>

#include <functional>
#include <string>
#include <string_view>

class QCloseEvent;
class QEvent;
class QShowEvent;

namespace quorvel::ui {

class FormWindow : public QWidget {
 public:
  // A window titled `title` whose client area is `width` x `height` twips, which the user cannot
  // resize or maximise (a fixed single border: minimise and close only). It is centred on the
  // screen when first shown.
  FormWindow(const std::string& title, int width, int height);

  // The window's icon: the program's picture `name`.
  void SetIcon(std::string_view name);
  // Shows the window.
  void Show();
  // Closes the window after `milliseconds`, the way the user's close would.
  void CloseAfter(int milliseconds);

  // Activate: each time the window becomes the active one, and once after it is first shown,
  // since without a window manager (a kiosk session, a bare X server) no activation ever comes.
  void OnActivate(std::function<void()> handler);
  // QueryUnload: the window is about to close; the close is never refused.
  void OnQueryUnload(std::function<void()> handler);

 protected:
  bool event(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void Activate();

  std::function<void()> on_activate_;
  std::function<void()> on_query_unload_;
};

}  // namespace quorvel::ui

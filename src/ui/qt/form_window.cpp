/*
 * Builds the form's fixed-size top-level window. The constructor sets the title and a border
 * without maximise or resize, converts the twip size to pixels, and centres the window on the
 * primary screen. The Activate handler can be reached two ways: through event() on each
 * WindowActivate, and through a zero-delay timer after each show. closeEvent runs the QueryUnload
 * handler and always accepts, so a close from CloseAfter goes through the same path.
 */
#include "ui/qt/form_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QTimer>

#include "ui/qt/controls.h"

namespace quorvel::ui {

FormWindow::FormWindow(const std::string& title, int width, int height) {
  // Runs before any control takes a font; repeated construction re-registers harmlessly.
  RegisterFontSubstitutes();
  setWindowTitle(QString::fromStdString(title));
  // Fixed single border: minimize and close, no maximize, no resizing.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(TwipsToPixels(width), TwipsToPixels(height));
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // Uses the pixel size just fixed: a 600x400-pixel window is placed at the centre of the
    // available area minus (300, 200).
    move(area.center() - QPoint(this->width() / 2, this->height() / 2));
  }
}

void FormWindow::SetIcon(std::string_view name) { setWindowIcon(QIcon(LoadPicture(name))); }

void FormWindow::Show() { show(); }

void FormWindow::CloseAfter(int milliseconds) {
  QTimer::singleShot(milliseconds, this, &QWidget::close);
}

void FormWindow::OnActivate(std::function<void()> handler) { on_activate_ = std::move(handler); }

void FormWindow::OnQueryUnload(std::function<void()> handler) {
  on_query_unload_ = std::move(handler);
}

void FormWindow::Activate() {
  if (on_activate_) on_activate_();
}

bool FormWindow::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate) Activate();
  return QWidget::event(e);
}

void FormWindow::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Deferred to the event loop so the handler runs after showing finishes; when a window manager
  // also sends WindowActivate, the handler runs twice.
  QTimer::singleShot(0, this, &FormWindow::Activate);
}

void FormWindow::closeEvent(QCloseEvent* e) {
  if (on_query_unload_) on_query_unload_();
  // Accepted unconditionally: QueryUnload can observe the close but never cancel it.
  e->accept();
}

}  // namespace quorvel::ui

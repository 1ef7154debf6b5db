#include "ui/message_box.h"

#include <QApplication>
#include <QMessageBox>

#include <utility>

namespace quorvel::ui {
namespace {

MsgBoxInterceptor& Interceptor() {
  static MsgBoxInterceptor interceptor;
  return interceptor;
}

}  // namespace

void MsgBox(const QString& text, const QString& title) {
  if (const MsgBoxInterceptor& hook = Interceptor()) {
    hook(text, title);
    return;
  }
  // Parented to the active window so the box is modal over it and centred on it.
  QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, QApplication::activeWindow());
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

MsgBoxInterceptor SetMsgBoxInterceptor(MsgBoxInterceptor interceptor) {
  return std::exchange(Interceptor(), std::move(interceptor));
}

ScopedMsgBoxInterceptor::ScopedMsgBoxInterceptor(MsgBoxInterceptor interceptor)
    : previous_(SetMsgBoxInterceptor(std::move(interceptor))) {}

ScopedMsgBoxInterceptor::~ScopedMsgBoxInterceptor() { SetMsgBoxInterceptor(std::move(previous_)); }

}  // namespace quorvel::ui

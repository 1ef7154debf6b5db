/*
 * Every MsgBox call goes through one shared interceptor slot: a set hook gets the text and title,
 * otherwise the toolkit's box shows. Each swap returns the old hook, so nested scoped installs
 * restore in reverse order.
 */
#include "ui/message_box.h"

#include <utility>

namespace quorvel::ui {
namespace {

MsgBoxInterceptor& Interceptor() {
  static MsgBoxInterceptor interceptor;
  return interceptor;
}

}  // namespace

void MsgBox(const std::string& text, const std::string& title) {
  if (const MsgBoxInterceptor& hook = Interceptor()) {
    hook(text, title);
    return;
  }
  ShowMessageBox(text, title);
}

MsgBoxInterceptor SetMsgBoxInterceptor(MsgBoxInterceptor interceptor) {
  // std::exchange stores the new hook and hands back the old one in a single step.
  return std::exchange(Interceptor(), std::move(interceptor));
}

ScopedMsgBoxInterceptor::ScopedMsgBoxInterceptor(MsgBoxInterceptor interceptor)
    : previous_(SetMsgBoxInterceptor(std::move(interceptor))) {}

ScopedMsgBoxInterceptor::~ScopedMsgBoxInterceptor() { SetMsgBoxInterceptor(std::move(previous_)); }

}  // namespace quorvel::ui

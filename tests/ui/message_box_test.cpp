// The message box: a real modal box with OK only, and a hook that records calls instead.
#include "ui/message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace quorvel::ui {
namespace {

using Call = std::pair<std::string, std::string>;

TEST(MsgBox, InterceptorRecordsCallsAndScopesNest) {
  std::vector<Call> outer;
  std::vector<Call> inner;
  {
    ScopedMsgBoxInterceptor outer_hook([&](const std::string& text, const std::string& title) {
      outer.emplace_back(text, title);
    });
    MsgBox("The device is busy.", "Quorvel");
    {
      ScopedMsgBoxInterceptor inner_hook([&](const std::string& text, const std::string& title) {
        inner.emplace_back(text, title);
      });
      MsgBox("second", "t2");
    }
    MsgBox("third", "");
  }
  EXPECT_EQ(outer, (std::vector<Call>{{"The device is busy.", "Quorvel"}, {"third", ""}}));
  EXPECT_EQ(inner, (std::vector<Call>{{"second", "t2"}}));
  // The scopes restored "no interceptor".
  EXPECT_FALSE(SetMsgBoxInterceptor({}));
}

TEST(MsgBox, WithoutInterceptorShowsAModalBoxWithOkOnly) {
  QString seen_text, seen_title;
  int buttons = -1;
  bool had_icon = true;
  bool modal = false;
  // Inspect and close the box from inside its own event loop.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    seen_text = box->text();
    seen_title = box->windowTitle();
    buttons = static_cast<int>(box->buttons().size());
    had_icon = box->icon() != QMessageBox::NoIcon;
    modal = box->isModal();
    box->button(QMessageBox::Ok)->click();
  });
  MsgBox("Unable to open <device>", "Quorvel");
  EXPECT_EQ(seen_text, "Unable to open <device>");
  EXPECT_EQ(seen_title, "Quorvel");
  EXPECT_EQ(buttons, 1);
  EXPECT_FALSE(had_icon);
  EXPECT_TRUE(modal);
}

}  // namespace
}  // namespace quorvel::ui

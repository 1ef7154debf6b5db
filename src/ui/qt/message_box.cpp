// The real message box in Qt.
#include <QApplication>
#include <QMessageBox>

#include "ui/message_box.h"

namespace quorvel::ui {

void ShowMessageBox(const std::string& text, const std::string& title) {
  // Parented to the active window so the box is modal over it and centred on it.
  QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(title), QString::fromStdString(text),
                  QMessageBox::Ok, QApplication::activeWindow());
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

}  // namespace quorvel::ui

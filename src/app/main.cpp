// Quorvel: creates and shows the window; the program ends when it is closed.
#include <QApplication>

#include "app/main_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(quorvel::kProgramTitle);
  quorvel::Form9 form;
  form.show();
  return QApplication::exec();
}

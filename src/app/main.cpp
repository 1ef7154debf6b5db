// Quorvel: creates and shows the window; the program ends when it is closed.
//
// Options: --help, --version, and --quit-after MS, which closes the window after MS milliseconds
// the same way the user would, so scripts can start the installed program and see it end cleanly.
#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

#include <cstdio>

#include "app/main_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(quorvel::kProgramTitle);
  QApplication::setApplicationVersion(QUORVEL_VERSION);

  QCommandLineParser parser;
  parser.setApplicationDescription("Measures the tension of a timing belt by its sound.");
  parser.addHelpOption();
  parser.addVersionOption();
  const QCommandLineOption quit_after("quit-after",
                                      "Close the window after <ms> milliseconds.", "ms");
  parser.addOption(quit_after);
  parser.process(app);

  int quit_ms = -1;
  if (parser.isSet(quit_after)) {
    bool ok = false;
    quit_ms = parser.value(quit_after).toInt(&ok);
    if (!ok || quit_ms < 0) {
      std::fprintf(stderr, "quorvel: --quit-after needs a whole number of milliseconds, not \"%s\"\n",
                   qPrintable(parser.value(quit_after)));
      return 1;
    }
  }

  quorvel::Form9 form;
  form.show();
  if (quit_ms >= 0) QTimer::singleShot(quit_ms, &form, &QWidget::close);
  return QApplication::exec();
}

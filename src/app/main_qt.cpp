// Quorvel with Qt: creates and shows the window; the program ends when it is closed.
//
// Options: --help, --version, --quit-after MS, which closes the window after MS milliseconds
// the same way the user would, so scripts can start the installed program and see it end cleanly,
// and --dump-layout FILE, which writes every control's rectangle into FILE once the window has
// started up (Form9::WriteLayoutAfterStartUp), to compare with the Win32 window's.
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
  const QCommandLineOption dump_layout(
      "dump-layout", "Write every control's rectangle into <file> after start-up.", "file");
  parser.addOption(dump_layout);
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
  form.WriteLayoutAfterStartUp(parser.value(dump_layout).toStdString());
  form.Show();
  if (quit_ms >= 0) form.CloseAfter(quit_ms);
  return QApplication::exec();
}

// Tiny programs for launcher tests: shell scripts in a temporary folder that note their start in
// a shared log and write the arguments they received, one a line, to NAME.args.
#pragma once

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

namespace quorvel::testing {

class FakePrograms {
 public:
  FakePrograms() = default;

  bool ok() const { return dir_.isValid(); }
  QString Path(const QString& name) const { return dir_.filePath(name); }

  // Writes an executable script `name` (may contain a blank or a subfolder) and returns its path.
  QString Add(const QString& name) {
    const QString path = Path(name);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    // The arguments go to a side file first, so a reader never sees half of them.
    file.write(QStringLiteral("#!/bin/sh\n"
                              "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.part\"\n"
                              "mv \"$0.part\" \"$0.args\"\n"
                              "echo \"$0\" >> '%1'\n")
                   .arg(StartLog())
                   .toUtf8());
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
  }

  // The programs that started so far, by path, in the order they wrote the log.
  QStringList Started() const { return ReadLines(StartLog()); }

  // Waits up to 10 s until `count` programs have started; false if fewer did.
  bool WaitForStarts(int count) const {
    return QTest::qWaitFor([&] { return Started().size() >= count; }, 10000);
  }

  // The arguments program `name` received; empty until it has run.
  QStringList Arguments(const QString& name) const { return ReadLines(Path(name) + ".args"); }

 private:
  QString StartLog() const { return dir_.filePath(QStringLiteral("started.log")); }

  static QStringList ReadLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QString text = QString::fromUtf8(file.readAll());
    if (text.isEmpty()) return {};
    if (text.endsWith('\n')) text.chop(1);
    return text.split('\n');
  }

  QTemporaryDir dir_;
};

}  // namespace quorvel::testing

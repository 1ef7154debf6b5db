/*
 * Thin wrappers over Qt: QProcess::splitCommand splits the command line, and its first word is
 * started detached with the rest as arguments. An address must pass strict QUrl parsing before
 * QDesktopServices gets it.
 */
#include "platform/launcher.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStringList>
#include <QUrl>

namespace quorvel::ui {

bool StartCommandLine(const QString& command_line) {
  QStringList words = QProcess::splitCommand(command_line);
  if (words.isEmpty()) return false;
  const QString program = words.takeFirst();
  return QProcess::startDetached(program, words);
}

bool OpenAddress(const QString& address) {
  const QUrl url(address, QUrl::StrictMode);
  if (address.isEmpty() || !url.isValid()) return false;
  return QDesktopServices::openUrl(url);
}

}  // namespace quorvel::ui

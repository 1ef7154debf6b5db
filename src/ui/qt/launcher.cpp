// The launcher in Qt: QProcess starts the program, QDesktopServices opens the address.
#include "ui/launcher.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStringList>
#include <QUrl>

#include "ui/command_line.h"

namespace quorvel::ui {

// The first word is the program and the rest are its arguments; a blank line starts nothing and
// returns false.
bool StartCommandLine(const std::string& command_line) {
  const std::vector<std::string> words = SplitCommandLine(command_line);
  if (words.empty()) return false;
  QStringList arguments;
  for (std::size_t i = 1; i < words.size(); ++i) arguments << QString::fromStdString(words[i]);
  // The child runs detached, independent of this process; the result only reports whether it
  // started.
  return QProcess::startDetached(QString::fromStdString(words[0]), arguments);
}

bool OpenAddress(const std::string& address) {
  const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
  // StrictMode rejects malformed text, and an empty address is refused explicitly.
  if (address.empty() || !url.isValid()) return false;
  return QDesktopServices::openUrl(url);
}

}  // namespace quorvel::ui

// Receives the addresses the desktop would open for a test scheme, so a test can read what a click
// opened without a browser: QDesktopServices::setUrlHandler(scheme, &sink, "Open").
#pragma once

#include <QObject>
#include <QUrl>

#include <vector>

namespace quorvel::testing {

class AddressSink : public QObject {
  Q_OBJECT
 public:
  std::vector<QUrl> opened;
 public Q_SLOTS:
  void Open(const QUrl& url) { opened.push_back(url); }
};

}  // namespace quorvel::testing

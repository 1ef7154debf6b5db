// The launcher: programs start detached from a command line that no shell reads, and web addresses
// go to the desktop's handler for their scheme.
#include "ui/launcher.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QObject>
#include <QUrl>

#include <gtest/gtest.h>

#include <vector>

#include "ui/address_sink.h"
#include "ui/fake_programs.h"

namespace quorvel::testing {

namespace {

using ui::OpenAddress;
using ui::StartCommandLine;

// Fixture giving each test its own FakePrograms set, with a fake named "record" added before the
// body so its start and arguments can be read back.
class Launcher : public ::testing::Test {
 protected:
  void SetUp() override {
    // Asserting in SetUp stops the test before its body when the fakes could not be prepared.
    ASSERT_TRUE(fakes_.ok());
    record_ = fakes_.Add("record");
  }
  FakePrograms fakes_;
  QString record_;
};

TEST_F(Launcher, ArgumentsArriveAsWrittenAndNothingIsRunByAShell) {
  // %1 is the recording program, %2 a file that any shell reading the line would create.
  struct Case { const char* line; std::vector<const char*> args; } cases[] = {
      {R"(%1 "two words" plain)", {"two words", "plain"}},
      {R"(%1 say"""hi""" """)", {R"(say"hi")", R"(")"}},
      {R"(%1 'single quoted')", {"'single", "quoted'"}},
      {R"(%1 ; touch %2)", {";", "touch", "%2"}},
      {R"(%1 $(touch %2) `touch %2`)", {"$(touch", "%2)", "`touch", "%2`"}},
      {R"(%1 && touch %2 | tee %2 > %2)", {"&&", "touch", "%2", "|", "tee", "%2", ">", "%2"}},
      {R"(%1 $HOME * ~)", {"$HOME", "*", "~"}},
  };
  // A shell would create this file through touch, tee or >, so finding it missing after every case
  // shows that no shell read any line.
  const QString trap = fakes_.Path("created-by-a-shell");
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // For example "%1 ; touch %2" becomes the record path, ";", "touch" and the trap path, which
    // must all reach record as plain arguments.
    const QString line = QString::fromUtf8(c.line).replace("%1", record_).replace("%2", trap);
    ASSERT_TRUE(StartCommandLine(line.toStdString()));
    // Starts add up across the loop, so the wait asks for the running total rather than for one.
    ASSERT_TRUE(fakes_.WaitForStarts(++run));
    QStringList expected;
    for (const char* a : c.args) expected << QString::fromUtf8(a).replace("%2", trap);
    // Joining with " | " shows word boundaries in a failure: a split "two words" would read "two |
    // words".
    EXPECT_EQ(fakes_.Arguments("record").join(" | ").toStdString(),
              expected.join(" | ").toStdString());
    EXPECT_FALSE(QFileInfo::exists(trap));
  }
}

TEST_F(Launcher, AProgramWithABlankInItsPathStartsWhenQuoted) {
  // The blank in the directory makes the unquoted path two words; the quotes keep it one program
  // path.
  const QString spaced = fakes_.Add("with blank/fake prog");
  ASSERT_TRUE(StartCommandLine(QStringLiteral("\"%1\" -R").arg(spaced).toStdString()));
  ASSERT_TRUE(fakes_.WaitForStarts(1));
  EXPECT_EQ(fakes_.Started(), QStringList{spaced});
  EXPECT_EQ(fakes_.Arguments("with blank/fake prog"), QStringList{"-R"});
}

TEST_F(Launcher, AProgramNameIsLookedUpInPath) {
  // PATH is restored straight after the call and before any assertion, so a failed check cannot
  // leave the changed PATH to later tests.
  const QByteArray saved = qgetenv("PATH");
  qputenv("PATH", QFileInfo(record_).path().toUtf8() + ":" + saved);
  const bool started = StartCommandLine("record --tab=4");
  qputenv("PATH", saved);
  ASSERT_TRUE(started);
  ASSERT_TRUE(fakes_.WaitForStarts(1));
  EXPECT_EQ(fakes_.Arguments("record"), QStringList{"--tab=4"});
}

TEST_F(Launcher, NothingToStartIsReportedAndNothingRuns) {
  // Empty, blanks only, a full path to no file, and a bare name no PATH directory holds.
  for (const QString& line : {QString(), QStringLiteral("   "), fakes_.Path("missing") + " -r",
                              QStringLiteral("quorvel-no-such-program-anywhere -R")}) {
    EXPECT_FALSE(StartCommandLine(line.toStdString())) << line.toStdString();
  }
  EXPECT_TRUE(fakes_.Started().isEmpty());
}

TEST(OpenAddress, GoesToTheHandlerOfItsSchemeOnce) {
  AddressSink sink;
  // Routes the test scheme to sink's Open slot instead of a desktop program; it is unset before
  // the checks so a failure leaves no handler behind.
  QDesktopServices::setUrlHandler("quorvel-test", &sink, "Open");
  EXPECT_TRUE(OpenAddress("quorvel-test://project/donate?from=window"));
  QDesktopServices::unsetUrlHandler("quorvel-test");
  ASSERT_EQ(sink.opened.size(), 1u);
  EXPECT_EQ(sink.opened[0].toString().toStdString(), "quorvel-test://project/donate?from=window");
}

TEST(OpenAddress, AnEmptyOrBrokenAddressOpensNothing) {
  AddressSink sink;
  QDesktopServices::setUrlHandler("quorvel-test", &sink, "Open");
  // An empty address, a host holding a blank, and an unclosed bracketed host.
  for (const char* address : {"", "quorvel-test://bad host/", "quorvel-test://[::1/"})
    EXPECT_FALSE(OpenAddress(address)) << address;
  QDesktopServices::unsetUrlHandler("quorvel-test");
  EXPECT_TRUE(sink.opened.empty());
}

}  // namespace
}  // namespace quorvel::testing

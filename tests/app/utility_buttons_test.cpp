// "Setup" and the donation button through the window: what starts, what opens, and that neither
// touches a measurement or shows anything.
#include <QDesktopServices>
#include <QUrl>

#include <algorithm>

#include "app/form_fixture.h"
#include "ui/address_sink.h"
#include "ui/fake_programs.h"

namespace quorvel::testing {

namespace {

// The fixture sends every address with the scheme "quorvel-test" to sink_, which records it, and
// uses fakes_ to create programs whose starts and arguments the tests read back.
class UtilityButtons : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    // An assertion in SetUp ends the test here if the fake programs could not be prepared, so no
    // case runs against a broken setup.
    ASSERT_TRUE(fakes_.ok());
    // QDesktopServices calls the "Open" slot of sink_ for this scheme, so a click on the donation
    // button lands in sink_.opened instead of in a browser.
    QDesktopServices::setUrlHandler("quorvel-test", &sink_, "Open");
  }
  void TearDown() override {
    // The handler registration is process-wide, so it is removed before the next test builds a new
    // sink.
    QDesktopServices::unsetUrlHandler("quorvel-test");
    FormTest::TearDown();
  }
  // No top-level window but the form itself is showing (a message box would be one).
  bool OnlyTheFormShows() const {
    // Any visible top-level widget other than form_ fails the check, such as a message box.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w != form_.get()) return false;
    return true;
  }
  FakePrograms fakes_;
  AddressSink sink_;
};

// Every combination of which of the two setup programs exists, in one test, so the fake programs'
// start log carries over from case to case.
TEST_F(UtilityButtons, SetupStartsWhicheverProgramsExistInOrder) {
  struct Case { bool first_exists; bool second_exists; } cases[] = {
      {false, true}, {true, false}, {true, true}, {false, false},
  };
  int case_no = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(case_no);
    const QString first = QStringLiteral("first%1").arg(case_no);
    const QString second = QStringLiteral("second%1").arg(case_no);
    ++case_no;
    // Started() accumulates over all cases, so the expectation begins with what earlier cases
    // started; case_no in the names keeps each case's programs distinct.
    QStringList expected = fakes_.Started();
    if (c.first_exists) expected << fakes_.Add(first);
    if (c.second_exists) expected << fakes_.Add(second);
    // Each command is a path followed by one flag; the checks below expect that flag as the
    // program's only argument.
    parts_->strSetupCommands = {(fakes_.Path(first) + " -r").toStdString(),
                                (fakes_.Path(second) + " -R").toStdString()};

    QTest::mouseClick(parts_->Command1, Qt::LeftButton);
    // Waits for the running total: in the {false, false} case that is the previous total, so no
    // new start is needed.
    ASSERT_TRUE(fakes_.WaitForStarts(static_cast<int>(expected.size())));
    if (c.first_exists && c.second_exists) {
      // Started detached and unordered: both arrived, each once.
      QStringList got = fakes_.Started();
      std::sort(got.begin(), got.end());
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(got, expected);
    } else {
      EXPECT_EQ(fakes_.Started(), expected);
    }
    if (c.first_exists) {
      EXPECT_EQ(fakes_.Arguments(first), QStringList{"-r"});
    }
    if (c.second_exists) {
      EXPECT_EQ(fakes_.Arguments(second), QStringList{"-R"});
    }
    EXPECT_TRUE(boxes_.empty());
    EXPECT_TRUE(OnlyTheFormShows());
  }
}

TEST_F(UtilityButtons, EachSetupClickStartsTheProgramAnew) {
  const QString mixer = fakes_.Add("mixer");
  // The second command is empty; three clicks must give three separate starts of the same program.
  parts_->strSetupCommands = {mixer.toStdString(), std::string()};
  for (int clicks = 1; clicks <= 3; ++clicks) {
    QTest::mouseClick(parts_->Command1, Qt::LeftButton);
    ASSERT_TRUE(fakes_.WaitForStarts(clicks));
  }
  EXPECT_EQ(fakes_.Started(), (QStringList{mixer, mixer, mixer}));
}

TEST_F(UtilityButtons, TheButtonsLeaveARunningMeasurementAlone) {
  // "missing" is never added, so only the mixer can start.
  parts_->strSetupCommands = {(fakes_.Add("mixer") + " -r").toStdString(),
                              (fakes_.Path("missing") + " -R").toStdString()};
  parts_->strDonateAddress = "quorvel-test://project/donate";
  parts_->Combo1->SetListIndex(2);
  ClickStartStop();
  ASSERT_TRUE(parts_->blnRunning);
  ASSERT_TRUE(Module1::blnCapturing);
  // Calls are cleared and the open count is taken after start, so anything the buttons do to the
  // wave input shows up below.
  backend_->ClearCalls();
  const std::size_t opens = backend_->Opens().size();

  for (int clicks = 1; clicks <= 2; ++clicks) {
    QTest::mouseClick(parts_->Command2, Qt::LeftButton);
    EXPECT_EQ(sink_.opened.size(), static_cast<std::size_t>(clicks));
  }
  QTest::mouseClick(parts_->Command1, Qt::LeftButton);
  // Exactly one start is expected: the mixer, since the second program does not exist.
  ASSERT_TRUE(fakes_.WaitForStarts(1));

  EXPECT_EQ(sink_.opened.back(), QUrl("quorvel-test://project/donate"));
  EXPECT_TRUE(parts_->blnRunning);
  EXPECT_TRUE(Module1::blnCapturing);
  EXPECT_EQ(parts_->CmdSwitch->Caption(), "Stop");
  EXPECT_TRUE(backend_->Calls().empty());  // no wave input call of any kind
  EXPECT_EQ(backend_->Opens().size(), opens);
  EXPECT_EQ(parts_->Combo1->ListIndex(), 2);
  EXPECT_EQ(parts_->Text1->Text(), "145");
  EXPECT_TRUE(boxes_.empty());
  EXPECT_TRUE(OnlyTheFormShows());

  // The recording goes on: the block under way completes and is drawn.
  parts_->Label12->SetCaption(std::string());
  // One more recorded block with its timer tick; a non-empty Label12 shows the running measurement
  // still processes and draws blocks.
  RecordBlockAndTick();
  EXPECT_FALSE(parts_->Label12->Caption().empty());
}

TEST_F(UtilityButtons, AnUnopenableDonationPageShowsNothing) {
  // Only addresses that cannot reach a real handler: a test must never start a browser.
  for (const char* address : {"", "quorvel-test://bad host/", "quorvel-test://[::1/"}) {
    parts_->strDonateAddress = address;
    QTest::mouseClick(parts_->Command2, Qt::LeftButton);
    EXPECT_TRUE(boxes_.empty()) << address;
    EXPECT_TRUE(OnlyTheFormShows()) << address;
  }
  EXPECT_TRUE(sink_.opened.empty());
}

}  // namespace
}  // namespace quorvel::testing

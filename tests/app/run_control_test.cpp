// The run control driven through the window: Start/Stop clicks, timer ticks, rate and length
// picks, on the scripted sound input.
#include <QEventLoop>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTimer>

#include "app/form_fixture.h"
#include "ui/held_key.h"

namespace quorvel::testing {
namespace {

using platform::GlobalLiveBlocks;

class RunControl : public FormTest {};

// Runs the window's event loop for `ms` milliseconds of wall time.
void RunEventLoop(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

TEST_F(RunControl, StartUpLeavesTheWindowStoppedWithTheTimerRunning) {
  EXPECT_EQ(parts_->CmdSwitch->Caption(), "Start");
  EXPECT_FALSE(parts_->blnRunning);
  EXPECT_FALSE(Module1::blnCapturing);
  EXPECT_TRUE(parts_->Timer1->Enabled());
  EXPECT_EQ(parts_->Timer1->Interval(), 1);
  EXPECT_EQ(parts_->lngSampleRate, 5512);
  EXPECT_EQ(parts_->dblBins, 8192);
  EXPECT_EQ(Module1::lngBufferBytes, 16384);
  EXPECT_EQ(parts_->Label11->Caption(), "Test microphone");
  EXPECT_EQ(parts_->cboBins->ListCount(), 9);
  EXPECT_EQ(parts_->lngGridColor, 0x464646);
  EXPECT_TRUE(backend_->Opens().empty());
  parts_->FormActivate();  // a second activation adds nothing
  EXPECT_EQ(parts_->cboBins->ListCount(), 9);
}

TEST_F(RunControl, BlocksFlowFromRecordingToCompleteAndBack) {
  ClickStartStop();
  EXPECT_EQ(parts_->CmdSwitch->Caption(), "Stop");
  EXPECT_TRUE(parts_->blnRunning);
  ASSERT_TRUE(Module1::blnCapturing);
  EXPECT_EQ(LastOpenRate(), 5512u);

  // Recording: a partly filled buffer is not a block, the tick does nothing.
  backend_->Feed(8191);
  EXPECT_FALSE(DoneBit());
  parts_->Timer1_Timer();
  EXPECT_EQ(backend_->Opens().size(), 1u);
  EXPECT_TRUE(parts_->Label12->Caption().isEmpty());

  // Block complete: the tick reads it, reopens for the next block and draws.
  backend_->Feed(1);
  EXPECT_TRUE(DoneBit());
  parts_->Timer1_Timer();
  EXPECT_EQ(backend_->Opens().size(), 2u);
  EXPECT_TRUE(Module1::blnCapturing);
  EXPECT_FALSE(DoneBit());
  EXPECT_FALSE(parts_->Label12->Caption().isEmpty());
  EXPECT_EQ(parts_->dblTrace1[0], parts_->dblTrace1[100]);  // silence: every bin the same level
  EXPECT_NEAR(parts_->dblTrace1[0], -140.0, 1e-9);

  ClickStartStop();
  EXPECT_EQ(parts_->CmdSwitch->Caption(), "Start");
  EXPECT_FALSE(parts_->blnRunning);
  EXPECT_FALSE(Module1::blnCapturing);
  EXPECT_EQ(backend_->OpenStreams(), 0u);
  EXPECT_EQ(GlobalLiveBlocks(), 0u);
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(RunControl, TheRunningTimerProcessesBlocksByItself) {
  ClickStartStop();
  backend_->Feed(8192);
  QTRY_COMPARE_WITH_TIMEOUT(backend_->Opens().size(), size_t{2}, 2000);
  EXPECT_FALSE(parts_->Label12->Caption().isEmpty());
}

// A tick has nothing to do while no capture is on, so nothing may wake the program for it.
TEST_F(RunControl, NoTickWakesTheWindowWhileStopped) {
  QSignalSpy ticks(parts_->Timer1, &ui::Timer::Tick);
  RunEventLoop(300);
  EXPECT_EQ(ticks.count(), 0);
  ClickStartStop();
  ClickStartStop();  // Stop hands the unfinished buffer back; that is no block either
  ticks.clear();
  RunEventLoop(300);
  EXPECT_LE(ticks.count(), 1);
  EXPECT_TRUE(parts_->Timer1->Enabled());
  EXPECT_EQ(parts_->Timer1->Interval(), 1);
}

TEST_F(RunControl, ABlockDoneWhileRecordingBringsOneTickWithoutPolling) {
  ClickStartStop();
  QSignalSpy ticks(parts_->Timer1, &ui::Timer::Tick);
  backend_->Feed(8000);
  RunEventLoop(200);
  EXPECT_EQ(ticks.count(), 0) << "ticks while the block was still being recorded";
  EXPECT_EQ(backend_->Opens().size(), 1u);

  backend_->Feed(192);
  QTRY_COMPARE_WITH_TIMEOUT(backend_->Opens().size(), size_t{2}, 2000);
  RunEventLoop(200);
  EXPECT_EQ(ticks.count(), 1);
  EXPECT_FALSE(parts_->Label12->Caption().isEmpty());
}

// Sound from the backend's own thread, blocks of 21 ms: every tick finds a finished block.
TEST_F(RunControl, EveryTickWhileRecordingFromTheAudioThreadFindsABlock) {
  backend_->SetFill(ScriptedBackend::Fill::kPaced);
  parts_->cboSRate->SetListIndex(0);  // "48000"
  parts_->cboBins->SetListIndex(4);   // "1024"
  int idle_ticks = 0;
  std::size_t opens_at_last_tick = 0;
  // Connected after the window's own handler, so it sees what that tick did.
  QObject::connect(parts_->Timer1, &ui::Timer::Tick, form_.get(), [&] {
    const std::size_t opens = backend_->Opens().size();
    if (Module1::blnCapturing && opens == opens_at_last_tick) ++idle_ticks;
    opens_at_last_tick = opens;
  });
  ClickStartStop();
  opens_at_last_tick = backend_->Opens().size();
  RunEventLoop(400);
  const std::size_t blocks = backend_->Opens().size() - 1;
  ClickStartStop();
  EXPECT_GE(blocks, 3u);
  EXPECT_EQ(idle_ticks, 0);
}

TEST_F(RunControl, StopInTheMiddleOfABlockDrawsNothingOfIt) {
  ClickStartStop();
  backend_->SetSignal([](std::uint64_t, std::uint32_t) -> std::int16_t { return 20000; });
  backend_->Feed(4000);
  ClickStartStop();
  backend_->Feed(8192);
  parts_->Timer1_Timer();
  EXPECT_TRUE(parts_->Label12->Caption().isEmpty());
  EXPECT_EQ(parts_->dblRe[0], 0.0);
  EXPECT_EQ(parts_->lngTraceColor, 0);  // no block was read
}

TEST_F(RunControl, PicksWhileRunningRestartCaptureWithTheNewSetting) {
  ClickStartStop();
  parts_->cboSRate->SetListIndex(0);  // "48000"
  EXPECT_EQ(parts_->lngSampleRate, 48000);
  EXPECT_EQ(LastOpenRate(), 48000u);
  EXPECT_TRUE(Module1::blnCapturing);

  parts_->cboBins->SetListIndex(0);  // "16384"
  EXPECT_EQ(parts_->dblBins, 16384);
  EXPECT_EQ(Module1::lngBufferBytes, 32768);
  EXPECT_EQ(Module1::whdr.dwBufferLength, 32768u);
  parts_->cboBins->SetListIndex(8);  // "64"
  EXPECT_EQ(Module1::lngBufferBytes, 128);
  EXPECT_EQ(Module1::whdr.dwBufferLength, 128u);
  EXPECT_EQ(backend_->Opens().size(), 4u);
  EXPECT_EQ(GlobalLiveBlocks(), 1u);

  RecordBlockAndTick();
  EXPECT_EQ(backend_->Opens().size(), 5u);
}

TEST_F(RunControl, PicksWhileStoppedOnlyChangeTheSetting) {
  parts_->cboSRate->SetListIndex(1);  // "44100"
  parts_->cboBins->SetListIndex(0);   // "16384"
  EXPECT_EQ(parts_->lngSampleRate, 44100);
  EXPECT_EQ(Module1::lngBufferBytes, 32768);
  EXPECT_TRUE(backend_->Opens().empty());
  EXPECT_FALSE(Module1::blnCapturing);
  ClickStartStop();
  EXPECT_EQ(LastOpenRate(), 44100u);
  EXPECT_EQ(Module1::whdr.dwBufferLength, 32768u);
}

TEST_F(RunControl, AUserPickThroughTheKeyboardRestartsToo) {
  ClickStartStop();
  parts_->cboSRate->setFocus();
  QTest::keyClick(parts_->cboSRate, Qt::Key_Up);  // from "5512" to "11025"
  EXPECT_EQ(parts_->lngSampleRate, 11025);
  EXPECT_EQ(LastOpenRate(), 11025u);
}

TEST_F(RunControl, TypedRateReachesTheDeviceAndTheScaleFollowsTheBlock) {
  ClickStartStop();
  QLineEdit* edit = parts_->cboSRate->lineEdit();
  edit->selectAll();
  QTest::keyClicks(edit, "22050");
  EXPECT_EQ(parts_->cboSRate->ListIndex(), -1);
  EXPECT_EQ(parts_->lngSampleRate, 5512);  // typing is no pick

  RecordBlockAndTick();  // the block in the buffer was recorded at 5512; the next opens at 22050
  EXPECT_EQ(LastOpenRate(), 22050u);
  EXPECT_EQ(parts_->lngSampleRate, 5512);
  RecordBlockAndTick();  // this block was recorded at 22050: the scale follows it
  EXPECT_EQ(parts_->lngSampleRate, 22050);
}

TEST_F(RunControl, StartAndStopAlternateWithoutLeakingBuffers) {
  for (int i = 0; i < 50; ++i) {
    ClickStartStop();
    if (i % 3 == 0) RecordBlockAndTick();
    ClickStartStop();
  }
  EXPECT_EQ(GlobalLiveBlocks(), 0u);
  EXPECT_EQ(backend_->OpenStreams(), 0u);
}

TEST_F(RunControl, ClosingTheWindowStopsARecording) {
  ClickStartStop();
  ASSERT_TRUE(Module1::blnCapturing);
  form_->close();
  EXPECT_FALSE(Module1::blnCapturing);
  EXPECT_EQ(backend_->OpenStreams(), 0u);
  EXPECT_EQ(GlobalLiveBlocks(), 0u);
}

TEST_F(RunControl, DestroyingTheWindowWhileRecordingReleasesTheDevice) {
  ClickStartStop();
  ASSERT_TRUE(Module1::blnCapturing);
  form_.reset();
  EXPECT_FALSE(Module1::blnCapturing);
  EXPECT_EQ(backend_->OpenStreams(), 0u);
  EXPECT_EQ(GlobalLiveBlocks(), 0u);
}

TEST_F(RunControl, UpdateTimeSetsTheIntervalAndItsCaption) {
  struct Case { int value; int interval; const char* caption; } cases[] = {
      {1, 51, "T=  50 ms"}, {40, 2001, "T=  2000 ms"}, {0, 1, "T=  0 ms"}};
  for (const auto& c : cases) {
    parts_->scrUpdateTime->SetValue(c.value);
    EXPECT_EQ(parts_->Timer1->Interval(), c.interval);
    EXPECT_EQ(parts_->lblTime->Caption(), c.caption);
  }
}

TEST_F(RunControl, EnterPressesStartStop) {
  QTest::keyClick(form_.get(), Qt::Key_Return);
  EXPECT_EQ(parts_->CmdSwitch->Caption(), "Stop");
}

// Holding Return or Space on the window as start-up leaves it (the focus on Start/Stop) starts one
// recording, and the next hold stops it: auto-repeat opens no capture of its own, also when the
// platform hands its repeats over unmarked.
TEST_F(RunControl, AHeldKeyTogglesTheRunStateOnce) {
  ASSERT_EQ(QApplication::focusWidget(), parts_->CmdSwitch);
  unsigned long t = 10000;
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
    SCOPED_TRACE(key == Qt::Key_Return ? "Return" : "Space");
    const std::size_t opens = backend_->Opens().size();
    t = HoldKey(parts_->CmdSwitch, key, t, kSomeRepeatsUnmarked) + 300;
    EXPECT_EQ(parts_->CmdSwitch->Caption(), "Stop");
    EXPECT_TRUE(Module1::blnCapturing);
    EXPECT_EQ(backend_->Opens().size(), opens + 1);
    t = HoldKey(parts_->CmdSwitch, key, t, kSomeRepeatsUnmarked) + 300;
    EXPECT_EQ(parts_->CmdSwitch->Caption(), "Start");
    EXPECT_FALSE(Module1::blnCapturing);
    EXPECT_EQ(backend_->Opens().size(), opens + 1);
  }
  EXPECT_TRUE(boxes_.empty());
}

}  // namespace
}  // namespace quorvel::testing

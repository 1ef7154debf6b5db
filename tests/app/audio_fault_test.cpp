// Sound input faults injected at every call of the capture cycle, driven through the window: the
// Start click (StartInput), the tick that closes and reopens the device for the next block
// (StopInput, StartInput) and the Stop click (StopInput). For each: the box where the window
// reports one, a window that keeps answering, recovery by Stop and Start once the fault is gone,
// and no buffer or device left behind. Run in the sanitizer build too, where a buffer written
// after it was freed aborts.
#include <QLineEdit>

#include <chrono>
#include <string>

#include "app/form_fixture.h"

namespace quorvel::testing {
namespace {

using namespace platform;

enum class At { kStart, kTick, kStop };

const char* AtName(At at) {
  switch (at) {
    case At::kStart: return "at Start";
    case At::kTick: return "in a tick";
    case At::kStop: return "at Stop";
  }
  return "";
}

enum class Kind {
  kFailCalls,     // `calls` fail with `code`
  kDeviceSilent,  // the device stops delivering in the middle of a block
  kOverflow,      // the input loses samples in the middle of a block
};

struct Case {
  const char* name;
  Kind kind;
  std::vector<const char*> calls;
  MMRESULT code;
  std::vector<At> where;
  // Boxes shown for a fault at Start or in a tick (none at Stop).
  std::vector<MMRESULT> boxes;
  // blnCapturing after a fault at Start or in a tick: false only when the open failed; a start
  // whose later call failed is marked as capturing, though no buffer is ever filled.
  bool capturing;
  bool blocks_arrive;  // whether blocks still arrive while the fault lasts
};

std::vector<Case> Cases() {
  const std::vector<At> starts{At::kStart, At::kTick};
  const std::vector<At> stops{At::kTick, At::kStop};
  return {
      {"open fails", Kind::kFailCalls, {"waveInOpen"}, MMSYSERR_BADDEVICEID, starts,
       {MMSYSERR_BADDEVICEID}, false, false},
      {"open finds the device taken", Kind::kFailCalls, {"waveInOpen"}, MMSYSERR_ALLOCATED, starts,
       {MMSYSERR_ALLOCATED}, false, false},
      {"prepare fails", Kind::kFailCalls, {"waveInPrepareHeader"}, MMSYSERR_NOMEM, starts,
       {MMSYSERR_NOMEM, WAVERR_UNPREPARED}, true, false},
      {"start fails", Kind::kFailCalls, {"waveInStart"}, MMSYSERR_ERROR, starts, {}, true, false},
      {"queue fails", Kind::kFailCalls, {"waveInAddBuffer"}, MMSYSERR_NOMEM, starts,
       {MMSYSERR_NOMEM}, true, false},
      {"reset fails", Kind::kFailCalls, {"waveInReset"}, MMSYSERR_ERROR, stops, {}, true, true},
      {"stop fails", Kind::kFailCalls, {"waveInStop"}, MMSYSERR_ERROR, stops, {}, true, true},
      {"reset and stop fail", Kind::kFailCalls, {"waveInReset", "waveInStop"}, MMSYSERR_ERROR,
       stops, {}, true, true},
      {"unprepare fails", Kind::kFailCalls, {"waveInUnprepareHeader"}, MMSYSERR_ERROR, stops, {},
       true, true},
      {"close fails", Kind::kFailCalls, {"waveInClose"}, MMSYSERR_ERROR, stops, {}, true, true},
      {"reset, stop and close fail", Kind::kFailCalls,
       {"waveInReset", "waveInStop", "waveInClose"}, MMSYSERR_ERROR, stops, {}, true, true},
      {"device stops calling back mid-block", Kind::kDeviceSilent, {}, 0, {At::kTick}, {}, true,
       false},
      {"input overflow mid-block", Kind::kOverflow, {}, 0, {At::kTick}, {}, true, true},
  };
}

class AudioFaults : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    backend_->SetSignal([](std::uint64_t i, std::uint32_t) {
      return static_cast<std::int16_t>((i * 37) % 20000 - 10000);
    });
    parts_->cboBins->SetListIndex(7);  // "128": short blocks
  }

  void Inject(const Case& c, MMRESULT code) {
    for (const char* call : c.calls) backend_->FailCall(call, code);
  }
  std::size_t Block() const { return static_cast<std::size_t>(parts_->dblBins); }
  // Whether the window still handles input: a pointer move over the plot updates the readout.
  bool Answers(int x) {
    parts_->Label6->SetCaption("");
    Timed([&] {
      QTest::mouseMove(parts_->Picture1, QPoint(parts_->Picture1->PixelX(x), 100));
    });
    return !parts_->Label6->Caption().isEmpty();
  }
};

TEST_F(AudioFaults, EveryFaultIsReportedWhereItShouldBeAndStopStartRecovers) {
  int move = 0;
  for (const Case& c : Cases()) {
    for (At at : c.where) {
      SCOPED_TRACE(std::string(c.name) + " " + AtName(at));
      boxes_.clear();
      const std::size_t live_before = GlobalLiveBlocks();
      ASSERT_EQ(parts_->CmdSwitch->Caption(), "Start");

      if (at == At::kStart) Inject(c, c.code);
      Timed([&] { ClickStartStop(); });
      ASSERT_EQ(parts_->CmdSwitch->Caption(), "Stop");
      EXPECT_TRUE(parts_->blnRunning);  // whatever the device did

      if (at == At::kTick) {
        if (c.kind == Kind::kDeviceSilent) {
          backend_->Feed(Block() / 2);  // and then nothing more
        } else if (c.kind == Kind::kOverflow) {
          backend_->Feed(Block() / 2);
          EXPECT_EQ(backend_->Skip(Block()), Block());  // lost, never delivered
          backend_->Feed(Block() - Block() / 2);
        } else {
          backend_->Feed(Block());
          Inject(c, c.code);
        }
        const auto opens = backend_->Opens().size();
        Timed([&] { parts_->Timer1_Timer(); });
        if (c.kind == Kind::kDeviceSilent) {
          EXPECT_EQ(backend_->Opens().size(), opens);  // no block: nothing reopened
        } else {
          EXPECT_FALSE(parts_->Label12->Caption().isEmpty());  // the block read is drawn
        }
      } else if (at == At::kStop) {
        backend_->Feed(Block() / 2);  // Stop in the middle of a block
        Inject(c, c.code);
      }

      // The reports where the window gives them, with the layer's texts and the program's title.
      const std::vector<MMRESULT> expected = at == At::kStop ? std::vector<MMRESULT>{} : c.boxes;
      ASSERT_EQ(boxes_.size(), expected.size());
      for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(boxes_[i].text, ErrorText(expected[i]));
        EXPECT_EQ(boxes_[i].title, "Quorvel");
      }
      if (at != At::kStop) EXPECT_EQ(Module1::blnCapturing, c.capturing);

      // While the fault lasts the window answers, and the sound that goes on arriving lands
      // nowhere it should not (the sanitizer build aborts on a write to a freed buffer).
      EXPECT_TRUE(Answers(100 + (move++ % 2) * 300));
      if (at != At::kStop) {
        parts_->Label12->SetCaption("");
        if (c.kind != Kind::kDeviceSilent) backend_->Feed(Block());
        for (int i = 0; i < 3; ++i) Timed([&] { parts_->Timer1_Timer(); });
        EXPECT_EQ(!parts_->Label12->Caption().isEmpty(), c.blocks_arrive);
      }
      if (at == At::kStop) {
        Timed([&] { ClickStartStop(); });
        EXPECT_EQ(parts_->CmdSwitch->Caption(), "Start");
        EXPECT_FALSE(parts_->blnRunning);
        EXPECT_FALSE(Module1::blnCapturing);
        backend_->Feed(2 * Block());
        EXPECT_TRUE(Answers(100 + (move++ % 2) * 300));
      }

      // The fault goes away; Stop (unless stopped already) and Start record again.
      Inject(c, 0);
      if (parts_->CmdSwitch->Caption() == "Stop") Timed([&] { ClickStartStop(); });
      boxes_.clear();
      Timed([&] { ClickStartStop(); });
      EXPECT_TRUE(boxes_.empty());
      ASSERT_TRUE(Module1::blnCapturing);
      for (int i = 0; i < 3; ++i) {
        parts_->Label12->SetCaption("");
        backend_->Feed(Block());
        Timed([&] { parts_->Timer1_Timer(); });
        EXPECT_FALSE(parts_->Label12->Caption().isEmpty());
      }
      Timed([&] { ClickStartStop(); });

      // Nothing left behind: no buffer, no open device.
      EXPECT_EQ(GlobalLiveBlocks(), live_before);
      EXPECT_EQ(backend_->OpenStreams(), 0u);
    }
  }
  ReportLongestBlock("injected sound input faults");
}

// A backend that opens in the background reports a failed open or start after Start or the tick's
// reopen has returned. The window hears of it through its wake-up, and the tick that follows shows
// the box a failed open shows, after the click's caption and cleared plot; nothing more is
// recorded until Stop and Start, which record again once the fault is gone.
TEST_F(AudioFaults, AFailureFoundInTheBackgroundGetsTheOpensBoxFromTheNextTick) {
  struct Case {
    const char* name;
    MMRESULT code;
    const char* box;
    bool in_tick;  // the failure follows the tick's reopen rather than the Start click
  };
  const Case cases[] = {
      {"no device at Start", MMSYSERR_NODRIVER, "No sound input device is available.", false},
      {"unknown failure at Start", MMSYSERR_ERROR,
       "The sound input failed for an unknown reason.", false},
      {"no device after the tick's reopen", MMSYSERR_NODRIVER,
       "No sound input device is available.", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes_.clear();
    Timed([&] { ClickStartStop(); });
    ASSERT_EQ(parts_->CmdSwitch->Caption(), "Stop");
    if (c.in_tick) {
      backend_->Feed(Block());
      Timed([&] { parts_->Timer1_Timer(); });
    }
    ASSERT_TRUE(boxes_.empty());
    backend_->FailInBackground(c.code);
    // No direct tick: the failure must wake the on-demand timer by itself.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (boxes_.empty() && std::chrono::steady_clock::now() < limit)
      Timed([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); });
    ASSERT_EQ(boxes_.size(), 1u) << "no box for the failure";
    EXPECT_EQ(boxes_[0].text, QString::fromLatin1(c.box));
    EXPECT_EQ(boxes_[0].title, "Quorvel");
    EXPECT_FALSE(Module1::blnCapturing);
    EXPECT_EQ(parts_->CmdSwitch->Caption(), "Stop");

    // Reported once; nothing is drawn while it lasts.
    parts_->Label12->SetCaption("");
    backend_->Feed(Block());
    for (int i = 0; i < 3; ++i) Timed([&] { parts_->Timer1_Timer(); });
    EXPECT_EQ(boxes_.size(), 1u);
    EXPECT_TRUE(parts_->Label12->Caption().isEmpty());

    Timed([&] { ClickStartStop(); });
    Timed([&] { ClickStartStop(); });
    ASSERT_TRUE(Module1::blnCapturing);
    backend_->Feed(Block());
    Timed([&] { parts_->Timer1_Timer(); });
    EXPECT_FALSE(parts_->Label12->Caption().isEmpty()) << "Stop and Start did not record again";
    EXPECT_EQ(boxes_.size(), 1u);
    Timed([&] { ClickStartStop(); });
  }
  ReportLongestBlock("failures found in the background");
}

}  // namespace
}  // namespace quorvel::testing

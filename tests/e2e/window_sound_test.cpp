// The real window on the real capture path: PortAudio, ALSA's pulse plug-in and a PulseAudio
// server (or PipeWire's PulseAudio socket) whose default input is the monitor of the sink our
// sounds are played into. Start, the blocks as the timer processes them, the reading in Label12,
// the trace colour, Stop, and picks of rate and FFT length while measuring. Labelled e2e; run
// under scripts/lib/sound-server.sh.
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/form_fixture.h"
#include "app/main_window.h"
#include "audio/block_path.h"
#include "audio/capture_module.h"
#include "e2e/portaudio_suite.h"
#include "e2e/sound_server.h"
#include "ui/message_box.h"
#include "platform/portaudio_backend.h"
#include "platform/wave_in.h"
#include "sound/test_signals.h"
#include "sound/window_sounds.h"

namespace quorvel {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPlayRate = 48000;

struct Block {
  int reading;          // Label12 as a number
  std::int32_t color;  // lngTraceColor
};

class WindowSound : public testing::PortAudioSuite {
 protected:
  void SetUp() override {
    QUORVEL_REQUIRE_SOUND_SERVER();
    Module1::ResetForTests();
    interceptor_ = std::make_unique<ui::ScopedMsgBoxInterceptor>(
        [this](const QString& text, const QString&) { boxes_.push_back(text.toStdString()); });
    form_ = std::make_unique<Form9>();
    parts_ = std::make_unique<Form9::TestAccess>(*form_);
    testing::ShowAndStart(*parts_);
  }

  void TearDown() override {
    parts_.reset();
    form_.reset();
    interceptor_.reset();
    Module1::ResetForTests();
  }

  // Picks the entry `text` of a combo box as a user would (Click follows).
  static void Pick(ui::ComboBox* box, const char* text) {
    for (int i = 0; i < box->ListCount(); ++i) {
      if (box->List(i) == QLatin1String(text)) {
        box->SetListIndex(i);
        return;
      }
    }
    FAIL() << "no entry " << text;
  }

  void Start() {
    ASSERT_EQ(parts_->CmdSwitch->Caption(), QStringLiteral("Start"));
    QTest::mouseClick(parts_->CmdSwitch, Qt::LeftButton);
    last_buffer_ = Module1::hBufferMem;
  }

  // Runs the window's event loop until `count` more blocks have been processed (each processed
  // block is followed by a new capture buffer) and returns what each showed.
  std::vector<Block> WaitBlocks(int count) {
    std::vector<Block> blocks;
    const double block_s = parts_->dblBins / parts_->lngSampleRate;
    const auto deadline = Clock::now() + std::chrono::milliseconds(
                                             static_cast<int>((count + 2) * block_s * 1000) + 4000);
    while (static_cast<int>(blocks.size()) < count && Clock::now() < deadline) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      if (Module1::hBufferMem != last_buffer_) {
        last_buffer_ = Module1::hBufferMem;
        blocks.push_back({parts_->Label12->Caption().toInt(), parts_->lngTraceColor});
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    return blocks;
  }

  // Frequency of the bin a tone of `hz` falls in, at the window's current rate and length.
  double BinHz(double hz) const {
    const double width = parts_->lngSampleRate / parts_->dblBins;
    return std::round(hz / width) * width;
  }

  std::unique_ptr<ui::ScopedMsgBoxInterceptor> interceptor_;
  std::vector<std::string> boxes_;
  std::unique_ptr<Form9> form_;
  std::unique_ptr<Form9::TestAccess> parts_;  // the window's controls and state, by name
  platform::HGLOBAL last_buffer_ = 0;
};

// The sounds and their readings are in tests/sound/window_sounds.h, where a plain test proves that
// each reads right wherever a block starts in it.
TEST_F(WindowSound, ReadsTheStrongestComponentOfWhatIsPlayed) {
  using testing::TraceColor;
  for (const testing::WindowSound& c : testing::WindowSounds()) {
    SCOPED_TRACE(c.what);
    Pick(parts_->cboSRate, c.rate);
    Pick(parts_->cboBins, c.bins);
    testing::Player player(testing::ToPcm16(c.make(kPlayRate)), kPlayRate);
    ASSERT_TRUE(player.Running());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::uint64_t overflows = Module1::InputOverflows();
    Start();
    const std::vector<Block> blocks = WaitBlocks(3);
    ASSERT_EQ(blocks.size(), 3u);
    // The first block may begin before the sound reached the input.
    for (std::size_t b = 1; b < blocks.size(); ++b) {
      EXPECT_NEAR(blocks[b].reading, BinHz(c.hz), 1.0) << "block " << b;
      if (c.color != TraceColor::kAny) {
        EXPECT_EQ(blocks[b].color, c.color == TraceColor::kRed ? kTraceRed : kTraceGreen)
            << "block " << b;
      }
    }
    EXPECT_EQ(Module1::InputOverflows(), overflows) << "sound was lost";
    std::printf("%s (%s Hz, N = %s): readings", c.what, c.rate, c.bins);
    for (const Block& b : blocks)
      std::printf(" %d%s", b.reading, b.color == kTraceRed ? " red" : "");
    std::printf("\n");
    QTest::mouseClick(parts_->CmdSwitch, Qt::LeftButton);  // Stop
    EXPECT_TRUE(boxes_.empty()) << boxes_.front();
  }
}

// The user's way in: pick the model and the belt position, which set the target, Start, pluck.
TEST_F(WindowSound, AModelAndPositionPickedThenStartReadsThePlayedBelt) {
  for (const testing::PluckedBelt& c : testing::kPluckedBelts) {
    SCOPED_TRACE(c.model);
    Pick(parts_->Combo1, c.model);
    // The other position first, so that the click below really changes it.
    const bool v = std::string(c.position) == "V";
    ui::OptionButton* other = v ? parts_->Option4 : parts_->Option3;
    ui::OptionButton* wanted = v ? parts_->Option3 : parts_->Option4;
    QTest::mouseClick(other, Qt::LeftButton);
    QTest::mouseClick(wanted, Qt::LeftButton);
    ASSERT_TRUE(wanted->Value());
    ASSERT_EQ(wanted->Caption(), QString::fromLatin1(c.position));
    EXPECT_EQ(parts_->Text1->Text(), QString::fromLatin1(c.target));
    // The start-up settings: 5512 Hz, N = 8192.
    EXPECT_EQ(parts_->lngSampleRate, 5512);
    EXPECT_EQ(parts_->dblBins, 8192);

    testing::Player player(testing::ToPcm16(testing::BeltPlucks(kPlayRate, c.hz)), kPlayRate);
    ASSERT_TRUE(player.Running());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Start();
    const std::vector<Block> blocks = WaitBlocks(3);
    ASSERT_EQ(blocks.size(), 3u);
    for (std::size_t b = 1; b < blocks.size(); ++b)
      EXPECT_NEAR(blocks[b].reading, BinHz(c.hz), 1.0) << "block " << b;
    std::printf("%s %s, target %s: readings", c.model, c.position, c.target);
    for (const Block& b : blocks) std::printf(" %d", b.reading);
    std::printf("\n");
    QTest::mouseClick(parts_->CmdSwitch, Qt::LeftButton);  // Stop
    EXPECT_TRUE(boxes_.empty()) << boxes_.front();
  }
}

// Silence has no bin above the plot's bottom line, so no block has a peak of its own: the window
// keeps its start-up peak position (none: "Label10"), whose readout is that of x = 0, 50 Hz.
TEST_F(WindowSound, SilenceMeasuresWithoutAFaultOrABox) {
  Pick(parts_->cboSRate, "48000");
  Pick(parts_->cboBins, "16384");
  testing::Player player(testing::ToPcm16(testing::Silence(kPlayRate, 3)), kPlayRate);
  Start();
  const std::vector<Block> blocks = WaitBlocks(3);
  ASSERT_EQ(blocks.size(), 3u);
  for (const Block& b : blocks) {
    EXPECT_EQ(b.color, kTraceGreen);
    EXPECT_EQ(b.reading, 50);
  }
  EXPECT_EQ(parts_->Label10->Caption(), QString::fromLatin1(kLabel10StartText));
  EXPECT_TRUE(boxes_.empty()) << boxes_.front();
  EXPECT_TRUE(Module1::blnCapturing);
}

TEST_F(WindowSound, StopReleasesTheDevice) {
  Pick(parts_->cboSRate, "48000");
  Pick(parts_->cboBins, "16384");
  Start();
  ASSERT_EQ(WaitBlocks(1).size(), 1u);
  EXPECT_GE(testing::SourceOutputs(), 1) << "recording, yet the server lists no stream";
  QTest::mouseClick(parts_->CmdSwitch, Qt::LeftButton);
  const auto deadline = Clock::now() + std::chrono::seconds(3);
  while (testing::SourceOutputs() != 0 && Clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(testing::SourceOutputs(), 0) << "the device is still open after Stop";
}

TEST_F(WindowSound, PickingRateOrLengthWhileMeasuringKeepsTheReadingRight) {
  struct Case {
    ui::ComboBox* box;
    const char* entry;
  };
  Pick(parts_->cboSRate, "48000");
  Pick(parts_->cboBins, "16384");
  constexpr double kTone = testing::kPicksToneHz;
  testing::Player player(testing::ToPcm16(testing::PicksTone(kPlayRate)), kPlayRate);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Start();
  ASSERT_EQ(WaitBlocks(2).size(), 2u);
  for (const Case& c : {Case{parts_->cboBins, "4096"}, Case{parts_->cboSRate, "11025"},
                        Case{parts_->cboBins, "8192"}}) {
    SCOPED_TRACE(c.entry);
    Pick(c.box, c.entry);
    last_buffer_ = Module1::hBufferMem;  // the pick restarted capture
    const std::vector<Block> blocks = WaitBlocks(2);
    ASSERT_EQ(blocks.size(), 2u);
    for (const Block& b : blocks) EXPECT_NEAR(b.reading, BinHz(kTone), 1.0);
  }
  EXPECT_EQ(parts_->lngSampleRate, 11025);
  EXPECT_EQ(parts_->dblBins, 8192);
  EXPECT_TRUE(boxes_.empty()) << boxes_.front();
}

}  // namespace
}  // namespace quorvel

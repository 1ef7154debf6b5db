// The real window on the real sound server, with the server killed in the middle of a block and
// started again, and with the program started before the server. The window must answer
// throughout, report the failure through its normal box and record again once the server is back.
// Labelled e2e; run under scripts/lib/sound-server.sh, which these tests kill and restart.
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/form_fixture.h"
#include "app/main_window.h"
#include "audio/capture_module.h"
#include "e2e/sound_server.h"
#include "ui/message_box.h"
#include "platform/portaudio_backend.h"
#include "platform/wave_in.h"

namespace quorvel {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* kNoDevice = "No sound input device is available.";

// Sends this process's standard error to a file while it lives, so that what the libraries' own
// threads print there can be read back.
class StderrCapture {
 public:
  StderrCapture() : path_(::testing::TempDir() + "quorvel_stderr_XXXXXX") {
    std::fflush(stderr);
    const int fd = mkstemp(path_.data());
    saved_ = dup(STDERR_FILENO);
    dup2(fd, STDERR_FILENO);
    close(fd);
  }
  ~StderrCapture() {
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    std::remove(path_.c_str());
  }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  std::string Text() const {
    std::fflush(stderr);
    std::ifstream in(path_);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

 private:
  std::string path_;
  int saved_ = -1;
};

class ServerFault : public testing::WindowFixture {
 public:  // the cases' actions drive the window through these
  using WindowFixture::parts_;

  void SetUp() override {
    QUORVEL_REQUIRE_PRIVATE_SOUND_SERVER();
    Module1::ResetForTests();
    // A backend of its own per test: each starts PortAudio afresh.
    backend_ = platform::CreatePortAudioBackend();
    platform::SetWaveInBackend(backend_);
    interceptor_ = std::make_unique<ui::ScopedMsgBoxInterceptor>(
        [this](const std::string& text, const std::string&) { boxes_.push_back(text); });
  }

  void TearDown() override {
    WindowFixture::TearDown();
    backend_.reset();
    EXPECT_TRUE(testing::BringServerBack());
  }

  // Runs `handler` on the window's thread, keeps the longest time it held the thread, and ends the
  // program should it never return.
  void Timed(const char* what, const std::function<void()>& handler) {
    testing::HangGuard guard(10s, what);
    const auto t0 = Clock::now();
    handler();
    longest_ = std::max(longest_, Clock::now() - t0);
  }

  void Click() {
    Timed("a click of Start/Stop", [this] { QTest::mouseClick(parts_->CmdSwitch, Qt::LeftButton); });
  }

  void Pick(ui::ComboBox* box, const char* text) {
    for (int i = 0; i < box->ListCount(); ++i) {
      if (box->List(i) == text) {
        Timed("a pick", [box, i] { box->SetListIndex(i); });
        return;
      }
    }
    FAIL() << "no entry " << text;
  }

  // Runs the window's event loop for `span`, as the program would, timing every turn.
  void RunFor(Clock::duration span) {
    const auto end = Clock::now() + span;
    while (Clock::now() < end) {
      Timed("the event loop", [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); });
      std::this_thread::sleep_for(1ms);
    }
  }

  // Runs the event loop until `count` more blocks were processed (a processed block is followed
  // by a new buffer) or `limit` passed; returns how many were.
  int WaitBlocks(int count, Clock::duration limit) {
    int blocks = 0;
    platform::HGLOBAL last = Module1::hBufferMem;
    const auto deadline = Clock::now() + limit;
    while (blocks < count && Clock::now() < deadline) {
      Timed("the event loop", [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); });
      if (Module1::hBufferMem != last) {
        last = Module1::hBufferMem;
        ++blocks;
      } else {
        std::this_thread::sleep_for(1ms);
      }
    }
    return blocks;
  }

  // Runs the event loop until a box was shown or `limit` passed; returns the time it took.
  Clock::duration WaitBox(Clock::time_point since, Clock::duration limit) {
    while (boxes_.empty() && Clock::now() < since + limit) RunFor(5ms);
    return Clock::now() - since;
  }

  double LongestMs() const { return std::chrono::duration<double, std::milli>(longest_).count(); }

  std::shared_ptr<platform::WaveInBackend> backend_;
  std::vector<std::string> boxes_;
  Clock::duration longest_{};
};

// Killed in the middle of a 341 ms block, the server takes the running stream with it. What the
// user does next reopens the device within the park time, so the stopped stream is the one a
// reopen would be handed; doing nothing gets the box too, once the backend has seen the stream
// end and failed to open afresh.
TEST_F(ServerFault, AServerKilledMidBlockGivesTheNormalBoxAndStopStartRecordsOnceItIsBack) {
  struct Case {
    const char* what;
    std::function<void(ServerFault&)> act;  // right after the kill
  };
  const std::vector<Case> cases = {
      {"Stop then Start", [](ServerFault& t) {
         t.Click();
         t.Click();
       }},
      {"a pick of another FFT length",
       [](ServerFault& t) { t.Pick(t.parts_->cboBins, "8192"); }},
      {"a pick of the same rate again",
       [](ServerFault& t) { t.Pick(t.parts_->cboSRate, "48000"); }},
      {"the tick that reopens after a block", [](ServerFault& t) { t.RunFor(50ms); }},
      // The backend sees the stream end and opens afresh by itself, which finds no device.
      {"no action at all", [](ServerFault&) {}},
  };
  OpenWindow();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes_.clear();
    Pick(parts_->cboSRate, "48000");
    Pick(parts_->cboBins, "16384");
    Click();  // Start
    ASSERT_EQ(WaitBlocks(1, 5s), 1) << "no block before the kill";
    if (std::string(c.what).starts_with("the tick")) {
      // Kill between a finished block and the tick that takes it: the reopen is the tick's.
      const auto limit = Clock::now() + 2s;
      while (!(Module1::whdr.dwFlags.load() & platform::WHDR_DONE) && Clock::now() < limit)
        std::this_thread::sleep_for(1ms);
      ASSERT_TRUE(Module1::whdr.dwFlags.load() & platform::WHDR_DONE);
    } else {
      RunFor(100ms);  // into the next block
    }
    ASSERT_TRUE(testing::KillServer());
    std::this_thread::sleep_for(30ms);  // a user's reaction is slower still
    const auto acted = Clock::now();
    c.act(*this);
    const Clock::duration to_box = WaitBox(acted, 2s);
    ASSERT_FALSE(boxes_.empty()) << "no box after the server died";
    EXPECT_EQ(boxes_.front(), kNoDevice);
    EXPECT_LT(to_box, 1s) << "the failure was reported late";
    std::printf("%s: box after %.1f ms\n", c.what,
                std::chrono::duration<double, std::milli>(to_box).count());

    ASSERT_TRUE(testing::RestartServer());
    boxes_.clear();
    if (parts_->CmdSwitch->Caption() == "Stop") Click();
    Click();  // Start
    EXPECT_EQ(WaitBlocks(2, 5s), 2) << "no blocks after the server came back";
    EXPECT_TRUE(boxes_.empty()) << boxes_.front();
    Click();  // Stop
  }
  const auto stats = platform::GetPortAudioStats(*backend_);
  EXPECT_GE(stats.dead_streams, 1u) << "no stream was found dead";
  std::printf("[ longest  ] server killed mid-block: the window's thread was held %.1f ms at most "
              "(%llu dead streams closed, %llu starts of PortAudio, %llu calls given up)\n",
              LongestMs(), static_cast<unsigned long long>(stats.dead_streams),
              static_cast<unsigned long long>(stats.initializations),
              static_cast<unsigned long long>(stats.calls_given_up));
  RecordProperty("longest_block_ms", std::to_string(LongestMs()));
}

// A server that hangs without dying (stopped, as a debugger or an overloaded machine would stop
// it): Stop and Start answer at once while it is frozen, and once it runs again the recording goes
// on by itself, with no box and no extra click. The pause after Stop is longer than the park time,
// so the parked stream is closed, and the Start needs a new stream from the frozen server.
TEST_F(ServerFault, AFrozenServerNeverHoldsTheWindowAndRecordingGoesOnOnceItThaws) {
  OpenWindow();
  Pick(parts_->cboSRate, "48000");
  Pick(parts_->cboBins, "4096");
  Click();  // Start
  ASSERT_EQ(WaitBlocks(2, 5s), 2) << "no blocks before the freeze";
  longest_ = {};
  Clock::duration to_caption{};
  {
    testing::FrozenServer frozen;
    ASSERT_TRUE(frozen.Frozen());
    RunFor(1s);
    Click();  // Stop
    EXPECT_EQ(parts_->CmdSwitch->Caption(), "Start");
    RunFor(std::chrono::milliseconds(platform::kParkMillis + 300));
    const auto clicked = Clock::now();
    Click();  // Start
    if (parts_->CmdSwitch->Caption() == "Stop") to_caption = Clock::now() - clicked;
    EXPECT_EQ(parts_->CmdSwitch->Caption(), "Stop");
    RunFor(1s);
    EXPECT_TRUE(boxes_.empty()) << "a box while the server was frozen: " << boxes_.front();
  }
  const double frozen_longest = LongestMs();
  const double caption_ms = std::chrono::duration<double, std::milli>(to_caption).count();
  EXPECT_EQ(WaitBlocks(2, 10s), 2) << "the recording did not go on once the server ran again";
  EXPECT_TRUE(boxes_.empty()) << boxes_.front();
  EXPECT_LE(caption_ms, 100.0) << "Start answered late";
  EXPECT_LE(frozen_longest, 50.0) << "the window's thread waited on the frozen server";
  std::printf("[ longest  ] frozen server: Start's caption after %.1f ms; the window's thread was "
              "held %.1f ms at most while frozen, %.1f ms in all\n",
              caption_ms, frozen_longest, LongestMs());
  RecordProperty("longest_block_ms", std::to_string(LongestMs()));
  Click();  // Stop
}

// A server killed while recording makes PortAudio's capture thread report each ALSA call that
// failed. Those lines go where the audio libraries' other messages go: nowhere, unless
// QUORVEL_DEBUG_AUDIO asks for them.
TEST_F(ServerFault, PortAudiosLinesAboutADyingServerShowOnlyWithQuorvelDebugAudio) {
  struct Case {
    const char* debug_audio;  // nullptr: unset
    bool shown;
  };
  // The unset case last, so the variable is gone for the tests after this one.
  for (const Case& c : {Case{"1", true}, Case{nullptr, false}}) {
    SCOPED_TRACE(c.debug_audio ? "QUORVEL_DEBUG_AUDIO=1" : "QUORVEL_DEBUG_AUDIO unset");
    // The variable is read when a message comes; it is set while no backend's threads run.
    platform::SetWaveInBackend(nullptr);
    backend_.reset();
    if (c.debug_audio) {
      setenv("QUORVEL_DEBUG_AUDIO", c.debug_audio, 1);
    } else {
      unsetenv("QUORVEL_DEBUG_AUDIO");
    }
    backend_ = platform::CreatePortAudioBackend();
    platform::SetWaveInBackend(backend_);
    if (!parts_) OpenWindow();
    boxes_.clear();
    Pick(parts_->cboSRate, "48000");
    Pick(parts_->cboBins, "4096");
    std::string text;
    {
      StderrCapture capture;
      Click();  // Start
      ASSERT_EQ(WaitBlocks(1, 5s), 1) << "no block before the kill";
      ASSERT_TRUE(testing::KillServer());
      // PortAudio's thread finds the stream dead at its next wait; give it time to say so.
      const auto limit = Clock::now() + 2s;
      while (Clock::now() < limit && (text = capture.Text()).find("Expression '") == std::string::npos)
        RunFor(20ms);
      // The user's Stop and Start: the program, too, finds the server gone.
      Click();
      Click();
      WaitBox(Clock::now(), 2s);
      if (parts_->CmdSwitch->Caption() == "Stop") Click();
      RunFor(50ms);
      text = capture.Text();
    }
    ASSERT_TRUE(testing::RestartServer());
    ASSERT_FALSE(boxes_.empty()) << "the window never saw the server die";
    EXPECT_EQ(boxes_.front(), kNoDevice);
    if (c.shown) {
      EXPECT_NE(text.find("PortAudio Expression '"), std::string::npos) << text;
    } else {
      EXPECT_EQ(text.find("Expression '"), std::string::npos) << text;
      EXPECT_EQ(text.find("PortAudio"), std::string::npos) << text;
    }
  }
}

// Started while the server is down, the program lists no input; once the server is up, Stop and
// Start find it. The device label keeps what it showed at start-up.
TEST_F(ServerFault, AServerStartedAfterTheProgramIsFoundByTheNextStart) {
  ASSERT_TRUE(testing::KillServer());
  OpenWindow();
  const std::string label = parts_->Label11->Caption();
  EXPECT_TRUE(label.empty()) << label;
  Pick(parts_->cboSRate, "48000");
  Pick(parts_->cboBins, "4096");
  // The open is tried in the background: the box comes in a later tick.
  Click();  // Start
  WaitBox(Clock::now(), 2s);
  RunFor(50ms);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_.front(), kNoDevice);
  Click();  // Stop
  // Still down: the same box again, not a stale success.
  boxes_.clear();
  Click();
  WaitBox(Clock::now(), 2s);
  RunFor(50ms);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_.front(), kNoDevice);
  Click();

  ASSERT_TRUE(testing::RestartServer());
  boxes_.clear();
  Click();  // Start
  EXPECT_EQ(WaitBlocks(3, 5s), 3) << "the server that appeared was not found";
  EXPECT_TRUE(boxes_.empty()) << boxes_.front();
  Click();  // Stop
  EXPECT_EQ(parts_->Label11->Caption(), label);
  std::printf("[ longest  ] server started after the program: the window's thread was held %.1f ms "
              "at most\n",
              LongestMs());
  RecordProperty("longest_block_ms", std::to_string(LongestMs()));
}

}  // namespace
}  // namespace quorvel

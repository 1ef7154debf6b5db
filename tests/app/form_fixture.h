// A started window on the scripted sound input, with message boxes recorded instead of shown.
#pragma once

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/form_access.h"
#include "app/main_window.h"
#include "audio/capture_module.h"
#include "platform/global_memory.h"
#include "ui/message_box.h"
#include "platform/scripted_backend.h"
#include "platform/wave_in.h"

namespace quorvel::testing {

using platform::ScriptedBackend;

struct Box {
  std::string text;
  std::string title;
};

// Shows the window and runs its start-up at once, as its first activation would.
inline void ShowAndStart(Form9::TestAccess& parts) {
  parts.form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&parts.form));
  parts.FormActivate();
}

// Text the layer gives for `code`, as a message box would show it.
inline std::string ErrorText(platform::MMRESULT code) {
  char buf[200] = {};
  platform::waveInGetErrorTextA(code, buf, sizeof buf);
  return buf;
}

// A window under test. The fixture picks the sound backend and, if it likes, intercepts the
// message boxes; TearDown closes the window first (its hooks point into it), then the interceptor,
// the capture state and the backend choice.
class WindowFixture : public ::testing::Test {
 protected:
  // Builds the window with its controls reachable by name; with `start` also shows it and runs its
  // start-up.
  void OpenWindow(bool start = true) {
    form_ = std::make_unique<Form9>();
    parts_ = std::make_unique<Form9::TestAccess>(*form_);
    // A stray click of "Setup" or the picture button must never reach the desktop's programs.
    parts_->strSetupCommands = {};
    parts_->strDonateAddress.clear();
    if (start) ShowAndStart(*parts_);
  }

  void TearDown() override {
    parts_.reset();
    form_.reset();
    interceptor_.reset();
    Module1::ResetForTests();
    platform::SetWaveInBackend(nullptr);
  }

  std::unique_ptr<ui::ScopedMsgBoxInterceptor> interceptor_;
  std::unique_ptr<Form9> form_;
  std::unique_ptr<Form9::TestAccess> parts_;  // the window's controls and state, by name
};

class FormTest : public WindowFixture {
 protected:
  void SetUp() override {
    Module1::ResetForTests();
    backend_ = std::make_shared<ScriptedBackend>(std::vector<std::string>{"Test microphone", "Line in"},
                                                 ScriptedBackend::Fill::kManual);
    platform::SetWaveInBackend(backend_);
    interceptor_ = std::make_unique<ui::ScopedMsgBoxInterceptor>(
        [this](const std::string& text, const std::string& title) { boxes_.push_back({text, title}); });
    OpenWindow();
  }

  void ClickStartStop() { QTest::mouseClick(parts_->CmdSwitch, Qt::LeftButton); }

  // From now on the scripted input plays `samples` over and over (silence while it is empty). It is
  // read at delivery time, so a change takes effect in the stream already open.
  void LoopSignal(const std::vector<std::int16_t>& samples) {
    backend_->SetSignal([&samples](std::uint64_t i, std::uint32_t) {
      return samples.empty() ? std::int16_t{0} : samples[i % samples.size()];
    });
  }

  // Fills the queued buffer completely, then runs one tick.
  void RecordBlockAndTick() {
    backend_->Feed(static_cast<std::size_t>(parts_->dblBins));
    parts_->Timer1_Timer();
  }

  bool DoneBit() const {
    return (Module1::whdr.dwFlags.load() & platform::WHDR_DONE) != 0;
  }

  std::uint32_t LastOpenRate() const {
    const auto opens = backend_->Opens();
    return opens.empty() ? 0 : opens.back().rate;
  }

  // Runs `handler` as the window's thread would and keeps the longest time it held that thread.
  // Reported by the tests that drive the window hard, never a pass/fail criterion.
  template <class F>
  void Timed(F&& handler) {
    const auto t0 = std::chrono::steady_clock::now();
    handler();
    longest_block_ = std::max(longest_block_, std::chrono::steady_clock::now() - t0);
  }
  void ReportLongestBlock(const char* what) {
    const double ms = std::chrono::duration<double, std::milli>(longest_block_).count();
    std::printf("[ longest  ] %s: the window's thread was held %.3f ms at most\n", what, ms);
    RecordProperty("longest_block_ms", std::to_string(ms));
  }

  std::shared_ptr<ScriptedBackend> backend_;
  std::vector<Box> boxes_;
  std::chrono::steady_clock::duration longest_block_{};
};

}  // namespace quorvel::testing

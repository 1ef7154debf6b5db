// Module1's capture routines over the scripted backend: the format, the order of the calls, the
// error reports, the buffer's lifetime, the device list and the sample scaling.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "audio/capture_module.h"
#include "platform/global_memory.h"
#include "platform/scripted_backend.h"

namespace quorvel {
namespace {

using platform::ScriptedBackend;
using platform::WHDR_DONE;

// The box text each refused rate text must produce; it is compared whole, so the wording in
// Module1 and here must change together.
const char* const kBadFormatText =
    "The sound input does not support the requested format (16-bit mono at this sample rate).";

// Each test starts from a reset Module1, a three-device backend that fills at once, hooks that
// read rate_text_ and collect error boxes in boxes_, and a 16384-byte buffer; TearDown fails any
// test that leaves a global block held.
class Module1Test : public ::testing::Test {
 protected:
  void SetUp() override {
    Module1::ResetForTests();
    live_before_ = platform::GlobalLiveBlocks();
    Use({"Mic A", "Mic B", "Line"});
    // The lambdas read rate_text_ and append to boxes_ when called, so a test sets rate_text_
    // before StartInput; a null block_done means a finished block calls nothing.
    Module1::SetHooks({.rate_text = [this] { return rate_text_; },
                       .error_box = [this](const std::string& text) { boxes_.push_back(text); },
                       .block_done = nullptr});
    // 16384 bytes are 8192 16-bit samples, which is why the block_done test feeds 8191 samples and
    // then 1.
    Module1::lngBufferBytes = 16384;
  }
  void TearDown() override {
    // Reset runs before the leak check, so only blocks still held after it count as leaked.
    Module1::ResetForTests();
    EXPECT_EQ(platform::GlobalLiveBlocks(), live_before_) << "capture buffer leaked";
    platform::SetWaveInBackend(std::make_shared<ScriptedBackend>());
  }
  void Use(std::vector<std::string> names,
           ScriptedBackend::Fill fill = ScriptedBackend::Fill::kInstant) {
    backend_ = std::make_shared<ScriptedBackend>(std::move(names), fill);
    // Sample i is (7*i mod 65536) - 32768: sample 0 is -32768, which scales to -1.0, sample 1 is
    // -32761, and the ramp climbs by 7 until it wraps from near 32767 back to near -32768. The
    // second argument is ignored.
    backend_->SetSignal([](std::uint64_t i, std::uint32_t) {
      return static_cast<std::int16_t>(i * 7 % 65536 - 32768);
    });
    platform::SetWaveInBackend(backend_);
  }
  // Tests poll this bit in a loop while the paced backend fills, hence an atomic load with acquire
  // ordering.
  static bool Done() { return (Module1::whdr.dwFlags.load(std::memory_order_acquire) & WHDR_DONE) != 0; }

  std::shared_ptr<ScriptedBackend> backend_;
  std::string rate_text_ = "5512";
  std::vector<std::string> boxes_;
  std::size_t live_before_ = 0;
};

// Bytes per second is twice the rate for 16-bit mono: 48000 gives 96000. Blanks and text after the
// number are dropped, so " 22050.4 Hz" opens at 22050, and 11024.5 rounds to the even 11024.
TEST_F(Module1Test, StartUsesTheRateTextForA16BitMonoFormat) {
  struct Case {
    const char* rate_text;
    std::int32_t buffer_bytes;
    std::uint32_t rate, bytes_per_second;
  } cases[] = {
      {"5512", 16384, 5512, 11024},
      {"48000", 128, 48000, 96000},
      {" 22050.4 Hz", 1024, 22050, 44100},
      {"11024.5", 1024, 11024, 22048},  // half rounds to even
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate_text);
    rate_text_ = c.rate_text;
    Module1::lngBufferBytes = c.buffer_bytes;
    ASSERT_TRUE(Module1::StartInput());
    EXPECT_TRUE(Module1::blnCapturing);
    EXPECT_EQ(Module1::lngResult, 0);
    EXPECT_EQ(Module1::wfx.wFormatTag, 1);
    EXPECT_EQ(Module1::wfx.nChannels, 1);
    EXPECT_EQ(Module1::wfx.nSamplesPerSec, c.rate);
    EXPECT_EQ(Module1::wfx.nAvgBytesPerSec, c.bytes_per_second);
    EXPECT_EQ(Module1::wfx.nBlockAlign, 2);
    EXPECT_EQ(Module1::wfx.wBitsPerSample, 16);
    EXPECT_EQ(Module1::wfx.cbSize, 0);
    EXPECT_EQ(Module1::whdr.dwBufferLength, static_cast<std::uint32_t>(c.buffer_bytes));
    EXPECT_EQ(backend_->Opens().back().device, 0u);
    EXPECT_EQ(backend_->Opens().back().rate, c.rate);
    EXPECT_TRUE(Done());  // the scripted device fills at once
    EXPECT_EQ(Module1::whdr.dwBytesRecorded, static_cast<std::uint32_t>(c.buffer_bytes));
    Module1::StopInput();
    EXPECT_FALSE(Module1::blnCapturing);
  }
  EXPECT_TRUE(boxes_.empty());
}

// Start opens, prepares the header and starts the stream before it queues the buffer; stop resets
// and stops the stream before it unprepares and closes. The one extra global block while capturing
// is the capture buffer.
TEST_F(Module1Test, StartAndStopMakeTheirCallsInOrder) {
  ASSERT_TRUE(Module1::StartInput());
  EXPECT_EQ(backend_->Calls(), (std::vector<std::string>{"waveInOpen", "waveInPrepareHeader",
                                                          "waveInStart", "waveInAddBuffer"}));
  EXPECT_EQ(platform::GlobalLiveBlocks(), live_before_ + 1);
  backend_->ClearCalls();
  Module1::StopInput();
  EXPECT_EQ(backend_->Calls(), (std::vector<std::string>{"waveInReset", "waveInStop",
                                                          "waveInUnprepareHeader", "waveInClose"}));
  EXPECT_EQ(platform::GlobalLiveBlocks(), live_before_);
  EXPECT_EQ(backend_->OpenStreams(), 0u);
}

// A second start while capturing returns true with no device call and keeps handle, buffer and
// format; the newly typed 48000 has no effect until a stop and a new start.
TEST_F(Module1Test, StartWhileCapturingChangesNothing) {
  ASSERT_TRUE(Module1::StartInput());
  const auto handle = Module1::hWaveIn;
  const auto buffer = Module1::hBufferMem;
  backend_->ClearCalls();
  rate_text_ = "48000";
  EXPECT_TRUE(Module1::StartInput());
  EXPECT_TRUE(backend_->Calls().empty());
  EXPECT_EQ(Module1::hWaveIn, handle);
  EXPECT_EQ(Module1::hBufferMem, buffer);
  EXPECT_EQ(Module1::wfx.nSamplesPerSec, 5512u);
  EXPECT_EQ(platform::GlobalLiveBlocks(), live_before_ + 1);
  Module1::StopInput();
}

// No rate text may crash or hang: each one the format cannot carry fails the open with the
// format error, through the normal report.
TEST_F(Module1Test, UnusableRateTextsFailTheOpenWithTheFormatError) {
  // Empty and non-numeric texts, rates that round to zero or are negative, rates too large for the
  // format, overflowing exponents and a hex-style literal; each is refused before any open, as the
  // empty Opens list shows.
  const char* texts[] = {"", "abc", "0", "0.4", "-8000", "1.1e9", "1073741824", "1e400",
                         "-1e400", "&HFFFFFFFF"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    rate_text_ = text;
    boxes_.clear();
    EXPECT_FALSE(Module1::StartInput());
    EXPECT_FALSE(Module1::blnCapturing);
    EXPECT_EQ(Module1::lngResult, static_cast<std::int32_t>(platform::WAVERR_BADFORMAT));
    EXPECT_EQ(boxes_, std::vector<std::string>{kBadFormatText});
    Module1::StopInput();
    EXPECT_EQ(platform::GlobalLiveBlocks(), live_before_);
  }
  EXPECT_TRUE(backend_->Opens().empty());
}

// With no device the open fails after the buffer is allocated: StartInput returns false but the
// block stays held until StopInput frees it.
TEST_F(Module1Test, OpenFailureShowsTheTextReturnsFalseAndKeepsTheBufferUntilStop) {
  Use({});
  EXPECT_FALSE(Module1::StartInput());
  EXPECT_FALSE(Module1::blnCapturing);
  EXPECT_EQ(boxes_, std::vector<std::string>{"No sound input device is available."});
  // strErrorText is a fixed 200-character buffer: the 35-character message is followed by 165
  // NULs, while the box gets the text cut at the first NUL.
  ASSERT_EQ(Module1::strErrorText.size(), 200u);
  EXPECT_EQ(Module1::strErrorText.substr(0, 35), "No sound input device is available.");
  EXPECT_EQ(Module1::strErrorText.substr(35), std::string(165, '\0'));
  EXPECT_EQ(Module1::hWaveIn, 0u);
  EXPECT_EQ(platform::GlobalLiveBlocks(), live_before_ + 1);  // the start's buffer is still held

  backend_->ClearCalls();
  Module1::StopInput();
  Module1::StopInput();  // twice in a row: harmless
  EXPECT_EQ(platform::GlobalLiveBlocks(), live_before_);
  EXPECT_EQ(boxes_.size(), 1u);  // stop reports nothing
  // Eight calls are the four device calls of a stop, made by each of the two stops even though no
  // device is open.
  EXPECT_EQ(backend_->Calls().size(), 8u);  // every device call made, each failing quietly
}

// A failed open shows the layer's text for its code; when the text lookup itself fails,
// strErrorText keeps its old content and the box repeats it, while lngResult still holds the
// open's own code.
TEST_F(Module1Test, ErrorReportUsesTheLayersTextOrKeepsThePreviousOne) {
  backend_->FailCall("waveInOpen", 99);
  EXPECT_FALSE(Module1::StartInput());
  EXPECT_EQ(boxes_.back(), "Unknown wave input error 99.");
  Module1::StopInput();

  // No text from the layer: the box shows what the buffer held before.
  backend_->FailCall("waveInGetErrorTextA", platform::MMSYSERR_ERROR);
  backend_->FailCall("waveInOpen", platform::MMSYSERR_ALLOCATED);
  EXPECT_FALSE(Module1::StartInput());
  EXPECT_EQ(boxes_.back(), "Unknown wave input error 99.");
  EXPECT_EQ(Module1::lngResult, static_cast<std::int32_t>(platform::MMSYSERR_ALLOCATED));
  Module1::StopInput();
}

// Only a failed open aborts a start: a failed prepare, queue or stream start still returns true
// with capture on. The expected boxes come from the layer's own error texts rather than fixed
// strings.
TEST_F(Module1Test, PrepareOrQueueFailureIsReportedButCaptureCountsAsOn) {
  struct Case {
    const char* failing_call;
    platform::MMRESULT code;
    std::vector<platform::MMRESULT> reported;
  } cases[] = {
      // An unprepared header cannot be queued either, so both steps report.
      {"waveInPrepareHeader", platform::MMSYSERR_NOMEM,
       {platform::MMSYSERR_NOMEM, platform::WAVERR_UNPREPARED}},
      {"waveInAddBuffer", platform::MMSYSERR_ERROR, {platform::MMSYSERR_ERROR}},
      {"waveInStart", platform::MMSYSERR_ERROR, {}},  // not tested: no report, no block
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing_call);
    Use({"Mic"});
    backend_->FailCall(c.failing_call, c.code);
    boxes_.clear();
    EXPECT_TRUE(Module1::StartInput());
    EXPECT_TRUE(Module1::blnCapturing);
    std::vector<std::string> expected;
    for (platform::MMRESULT code : c.reported) {
      char text[200];
      platform::waveInGetErrorTextA(code, text, sizeof text);
      expected.emplace_back(text);
    }
    EXPECT_EQ(boxes_, expected);
    EXPECT_FALSE(Done());
    Module1::StopInput();
    EXPECT_EQ(platform::GlobalLiveBlocks(), live_before_);
    EXPECT_EQ(backend_->OpenStreams(), 0u);
  }
}

// 200 short start-stop cycles, so a block or stream left behind per cycle would show many times
// over; 128 bytes at 48000 Hz is 64 samples.
TEST_F(Module1Test, BlockLoopLeaksNothingAndEachBlockContinuesNowhere) {
  rate_text_ = "48000";
  Module1::lngBufferBytes = 128;
  for (int block = 0; block < 200; ++block) {
    ASSERT_TRUE(Module1::StartInput());
    ASSERT_TRUE(Done());
    double first = 0;
    Module1::ReadSample(0, first);
    // Each block is a separate recording: it starts again at the signal's first sample.
    ASSERT_EQ(first, -1.0);
    Module1::StopInput();
  }
  EXPECT_EQ(platform::GlobalLiveBlocks(), live_before_);
  EXPECT_EQ(backend_->OpenStreams(), 0u);
  EXPECT_EQ(backend_->Opens().size(), 200u);
}

// Paced fill: 960 samples at 48000 Hz take 20 ms, so the test polls for up to 5 s instead of
// expecting the buffer done on return.
TEST_F(Module1Test, PacedDeviceFillsTheBufferLater) {
  Use({"Mic"}, ScriptedBackend::Fill::kPaced);
  rate_text_ = "48000";
  Module1::lngBufferBytes = 2 * 960;  // 20 ms
  ASSERT_TRUE(Module1::StartInput());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!Done() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(Done());
  double a = 0, b = 0;
  for (std::int32_t i = 1; i < 960; ++i) {
    Module1::ReadSample(i - 1, a);
    Module1::ReadSample(i, b);
    const double step = b - a;
    // Neighbours differ by 7 / 32768 except at the wrap: from 32761..32767 to -32768..-32762 is a
    // drop of 65529 counts, -65529 / 32768, about -1.9998.
    ASSERT_TRUE(step == 7 / 32768.0 || step < -1.9) << i;  // the ramp, wrapping at full scale
  }
  Module1::StopInput();
}

// Manual fill: Feed adds samples, and 128 bytes is 64 samples, so 63 leave the buffer one short
// and the 64th completes it.
TEST_F(Module1Test, BlockReadyOnlyWhileCapturingWithAFullBuffer) {
  Use({"Mic"}, ScriptedBackend::Fill::kManual);
  Module1::lngBufferBytes = 128;
  EXPECT_FALSE(Module1::BlockReady()) << "nothing started";
  ASSERT_TRUE(Module1::StartInput());
  EXPECT_FALSE(Module1::BlockReady()) << "buffer empty";
  backend_->Feed(63);
  EXPECT_FALSE(Module1::BlockReady()) << "one sample short";
  backend_->Feed(1);
  EXPECT_TRUE(Module1::BlockReady());
  Module1::StopInput();
  // The reset hands the buffer back marked done, but it is freed: no block to read.
  EXPECT_TRUE(Done());
  EXPECT_FALSE(Module1::BlockReady());
}

// BlockRate reports the rate the latest start opened with; a rate text changed afterwards counts
// only from the next start.
TEST_F(Module1Test, BlockRateIsTheRateOfTheLatestStartNotOfTheRateText) {
  rate_text_ = "48000";
  Module1::lngBufferBytes = 128;
  ASSERT_TRUE(Module1::StartInput());
  rate_text_ = "11025";  // typed while the block records
  EXPECT_EQ(Module1::BlockRate(), 48000);
  Module1::StopInput();
  ASSERT_TRUE(Module1::StartInput());
  EXPECT_EQ(Module1::BlockRate(), 11025);
  Module1::StopInput();
}

// The overflow count runs on across tests, so it is compared with its value at the test's start;
// reports count only between a start and its stop.
TEST_F(Module1Test, LostInputIsCountedOnlyWhileCaptureIsStarted) {
  Use({"Mic"}, ScriptedBackend::Fill::kManual);
  const std::uint64_t before = Module1::InputOverflows();
  backend_->ReportOverflow();  // no device open
  EXPECT_EQ(Module1::InputOverflows(), before);
  ASSERT_TRUE(Module1::StartInput());
  backend_->ReportOverflow();
  backend_->ReportOverflow();
  EXPECT_EQ(Module1::InputOverflows(), before + 2);
  Module1::StopInput();
  backend_->ReportOverflow();  // closed again
  EXPECT_EQ(Module1::InputOverflows(), before + 2);
}

// block_done runs once per completed buffer, 8192 samples with the fixture's 16384 bytes, and
// already sees the done bit set; with the hook set to nullptr blocks still complete but call
// nothing.
TEST_F(Module1Test, EveryFinishedBlockCallsBlockDoneUntilTheHookIsRemoved) {
  Use({"Mic"}, ScriptedBackend::Fill::kManual);
  int calls = 0;
  bool bit_was_set = true;
  Module1::SetHooks({.rate_text = [this] { return rate_text_; },
                     .error_box = nullptr,
                     .block_done = [&] {
                       bit_was_set = bit_was_set && Done();
                       ++calls;
                     }});
  ASSERT_TRUE(Module1::StartInput());
  backend_->Feed(8191);
  EXPECT_EQ(calls, 0);
  backend_->Feed(1);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(bit_was_set);
  Module1::StopInput();
  ASSERT_TRUE(Module1::StartInput());
  backend_->Feed(8192);
  EXPECT_EQ(calls, 2);

  Module1::StopInput();
  Module1::SetHooks(
      {.rate_text = [this] { return rate_text_; }, .error_box = nullptr, .block_done = nullptr});
  ASSERT_TRUE(Module1::StartInput());
  backend_->Feed(8192);
  EXPECT_TRUE(Done());
  EXPECT_EQ(calls, 2);
  Module1::StopInput();
}

// Samples are divided by 32768: 32767 gives 0.999969482421875, 16385 gives 0.500030517578125 and 1
// gives 1/32768; 16 bytes hold the eight samples.
TEST_F(Module1Test, ReadSampleScalesToPlusMinusOne) {
  const std::vector<std::int16_t> raw = {-32768, 32767, 16384, -16384, 16385, -16385, 0, 1};
  const double expected[] = {-1.0, 0.999969482421875, 0.5, -0.5, 0.500030517578125,
                             -0.500030517578125, 0.0, 1 / 32768.0};
  backend_->SetSamples(raw);
  Module1::lngBufferBytes = 16;
  ASSERT_TRUE(Module1::StartInput());
  ASSERT_TRUE(Done());
  for (std::int32_t i = 0; i < 8; ++i) {
    double v = 123;
    Module1::ReadSample(i, v);
    EXPECT_EQ(v, expected[i]) << i;
  }
  // Outside the buffer, and after the buffer is gone, nothing is read.
  for (std::int32_t i : {-1, 8, INT32_MAX, INT32_MIN}) {
    double v = 123;
    Module1::ReadSample(i, v);
    EXPECT_EQ(v, 0.0) << i;
  }
  Module1::StopInput();
  double v = 123;
  Module1::ReadSample(0, v);
  EXPECT_EQ(v, 0.0);
}

// Entry 0 is blank, device k goes to entry k, old entries are replaced and the device count is
// returned. Names come from a 32-byte field: 31 characters fit with their NUL, a full field keeps
// 32 characters, and trailing blanks are trimmed, so the USB name's first 32 bytes, 29 characters
// and three blanks, read as the 29.
TEST_F(Module1Test, ListInputDevicesNamesDevicesFromEntryOne) {
  const std::string n31 = "Line In (High Definition Audio)";
  ASSERT_EQ(n31.size(), 31u);
  struct Case {
    const char* what;
    std::vector<std::string> devices;
    std::vector<std::string> expected;
  } cases[] = {
      {"three devices", {"Mic A", "Mic B", "Line"}, {"", "Mic A", "Mic B", "Line"}},
      {"31 bytes fit with their NUL", {n31}, {"", n31}},
      {"a full field has no NUL: kept, trailing blanks trimmed",
       {"Microphone (USB Audio Device)  " + std::string(" extra")},
       {"", "Microphone (USB Audio Device)"}},
      {"32 bytes without a NUL", {std::string(32, 'm') + "more"}, {"", std::string(32, 'm')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Use(c.devices);
    std::vector<std::string> names = {"old", "entries", "a", "b", "c", "d"};
    EXPECT_EQ(Module1::ListInputDevices(names), static_cast<std::int32_t>(c.devices.size()));
    EXPECT_EQ(names, c.expected);
  }
}

// With no device the count is 0 and the list stays exactly as passed. A failing caps query writes
// no name, yet each device still gets a blank entry and the count is returned.
TEST_F(Module1Test, ListInputDevicesWithoutDevicesOrWithFailingQueries) {
  Use({});
  std::vector<std::string> names = {"", "kept"};
  EXPECT_EQ(Module1::ListInputDevices(names), 0);
  EXPECT_EQ(names, (std::vector<std::string>{"", "kept"}));

  // A query that writes nothing leaves the blanks: the list still completes.
  Use({"Mic A", "Mic B"});
  backend_->FailCall("waveInGetDevCapsA", platform::MMSYSERR_ERROR);
  EXPECT_EQ(Module1::ListInputDevices(names), 2);
  EXPECT_EQ(names, (std::vector<std::string>{"", "", ""}));
}

}  // namespace
}  // namespace quorvel

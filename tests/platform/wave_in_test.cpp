// The wave input layer over the scripted backend: the done-bit handshake, dropped sound, reset,
// handle and argument checks, format checks, error texts, device capabilities, global memory.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/wave_format.h"
#include "platform/global_memory.h"
#include "platform/scripted_backend.h"
#include "platform/wave_backend.h"
#include "platform/wave_in.h"

namespace quorvel::platform {
namespace {

using Fill = ScriptedBackend::Fill;

// Sample i of the test signal: distinct, signed, easy to predict.
std::int16_t Ramp(std::uint64_t i, std::uint32_t) {
  // Maps index i to i % 60000 − 30000, so i=0 gives −30000 and i=59999 gives 29999. Within one
  // 60000 run, consecutive indices differ by exactly one, which the paced test checks sample by
  // sample. The rate argument is ignored.
  return static_cast<std::int16_t>(static_cast<std::int64_t>(i % 60000) - 30000);
}

// The format is 16-bit mono, so the byte rate is 2 × rate and the block align is 2; for example,
// 8000 Hz gives 16000 bytes per second.
WAVEFORMATEX Format(std::uint32_t rate) { return testing::Mono16(rate); }

// The data is prefilled with 0x5A so that bytes the device never wrote can be recognised, as the
// odd-length test does with byte 6. The header points into the vector, which is never resized, so
// the pointer stays valid for the Buffer's lifetime.
struct Buffer {
  explicit Buffer(std::size_t bytes) : data(bytes, '\x5A') {
    header.lpData = data.data();
    header.dwBufferLength = static_cast<std::uint32_t>(bytes);
  }
  // Sample i occupies bytes 2i and 2i+1. memcpy reads them from the char storage without relying
  // on the alignment of a cast pointer.
  std::int16_t Sample(std::size_t i) const {
    std::int16_t s;
    std::memcpy(&s, data.data() + 2 * i, 2);
    return s;
  }
  // This is an acquire load because a paced backend sets the flags from its own thread. The tests
  // read data and dwBytesRecorded only after seeing WHDR_DONE here.
  std::uint32_t Flags() const { return header.dwFlags.load(std::memory_order_acquire); }
  std::vector<char> data;
  WAVEHDR header;
};

// This is the header size every call is expected to pass; the parameter test shows that a size of
// 32 is refused.
constexpr std::uint32_t kHdr = sizeof(WAVEHDR);

// Each test drives a ScriptedBackend that is installed as the global wave input backend. Feed,
// FailCall and the recorded calls then stand in for a real device.
class WaveInTest : public ::testing::Test {
 protected:
  void SetUp() override { Use(Fill::kManual); }
  // Installs a fresh backend so that devices, failures and fill modes from one test never reach
  // the next.
  void TearDown() override { SetWaveInBackend(std::make_shared<ScriptedBackend>()); }

  // Replaces the global backend. Tests call this mid-test to switch the fill mode or the device
  // list. Two default names make device ids 0 and 1 valid, and 2 invalid.
  void Use(Fill fill, std::vector<std::string> names = {"Mic A", "Mic B"}) {
    backend_ = std::make_shared<ScriptedBackend>(std::move(names), fill);
    backend_->SetSignal(Ramp);
    SetWaveInBackend(backend_);
  }
  // Opens device 0. The checks use EXPECT, so on failure the test goes on with whatever handle
  // came back.
  HWAVEIN Open(std::uint32_t rate = 8000) {
    HWAVEIN h = 0;
    const WAVEFORMATEX f = Format(rate);
    EXPECT_EQ(waveInOpen(&h, 0, &f, 0, 0, 0), MMSYSERR_NOERROR);
    EXPECT_NE(h, 0u);
    return h;
  }
  // Opens, prepares, starts and queues `b`.
  HWAVEIN Record(Buffer& b) {
    HWAVEIN h = Open();
    // Start comes before the buffer is queued, so in manual mode the first Feed writes at once.
    EXPECT_EQ(waveInPrepareHeader(h, &b.header, kHdr), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInStart(h), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInAddBuffer(h, &b.header, kHdr), MMSYSERR_NOERROR);
    return h;
  }
  // Reset must come first. While a buffer is queued, both unprepare and close return
  // WAVERR_STILLPLAYING, as QueueRulesProtectAQueuedBuffer shows.
  void Release(HWAVEIN h, Buffer& b) {
    EXPECT_EQ(waveInReset(h), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInUnprepareHeader(h, &b.header, kHdr), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInClose(h), MMSYSERR_NOERROR);
  }

  std::shared_ptr<ScriptedBackend> backend_;
};

TEST_F(WaveInTest, BufferIsFilledInOrderThenMarkedDone) {
  Buffer b(64);  // 32 samples
  HWAVEIN h = Record(b);
  // Once queued, the buffer is prepared and in the queue, and not yet done.
  EXPECT_EQ(b.Flags(), WHDR_PREPARED | WHDR_INQUEUE);

  // Feed returns how many samples it wrote: 10 of the 32 the buffer holds.
  EXPECT_EQ(backend_->Feed(10), 10u);
  EXPECT_EQ(b.Flags() & WHDR_DONE, 0u);
  EXPECT_EQ(backend_->Feed(30), 22u);  // only what fits; the rest is dropped
  // Filling the last sample sets WHDR_DONE and clears WHDR_INQUEUE at the same step.
  EXPECT_EQ(b.Flags(), WHDR_PREPARED | WHDR_DONE);
  EXPECT_EQ(b.header.dwBytesRecorded, 64u);
  for (std::size_t i = 0; i < 32; ++i) ASSERT_EQ(b.Sample(i), Ramp(i, 0)) << i;

  EXPECT_EQ(backend_->Feed(10), 0u);  // done buffers are not written again
  Release(h, b);
}

// Dropped samples still use up signal indices. Fifty are dropped before start, so the buffer
// begins at Ramp(50). After the buffer is done, 100 more are dropped: 50 + 10 + 100 = 160, where
// the requeued buffer starts.
TEST_F(WaveInTest, SoundWithoutQueuedBufferOrBeforeStartIsDropped) {
  Buffer b(20);
  HWAVEIN h = Open();
  ASSERT_EQ(waveInPrepareHeader(h, &b.header, kHdr), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInAddBuffer(h, &b.header, kHdr), MMSYSERR_NOERROR);
  EXPECT_EQ(backend_->Feed(50), 0u);  // queued but not started
  ASSERT_EQ(waveInStart(h), MMSYSERR_NOERROR);
  EXPECT_EQ(backend_->Feed(10), 10u);
  ASSERT_NE(b.Flags() & WHDR_DONE, 0u);
  for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(b.Sample(i), Ramp(50 + i, 0));

  EXPECT_EQ(backend_->Feed(100), 0u);  // started, nothing queued
  // A done buffer keeps WHDR_PREPARED, so it can be queued again without preparing it anew.
  ASSERT_EQ(waveInAddBuffer(h, &b.header, kHdr), MMSYSERR_NOERROR);
  EXPECT_EQ(backend_->Feed(10), 10u);
  for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(b.Sample(i), Ramp(160 + i, 0));
  Release(h, b);
}

// Five samples fed before the reset give 10 recorded bytes. The reset marks the buffer done, and
// later feeds leave its data unchanged.
TEST_F(WaveInTest, ResetHandsBackThePartlyFilledBufferMarkedDone) {
  Buffer b(64);
  HWAVEIN h = Record(b);
  EXPECT_EQ(backend_->Feed(5), 5u);
  EXPECT_EQ(waveInReset(h), MMSYSERR_NOERROR);
  EXPECT_EQ(b.Flags(), WHDR_PREPARED | WHDR_DONE);
  EXPECT_EQ(b.header.dwBytesRecorded, 10u);
  const std::vector<char> before = b.data;
  EXPECT_EQ(backend_->Feed(40), 0u);
  EXPECT_EQ(b.data, before);
  EXPECT_EQ(waveInUnprepareHeader(h, &b.header, kHdr), MMSYSERR_NOERROR);
  // Unpreparing clears WHDR_PREPARED but leaves WHDR_DONE set.
  EXPECT_EQ(b.Flags(), WHDR_DONE);
  EXPECT_EQ(waveInClose(h), MMSYSERR_NOERROR);
  EXPECT_EQ(backend_->OpenStreams(), 0u);
}

// The 16-byte buffer holds 8 samples: 3 are written before the stop and 5 after it. The 100
// samples fed while stopped are dropped but still advance the signal. So sample 2 is Ramp(2) and
// sample 3 is Ramp(3 + 100).
TEST_F(WaveInTest, StopKeepsTheBufferQueuedAndStartResumesIt) {
  Buffer b(16);
  HWAVEIN h = Record(b);
  EXPECT_EQ(backend_->Feed(3), 3u);
  EXPECT_EQ(waveInStop(h), MMSYSERR_NOERROR);
  EXPECT_EQ(backend_->Feed(100), 0u);
  EXPECT_EQ(b.Flags(), WHDR_PREPARED | WHDR_INQUEUE);
  EXPECT_EQ(waveInStart(h), MMSYSERR_NOERROR);
  EXPECT_EQ(backend_->Feed(5), 5u);
  EXPECT_EQ(b.Flags(), WHDR_PREPARED | WHDR_DONE);
  EXPECT_EQ(b.Sample(2), Ramp(2, 0));
  EXPECT_EQ(b.Sample(3), Ramp(103, 0));
  Release(h, b);
}

// The queue holds one buffer at a time. While `a` is queued, the calls that would touch it or
// close the device are refused with WAVERR_STILLPLAYING, and an unprepared header is refused with
// WAVERR_UNPREPARED.
TEST_F(WaveInTest, QueueRulesProtectAQueuedBuffer) {
  Buffer a(64), b(64), unprepared(64);
  HWAVEIN h = Record(a);
  EXPECT_EQ(waveInAddBuffer(h, &unprepared.header, kHdr), WAVERR_UNPREPARED);
  EXPECT_EQ(waveInAddBuffer(h, &a.header, kHdr), WAVERR_STILLPLAYING);
  ASSERT_EQ(waveInPrepareHeader(h, &b.header, kHdr), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInAddBuffer(h, &b.header, kHdr), WAVERR_STILLPLAYING);  // one at a time
  EXPECT_EQ(waveInUnprepareHeader(h, &a.header, kHdr), WAVERR_STILLPLAYING);
  EXPECT_EQ(waveInClose(h), WAVERR_STILLPLAYING);
  EXPECT_EQ(backend_->OpenStreams(), 1u);  // still open, still recording into `a`
  EXPECT_EQ(backend_->Feed(32), 32u);
  EXPECT_NE(a.Flags() & WHDR_DONE, 0u);
  EXPECT_EQ(waveInAddBuffer(h, &b.header, kHdr), MMSYSERR_NOERROR);  // `a` is done: room again
  // After this, `b` is left prepared and done; it is never unprepared. That is enough here because
  // its memory belongs to the Buffer.
  Release(h, a);  // reset hands back `b`, so the close succeeds
  EXPECT_EQ(b.Flags(), WHDR_PREPARED | WHDR_DONE);
}

// A 7-byte buffer takes only 3 whole samples (6 bytes). It becomes done with byte 6 still holding
// the 0x5A fill.
TEST_F(WaveInTest, OddBufferLengthHoldsWholeSamplesOnly) {
  Buffer b(7);
  HWAVEIN h = Record(b);
  EXPECT_EQ(backend_->Feed(10), 3u);
  EXPECT_NE(b.Flags() & WHDR_DONE, 0u);
  EXPECT_EQ(b.header.dwBytesRecorded, 6u);
  EXPECT_EQ(b.data[6], '\x5A');
  Release(h, b);
}

// A closed handle's value is never handed out again. So once closed, a handle stays invalid, and a
// later device cannot be reached through it.
TEST_F(WaveInTest, EveryCallOnAnInvalidHandleFailsCleanly) {
  Buffer b(64);
  HWAVEIN closed = Open();
  ASSERT_EQ(waveInClose(closed), MMSYSERR_NOERROR);
  HWAVEIN live = Open();  // a later open never gets the closed handle's value
  EXPECT_NE(live, closed);
  ASSERT_EQ(waveInPrepareHeader(live, &b.header, kHdr), MMSYSERR_NOERROR);

  // The handles tried are zero, a closed handle, a value never issued, and all bits set. Every
  // call must return MMSYSERR_INVALHANDLE for each of them.
  for (HWAVEIN h : {HWAVEIN{0}, closed, live + 1000, ~HWAVEIN{0}}) {
    SCOPED_TRACE(h);
    EXPECT_EQ(waveInPrepareHeader(h, &b.header, kHdr), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInStart(h), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInAddBuffer(h, &b.header, kHdr), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInReset(h), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInStop(h), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInUnprepareHeader(h, &b.header, kHdr), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInClose(h), MMSYSERR_INVALHANDLE);
  }
  EXPECT_EQ(b.Flags(), WHDR_PREPARED);  // untouched by the failed calls
  EXPECT_EQ(waveInClose(live), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInClose(live), MMSYSERR_INVALHANDLE);  // a second close is harmless
  EXPECT_EQ(backend_->OpenStreams(), 0u);
}

// Null out-pointers, headers and text buffers are refused, as are a wrong header size, a header
// whose data pointer was never set, a zero-length buffer and a zero text size.
TEST_F(WaveInTest, NullPointersAndBadSizesAreInvalidParameters) {
  Buffer b(64);
  HWAVEIN h = Open();
  const WAVEFORMATEX f = Format(8000);
  WAVEHDR no_data;
  no_data.dwBufferLength = 64;
  Buffer empty(0);
  char text[8];
  EXPECT_EQ(waveInOpen(nullptr, 0, &f, 0, 0, 0), MMSYSERR_INVALPARAM);
  HWAVEIN other = 77;
  EXPECT_EQ(waveInOpen(&other, 0, nullptr, 0, 0, 0), MMSYSERR_INVALPARAM);
  // A failed open sets the handle to 0, even though it held 77 before.
  EXPECT_EQ(other, 0u);
  // 0x30000 is a callback kind, and it is refused here.
  EXPECT_EQ(waveInOpen(&other, 0, &f, 0, 0, 0x30000 /* a callback kind */), MMSYSERR_INVALPARAM);
  EXPECT_EQ(waveInPrepareHeader(h, nullptr, kHdr), MMSYSERR_INVALPARAM);
  EXPECT_EQ(waveInPrepareHeader(h, &b.header, 32), MMSYSERR_INVALPARAM);
  EXPECT_EQ(waveInPrepareHeader(h, &no_data, kHdr), MMSYSERR_INVALPARAM);
  EXPECT_EQ(waveInPrepareHeader(h, &empty.header, kHdr), MMSYSERR_INVALPARAM);
  EXPECT_EQ(waveInAddBuffer(h, nullptr, kHdr), MMSYSERR_INVALPARAM);
  EXPECT_EQ(waveInUnprepareHeader(h, nullptr, kHdr), MMSYSERR_INVALPARAM);
  EXPECT_EQ(waveInGetDevCapsA(0, nullptr, sizeof(WAVEINCAPSA)), MMSYSERR_INVALPARAM);
  EXPECT_EQ(waveInGetErrorTextA(1, nullptr, 8), MMSYSERR_INVALPARAM);
  EXPECT_EQ(waveInGetErrorTextA(1, text, 0), MMSYSERR_INVALPARAM);
  EXPECT_EQ(waveInClose(h), MMSYSERR_NOERROR);
}

struct FormatCase {
  const char* name;
  WAVEFORMATEX format;
  MMRESULT expected;
};

// The change is a captureless lambda converted to a function pointer. It alters one field of the
// otherwise valid format at `rate`.
WAVEFORMATEX With(std::uint32_t rate, void (*change)(WAVEFORMATEX&)) {
  WAVEFORMATEX f = Format(rate);
  change(f);
  return f;
}

// The byte rate 2 × rate must fit in int32. 1073741823 gives 2147483646, which is accepted.
// 1073741824 gives 2147483648, which is refused. The byte rate must also equal exactly 2 × rate,
// and the tag, channel count, bit count and block align must match 16-bit mono PCM.
TEST_F(WaveInTest, OpenAcceptsOnly16BitMonoPcmAtAUsableRate) {
  const FormatCase cases[] = {
      {"5512 Hz", Format(5512), MMSYSERR_NOERROR},
      {"48000 Hz", Format(48000), MMSYSERR_NOERROR},
      {"largest rate whose byte rate fits", Format(1073741823), MMSYSERR_NOERROR},
      {"rate 0", Format(0), WAVERR_BADFORMAT},
      {"negative rate stored unsigned", With(0, [](WAVEFORMATEX& f) {
         // −8000 stored unsigned is 4294959296. Doubling it wraps to 4294951296, so the pair is
         // consistent modulo 2^32 and yet must still be refused.
         f.nSamplesPerSec = static_cast<std::uint32_t>(-8000);
         f.nAvgBytesPerSec = 2 * f.nSamplesPerSec;
       }), WAVERR_BADFORMAT},
      {"byte rate beyond int32", Format(1073741824), WAVERR_BADFORMAT},
      {"1.1e9 Hz", Format(1100000000), WAVERR_BADFORMAT},
      {"tag 3 (float)", With(8000, [](WAVEFORMATEX& f) { f.wFormatTag = 3; }), WAVERR_BADFORMAT},
      {"stereo", With(8000, [](WAVEFORMATEX& f) { f.nChannels = 2; }), WAVERR_BADFORMAT},
      {"8 bits", With(8000, [](WAVEFORMATEX& f) { f.wBitsPerSample = 8; }), WAVERR_BADFORMAT},
      {"block align 4", With(8000, [](WAVEFORMATEX& f) { f.nBlockAlign = 4; }), WAVERR_BADFORMAT},
      {"byte rate off by one",
       With(8000, [](WAVEFORMATEX& f) { f.nAvgBytesPerSec += 1; }), WAVERR_BADFORMAT},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The handle starts at 99 so that a failed open visibly resets it to 0.
    HWAVEIN h = 99;
    EXPECT_EQ(waveInOpen(&h, 0, &c.format, 0, 0, 0), c.expected);
    if (c.expected == MMSYSERR_NOERROR) {
      EXPECT_NE(h, 0u);
      // The backend records every open that reaches it, together with the rate it was asked for.
      EXPECT_EQ(backend_->Opens().back().rate, c.format.nSamplesPerSec);
      EXPECT_EQ(waveInClose(h), MMSYSERR_NOERROR);
    } else {
      EXPECT_EQ(h, 0u);
    }
  }
  // Only the three accepted cases appear in the backend's log of opens.
  EXPECT_EQ(backend_->Opens().size(), 3u);  // refused formats never reach the device
}

TEST_F(WaveInTest, OpenReportsMissingDevicesAndRatesTheDeviceRefuses) {
  const WAVEFORMATEX f = Format(44100);
  HWAVEIN h = 0;
  // With two names, only device ids 0 and 1 exist, and 0xFFFFFFFF is treated as a missing device
  // too.
  EXPECT_EQ(waveInOpen(&h, 2, &f, 0, 0, 0), MMSYSERR_BADDEVICEID);  // two devices: 0 and 1
  EXPECT_EQ(waveInOpen(&h, 0xFFFFFFFF, &f, 0, 0, 0), MMSYSERR_BADDEVICEID);
  // The format passes the layer's own checks, but the device refuses 44100 Hz, and that refusal
  // also comes back as WAVERR_BADFORMAT.
  backend_->SetRateAccepted([](std::uint32_t rate) { return rate <= 22050; });
  EXPECT_EQ(waveInOpen(&h, 1, &f, 0, 0, 0), WAVERR_BADFORMAT);
  Use(Fill::kManual, {});
  EXPECT_EQ(waveInGetNumDevs(), 0u);
  EXPECT_EQ(waveInOpen(&h, 0, &f, 0, 0, 0), MMSYSERR_BADDEVICEID);
  EXPECT_EQ(h, 0u);
}

// An injected result is returned instead of performing the call, so the failed start leaves the
// device stopped. The tests lift the injection by setting MMSYSERR_NOERROR.
TEST_F(WaveInTest, InjectedFailureFailsTheCallWithoutEffect) {
  Buffer b(16);
  HWAVEIN h = Open();
  ASSERT_EQ(waveInPrepareHeader(h, &b.header, kHdr), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInAddBuffer(h, &b.header, kHdr), MMSYSERR_NOERROR);
  backend_->FailCall("waveInStart", MMSYSERR_NOMEM);
  EXPECT_EQ(waveInStart(h), MMSYSERR_NOMEM);
  EXPECT_EQ(backend_->Feed(8), 0u);  // not started
  backend_->FailCall("waveInStart", MMSYSERR_NOERROR);
  EXPECT_EQ(waveInStart(h), MMSYSERR_NOERROR);
  EXPECT_EQ(backend_->Feed(8), 8u);
  Release(h, b);
  const std::vector<std::string> expected = {
      "waveInOpen", "waveInPrepareHeader", "waveInAddBuffer", "waveInStart", "waveInStart",
      "waveInReset", "waveInUnprepareHeader", "waveInClose"};
  // Failed calls are logged too, which is why waveInStart appears twice; Release adds the last
  // three entries.
  EXPECT_EQ(backend_->Calls(), expected);
}

// Each code must give a NUL-terminated text of more than 10 characters that is not an "Unknown"
// text. The pairwise check skips only (BADDEVICEID, NODRIVER), which sit at indices 1 and 4 in
// this order.
TEST(WaveInErrorText, EveryCodeHasItsOwnText) {
  const MMRESULT codes[] = {MMSYSERR_ERROR,       MMSYSERR_BADDEVICEID, MMSYSERR_ALLOCATED,
                            MMSYSERR_INVALHANDLE, MMSYSERR_NODRIVER,    MMSYSERR_NOMEM,
                            MMSYSERR_INVALPARAM,  WAVERR_BADFORMAT,     WAVERR_STILLPLAYING,
                            WAVERR_UNPREPARED};
  std::vector<std::string> texts;
  for (MMRESULT code : codes) {
    char text[200];
    // The text is prefilled with 'x' so that a missing terminator shows up in the memchr check.
    std::memset(text, 'x', sizeof text);
    ASSERT_EQ(waveInGetErrorTextA(code, text, sizeof text), MMSYSERR_NOERROR);
    ASSERT_NE(std::memchr(text, '\0', sizeof text), nullptr) << code;
    texts.emplace_back(text);
    EXPECT_GT(texts.back().size(), 10u) << code;
    EXPECT_EQ(texts.back().find("Unknown"), std::string::npos) << code;
  }
  // Only "no device" and "no driver" share a text: to the user both mean there is no input.
  for (std::size_t i = 0; i < texts.size(); ++i)
    for (std::size_t j = i + 1; j < texts.size(); ++j)
      if (!(codes[i] == MMSYSERR_BADDEVICEID && codes[j] == MMSYSERR_NODRIVER)) {
        EXPECT_NE(texts[i], texts[j]) << codes[i] << " " << codes[j];
      }
  // Index 1 is MMSYSERR_BADDEVICEID and index 7 is WAVERR_BADFORMAT in `codes`.
  EXPECT_EQ(texts[1], "No sound input device is available.");
  EXPECT_EQ(texts[7],
            "The sound input does not support the requested format (16-bit mono at this sample "
            "rate).");
}

// Unknown codes are printed in decimal as unsigned, for example 4000000000. A short buffer gets
// size − 1 characters and a NUL: size 8 gives "Unknown", size 4 gives "The" and size 1 gives "".
TEST(WaveInErrorText, UnknownCodesAndShortBuffers) {
  struct Case {
    MMRESULT code;
    std::uint32_t size;
    const char* expected;
  } cases[] = {
      {99, 200, "Unknown wave input error 99."},
      {4000000000u, 200, "Unknown wave input error 4000000000."},
      {99, 8, "Unknown"},
      {WAVERR_BADFORMAT, 4, "The"},
      {WAVERR_BADFORMAT, 1, ""},
  };
  for (const Case& c : cases) {
    char text[256];
    std::memset(text, 'x', sizeof text);
    ASSERT_EQ(waveInGetErrorTextA(c.code, text, c.size), MMSYSERR_NOERROR);
    EXPECT_STREQ(text, c.expected);
    // The byte at text[size] must keep its 'x', so nothing is written past the given size.
    EXPECT_EQ(text[c.size], 'x') << "wrote beyond the given size";
  }
}

// szPname holds 32 bytes. A 3-character name is padded with NULs, a 31-character name ends in one
// NUL, and a 40-character name is cut to 32 bytes with no NUL.
TEST_F(WaveInTest, CapabilitiesFillAtMostTheGivenSize) {
  const std::string n31(31, 'a'), n40 = std::string(32, 'b') + "cccccccc";
  Use(Fill::kManual, {"Mic", n31, n40});
  EXPECT_EQ(waveInGetNumDevs(), 3u);
  struct Case {
    std::uint32_t device;
    std::string expected_field;  // all 32 bytes of szPname
  } cases[] = {
      {0, std::string("Mic") + std::string(29, '\0')},
      {1, n31 + '\0'},
      {2, std::string(32, 'b')},  // fills the field, no NUL
  };
  for (const Case& c : cases) {
    WAVEINCAPSA caps;
    // The structure is filled with 0xAB so that bytes the call did not write can be recognised.
    std::memset(static_cast<void*>(&caps), 0xAB, sizeof caps);
    // The test expects wChannels to lie within the first 46 bytes and wReserved1 beyond them.
    ASSERT_EQ(waveInGetDevCapsA(c.device, &caps, 46), MMSYSERR_NOERROR);
    EXPECT_EQ(std::string(caps.szPname, 32), c.expected_field);
    EXPECT_EQ(caps.wChannels, 1);
    EXPECT_EQ(caps.wReserved1, 0xABAB) << "wrote beyond 46 bytes";
  }
  WAVEINCAPSA caps;
  std::memset(static_cast<void*>(&caps), 0xAB, sizeof caps);
  // With only 8 bytes allowed, the name's first byte keeps its fill, so the name lies beyond byte
  // 8.
  ASSERT_EQ(waveInGetDevCapsA(0, &caps, 8), MMSYSERR_NOERROR);
  EXPECT_EQ(static_cast<unsigned char>(caps.szPname[0]), 0xAB);
  EXPECT_EQ(waveInGetDevCapsA(3, &caps, 46), MMSYSERR_BADDEVICEID);
}

// 800 bytes is 400 samples. The paced backend fills them on its own thread, and a step of exactly
// one between neighbours shows the fill has no gap and no repeat.
TEST_F(WaveInTest, PacedBufferFillsAsynchronouslyWithConsecutiveSamples) {
  Use(Fill::kPaced);
  Buffer b(2 * 400);  // 50 ms at 8000 Hz
  HWAVEIN h = Record(b);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The loop gives up after 5 seconds; the assertion that follows then reports the missing done
  // bit.
  while ((b.Flags() & WHDR_DONE) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_NE(b.Flags() & WHDR_DONE, 0u);
  EXPECT_EQ(b.header.dwBytesRecorded, 800u);
  for (std::size_t i = 1; i < 400; ++i) ASSERT_EQ(b.Sample(i), b.Sample(i - 1) + 1) << i;
  Release(h, b);
}

// Reset at arbitrary moments while the audio thread is writing: once reset returns, the buffer
// must never change again.
TEST_F(WaveInTest, ResetWhileFillingLeavesTheBufferAlone) {
  Use(Fill::kPaced);
  for (int round = 0; round < 40; ++round) {
    // 2,000,000 bytes at 1,000,000 Hz is one second of sound, far longer than the wait before the
    // reset.
    Buffer b(2 * 1000000);  // large, so the reset usually lands mid-fill
    HWAVEIN h = Open(1000000);
    ASSERT_EQ(waveInPrepareHeader(h, &b.header, kHdr), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInStart(h), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInAddBuffer(h, &b.header, kHdr), MMSYSERR_NOERROR);
    // The wait grows from 500 µs to 500 + 97 × 39 = 4283 µs, so the resets land at varied points
    // in the fill.
    std::this_thread::sleep_for(std::chrono::microseconds(500 + 97 * round));
    ASSERT_EQ(waveInReset(h), MMSYSERR_NOERROR);
    ASSERT_NE(b.Flags() & WHDR_DONE, 0u);
    const std::uint32_t recorded = b.header.dwBytesRecorded;
    const std::vector<char> snapshot = b.data;
    // If the audio thread were still writing after the reset, these 3 ms would show the change.
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    ASSERT_EQ(b.header.dwBytesRecorded, recorded);
    ASSERT_TRUE(b.data == snapshot) << "round " << round;
    ASSERT_EQ(waveInUnprepareHeader(h, &b.header, kHdr), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInClose(h), MMSYSERR_NOERROR);
  }
}

// The device could be neither reset nor stopped, and the buffer's memory is freed while the audio
// thread is still filling it: the free takes the buffer back first, so nothing writes into freed
// memory (the sanitizer builds abort on such a write) and the device can then be closed.
TEST_F(WaveInTest, FreeingAQueuedBufferWhoseDeviceWouldNotStopTakesItBackFirst) {
  Use(Fill::kPaced);
  for (int round = 0; round < 10; ++round) {
    const std::size_t bytes = 2 * 1000000;
    // One second of samples at 1,000,000 Hz, in memory from the global allocator, so that
    // GlobalFree is the path that releases it.
    const HGLOBAL mem = GlobalAlloc(GMEM_ZEROINIT, bytes);
    WAVEHDR header;
    header.lpData = GlobalLock(mem);
    header.dwBufferLength = bytes;
    HWAVEIN h = Open(1000000);
    ASSERT_EQ(waveInPrepareHeader(h, &header, kHdr), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInStart(h), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInAddBuffer(h, &header, kHdr), MMSYSERR_NOERROR);
    // The wait varies from 300 µs to 300 + 211 × 9 = 2199 µs before the device is made unable to
    // stop.
    std::this_thread::sleep_for(std::chrono::microseconds(300 + 211 * round));
    backend_->FailCall("waveInReset", MMSYSERR_ERROR);
    backend_->FailCall("waveInStop", MMSYSERR_ERROR);
    EXPECT_EQ(waveInReset(h), MMSYSERR_ERROR);
    EXPECT_EQ(waveInStop(h), MMSYSERR_ERROR);
    EXPECT_EQ(waveInClose(h), WAVERR_STILLPLAYING);  // the buffer is still queued
    // GlobalFree returns 0 on success. Afterwards the header must show the buffer taken out of the
    // queue and marked done.
    ASSERT_EQ(GlobalFree(mem), 0u);
    EXPECT_NE(header.dwFlags.load(std::memory_order_acquire) & WHDR_DONE, 0u);
    EXPECT_EQ(header.dwFlags.load() & WHDR_INQUEUE, 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(3));  // the stream still runs
    // With the failures lifted, the close, which was refused earlier, now succeeds and the stream
    // count returns to 0.
    backend_->FailCall("waveInReset", 0);
    backend_->FailCall("waveInStop", 0);
    EXPECT_EQ(waveInClose(h), MMSYSERR_NOERROR);
    EXPECT_EQ(backend_->OpenStreams(), 0u);
  }
}

// Counts done notices and checks that each one comes after the done bit is visible.
struct DoneCounter {
  // Counts a notice as early when the watched header's done bit is not yet visible. It also
  // records the calling thread, so a test can check where notices come from.
  static void Notify(void* context) {
    auto* self = static_cast<DoneCounter*>(context);
    if (self->watched != nullptr &&
        (self->watched->dwFlags.load(std::memory_order_acquire) & WHDR_DONE) == 0)
      self->before_bit.fetch_add(1);
    self->thread_id = std::this_thread::get_id();
    self->calls.fetch_add(1);
  }
  const WAVEHDR* watched = nullptr;
  std::atomic<int> calls{0};
  std::atomic<int> before_bit{0};
  std::thread::id thread_id;
  // The notifier carries this object's address as its context, so the counter must outlive its
  // registration.
  WaveDoneNotifier notifier{&Notify, this};
};

class DoneNotice : public WaveInTest {
 protected:
  // Clears the global notifier so that a counter from a finished test is never called by a later
  // one.
  void TearDown() override {
    waveInSetDoneNotifier(nullptr);
    WaveInTest::TearDown();
  }
};

// Every way a queued buffer becomes done is heard once, right after its bit is set.
TEST_F(DoneNotice, EveryDoneBitIsHeardOnceRightAfterItIsSet) {
  // In each case, a 32-sample buffer becomes done once, whether by feeding 5 + 27 samples, by an
  // instant fill on queueing, by a reset, or by a full buffer followed by a stop. Release
  // afterwards must add no second notice.
  struct Case {
    const char* name;
    Fill fill;
    void (*finish)(ScriptedBackend& backend, HWAVEIN h);
  } cases[] = {
      {"the last sample fed", Fill::kManual,
       [](ScriptedBackend& b, HWAVEIN) { b.Feed(5); b.Feed(27); }},
      {"filled at once when queued", Fill::kInstant, [](ScriptedBackend&, HWAVEIN) {}},
      {"reset of a partly filled buffer", Fill::kManual,
       [](ScriptedBackend& b, HWAVEIN h) { b.Feed(3); waveInReset(h); }},
      {"stop of a buffer that just filled", Fill::kManual,
       [](ScriptedBackend& b, HWAVEIN h) { b.Feed(32); waveInStop(h); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Use installs a fresh backend in each round, so the cases share no state.
    Use(c.fill);
    Buffer b(64);  // 32 samples
    DoneCounter counter;
    counter.watched = &b.header;
    waveInSetDoneNotifier(&counter.notifier);
    HWAVEIN h = Record(b);
    c.finish(*backend_, h);
    EXPECT_NE(b.Flags() & WHDR_DONE, 0u);
    EXPECT_EQ(counter.calls, 1);
    EXPECT_EQ(counter.before_bit, 0);
    Release(h, b);
    EXPECT_EQ(counter.calls, 1) << "a done buffer was announced again";
  }
}

// A failure a backend finds after the open returned is kept for its device (the first one: the
// one the user is told about), is heard like a finished buffer, and goes with the device.
TEST_F(DoneNotice, AFailureFoundLaterIsKeptForItsDeviceAndHeard) {
  Buffer b(64);
  DoneCounter counter;
  waveInSetDoneNotifier(&counter.notifier);
  const HWAVEIN h = Record(b);
  EXPECT_EQ(waveInGetDeviceError(h), MMSYSERR_NOERROR);
  backend_->FailInBackground(MMSYSERR_NODRIVER);
  EXPECT_EQ(waveInGetDeviceError(h), MMSYSERR_NODRIVER);
  EXPECT_EQ(counter.calls, 1);
  backend_->FailInBackground(MMSYSERR_ERROR);
  EXPECT_EQ(waveInGetDeviceError(h), MMSYSERR_NODRIVER);
  EXPECT_EQ(counter.calls, 1) << "the same device's failure was announced twice";
  EXPECT_EQ(b.Flags() & WHDR_DONE, 0u) << "a failure is no finished buffer";
  Release(h, b);
  // After the close, the handle is gone, and asking for its error returns MMSYSERR_INVALHANDLE.
  EXPECT_EQ(waveInGetDeviceError(h), MMSYSERR_INVALHANDLE);
  // `b` was unprepared by Release, so Record can prepare and queue it again.
  const HWAVEIN again = Record(b);
  EXPECT_EQ(waveInGetDeviceError(again), MMSYSERR_NOERROR) << "a new device starts clean";
  Release(again, b);
}

TEST_F(DoneNotice, NothingIsHeardWhileABufferIsFillingOrStoppedHalfFull) {
  Buffer b(64);
  DoneCounter counter;
  waveInSetDoneNotifier(&counter.notifier);
  HWAVEIN h = Record(b);
  // 31 of the 32 samples leave the buffer one short of done.
  backend_->Feed(31);
  EXPECT_EQ(waveInStop(h), MMSYSERR_NOERROR);  // stays queued
  EXPECT_EQ(counter.calls, 0);
  EXPECT_EQ(waveInStart(h), MMSYSERR_NOERROR);
  backend_->Feed(1);
  EXPECT_EQ(counter.calls, 1);
  Release(h, b);
}

// Notices from the paced backend come from a thread other than the test's.
TEST_F(DoneNotice, ThePacedBackendAnnouncesOnItsOwnThread) {
  Use(Fill::kPaced);
  Buffer b(2 * 400);  // 50 ms at 8000 Hz
  DoneCounter counter;
  counter.watched = &b.header;
  waveInSetDoneNotifier(&counter.notifier);
  HWAVEIN h = Record(b);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (counter.calls == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(counter.calls, 1);
  EXPECT_EQ(counter.before_bit, 0);
  EXPECT_NE(counter.thread_id, std::this_thread::get_id());
  Release(h, b);
}

TEST_F(DoneNotice, ARemovedOrReplacedNotifierIsNeverCalledAgain) {
  DoneCounter first, second;
  waveInSetDoneNotifier(&first.notifier);
  // Registering a second notifier replaces the first, so `first` never hears the done buffer.
  waveInSetDoneNotifier(&second.notifier);
  Buffer b(64);
  HWAVEIN h = Record(b);
  backend_->Feed(32);
  EXPECT_EQ(first.calls, 0);
  EXPECT_EQ(second.calls, 1);
  // Clearing the notifier means the next done buffer is announced to no one.
  waveInSetDoneNotifier(nullptr);
  ASSERT_EQ(waveInAddBuffer(h, &b.header, kHdr), MMSYSERR_NOERROR);
  backend_->Feed(32);
  EXPECT_NE(b.Flags() & WHDR_DONE, 0u);
  EXPECT_EQ(second.calls, 1);
  Release(h, b);
}

// The audio side may be inside a callback with the pointer when the window side takes it back:
// Take must not return before that callback has let go.
TEST(CallbackSlot, TakeWaitsForTheAudioSideToLetGo) {
  CallbackSlot<int> slot;
  int value = 0;
  slot.Publish(&value);
  std::atomic<bool> inside{false}, released{false};
  std::thread audio([&] {
    CallbackSlot<int>::Use use(slot);
    ASSERT_EQ(use.get(), &value);
    inside = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    released = true;
  });
  while (!inside) std::this_thread::yield();
  EXPECT_EQ(slot.Take(), &value);
  EXPECT_TRUE(released) << "Take returned while a callback still held the pointer";
  audio.join();
  // After Take, the slot no longer holds `value`, so TryClear with that pointer fails and the
  // audio side sees nullptr.
  EXPECT_FALSE(slot.TryClear(&value));  // the window side took it: the audio side may not hand it back
  CallbackSlot<int>::Use after(slot);
  EXPECT_EQ(after.get(), nullptr);
}

TEST(GlobalMemory, AllocLockFreeAndStaleHandles) {
  // The count starts from whatever blocks are live already, so only this test's own blocks are
  // compared.
  const std::size_t live = GlobalLiveBlocks();
  HGLOBAL a = GlobalAlloc(GMEM_ZEROINIT, 4096);
  HGLOBAL b = GlobalAlloc(GMEM_FIXED, 16);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  EXPECT_NE(a, b);
  EXPECT_EQ(GlobalLiveBlocks(), live + 2);
  char* p = GlobalLock(a);
  ASSERT_NE(p, nullptr);
  // Locking again returns the same address, and GMEM_ZEROINIT has zeroed all 4096 bytes.
  EXPECT_EQ(GlobalLock(a), p);
  EXPECT_EQ(std::vector<char>(p, p + 4096), std::vector<char>(4096, 0));

  // GlobalFree returns 0 on success and returns the handle itself when it fails.
  EXPECT_EQ(GlobalFree(a), 0u);
  EXPECT_EQ(GlobalFree(a), a);  // a second free fails instead of freeing twice
  EXPECT_EQ(GlobalLock(a), nullptr);
  HGLOBAL c = GlobalAlloc(GMEM_ZEROINIT, 4096);
  // Freed handle values are never handed out again, so a stale handle keeps failing even after new
  // blocks are allocated.
  EXPECT_NE(c, a);  // never reused
  EXPECT_EQ(GlobalFree(a), a);
  EXPECT_EQ(GlobalLock(0), nullptr);
  EXPECT_EQ(GlobalFree(0), 0u);
  EXPECT_EQ(GlobalFree(123456789), 123456789u);
  // A size of 0 and a size of 2^40 bytes both fail and return the 0 handle.
  EXPECT_EQ(GlobalAlloc(GMEM_ZEROINIT, 0), 0u);
  EXPECT_EQ(GlobalAlloc(GMEM_ZEROINIT, std::size_t{1} << 40), 0u);
  EXPECT_EQ(GlobalFree(b), 0u);
  EXPECT_EQ(GlobalFree(c), 0u);
  EXPECT_EQ(GlobalLiveBlocks(), live);
}

}  // namespace
}  // namespace quorvel::platform

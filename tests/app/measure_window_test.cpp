// A recording read by quorvel-measure and the same samples played into the window through the
// scripted capture backend give the same readout, block by block: one block path, two shells.
#include <gtest/gtest.h>

#include <vector>

#include "app/form_fixture.h"
#include "measure/measure.h"
#include "measure/sound_files.h"

namespace quorvel::testing {
namespace {

using measure::Measurement;
using measure::SoundSource;

class MeasureWindow : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    LoopSignal(block_);
  }
  std::vector<std::int16_t> block_;
};

TEST_F(MeasureWindow, EveryBlockOfARecordingReadsAsTheWindowShowsIt) {
  TempDir dir;
  struct Case {
    const char* name;
    int rate, channels, format;
    Signal signal;
  } cases[] = {
      {"tone124.wav", 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, Tone(124, 0.3)},
      // Loud enough to overload its first block and quiet in the last: red and green traces.
      {"pluck110.wav", 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, Pluck(110, 0.7, 0.3, 0.5)},
      // Quiet blocks after the ring has died away keep the last peak, in both.
      {"pluck110.flac", 48000, 1, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, Pluck(110.4, 0.3, 0.9)},
      {"tone146.wav", 8000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, Tone(146.2, 0.1)},
  };
  // The window at its start-up settings: 5512 Hz, N = 8192, reference 0 dB, 10 dB/div, "Normal".
  ASSERT_EQ(parts_->lngSampleRate, 5512);
  ASSERT_EQ(parts_->dblBins, 8192);
  ASSERT_EQ(parts_->sngRefLevel, kStartRefLevel);
  ASSERT_EQ(parts_->sngDbPerDiv, kStartDbPerDiv);
  ASSERT_TRUE(parts_->optNormal->Value());
  ClickStartStop();

  bool saw_red = false, saw_green = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File(c.name);
    ASSERT_TRUE(WriteSound(path, c.rate, c.channels, c.format, 6.0, c.signal, 0.7));

    // The samples the program measures, as the capture would have recorded them.
    std::string error;
    auto source = SoundSource::OpenFile(path, error);
    ASSERT_NE(source, nullptr) << error;
    Resampler resampler(source->rate(), 5512, error);
    std::vector<std::int16_t> samples;
    measure::ConvertSound(*source, resampler, [&](std::span<const std::int16_t> s) {
      samples.insert(samples.end(), s.begin(), s.end());
    });
    source = SoundSource::OpenFile(path, error);
    Measurement m;
    ASSERT_TRUE(measure::Measure(*source, 5512, 8192, m, error)) << error;
    ASSERT_EQ(m.blocks.size(), samples.size() / 8192);

    // Each program run starts afresh; the window keeps its last peak from one file to the next,
    // so every file starts with a block that has one.
    for (const measure::BlockLine& b : m.blocks) {
      SCOPED_TRACE(b.index);
      block_.assign(samples.begin() + b.index * 8192, samples.begin() + (b.index + 1) * 8192);
      RecordBlockAndTick();
      EXPECT_EQ(parts_->Label12->Caption(), b.reading.readout);
      EXPECT_EQ(parts_->lngTraceColor, b.reading.trace_color);
      EXPECT_EQ(parts_->dblTrace1[b.reading.peak_bin], b.reading.peak_level_db);
      (b.reading.trace_color == kTraceRed ? saw_red : saw_green) = true;
    }
  }
  EXPECT_TRUE(saw_red);
  EXPECT_TRUE(saw_green);
}

}  // namespace
}  // namespace quorvel::testing

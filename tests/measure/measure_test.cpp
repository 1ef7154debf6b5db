// quorvel-measure on generated recordings: formats and rates, blocks and the dropped tail, the
// strongest block, the advice, the command line, every error with its exit status, --json.
#include "measure/measure.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>

#include "audio/block_stream.h"
#include "measure/sound_files.h"
#include "sound/test_signals.h"
#include "presets/belt_advice.h"
#include "presets/belt_presets.h"

namespace quorvel::measure {
namespace {

using testing::Pluck;
using testing::TempDir;
using testing::Tone;
using testing::WriteSound;

// Opens the file and measures it in one step, at 5512 Hz in blocks of 8192 unless the caller picks
// others. Measure runs only when the source opened, so `error` holds the reason from whichever
// step failed.
bool MeasurePath(const std::string& path, Measurement& m, std::string& error,
                 std::int32_t rate = 5512, std::int32_t bins = 8192) {
  auto source = SoundSource::OpenFile(path, error);
  return source != nullptr && Measure(*source, rate, bins, m, error);
}

// Each case is written 3.2 s long, with the second channel at half gain where there are two, then
// read through the whole path at 5512 Hz and N = 8192.
TEST(MeasureRecording, ReadsTonesAndPlucksInEveryFormatAndRate) {
  TempDir dir;
  struct Case {
    const char* name;
    int rate, channels, format;
    testing::Signal signal;
    double hz;
    // The lossy Vorbis case allows 0.1 Hz; the others allow 0.05 Hz.
    double tolerance_hz;  // of the estimate
  } cases[] = {
      {"tone.wav", 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, Tone(124, 0.3), 124, 0.05},
      {"pluck.wav", 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, Pluck(110, 0.35, 0.2), 110, 0.05},
      {"pluck.flac", 48000, 1, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, Pluck(110, 0.35, 0.5), 110, 0.05},
      {"tone8k.wav", 8000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, Tone(146, 0.2), 146, 0.05},
      {"tone.aiff", 11025, 1, SF_FORMAT_AIFF | SF_FORMAT_FLOAT, Tone(142.3, 0.2), 142.3, 0.05},
      {"tone.ogg", 22050, 1, SF_FORMAT_OGG | SF_FORMAT_VORBIS, Tone(121, 0.3), 121, 0.1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The same folder is reused, and each case gets its own file name.
    const std::string path = dir.File(c.name);
    ASSERT_TRUE(WriteSound(path, c.rate, c.channels, c.format, 3.2, c.signal, 0.5));
    Measurement m;
    std::string error;
    ASSERT_TRUE(MeasurePath(path, m, error)) << error;
    EXPECT_EQ(m.file_rate, c.rate);
    EXPECT_EQ(m.channels, c.channels);
    // StrongestBlock gives null only for an empty block list, so a null here means the recording
    // gave no whole block.
    const BlockLine* best = StrongestBlock(m.blocks);
    ASSERT_NE(best, nullptr);
    // The whole-hertz reading is the peak bin's frequency rounded down, that bin lies within one
    // bin of the tone, and the estimate lies much closer.
    const double bin_hz = 5512.0 / 8192;
    const double peak_hz = best->reading.peak_bin * bin_hz;
    EXPECT_NEAR(peak_hz, c.hz, bin_hz);
    // The 1e-3 keeps a bin frequency that floating-point rounding puts a hair below a whole number
    // from losing a hertz when it is floored.
    EXPECT_EQ(ReadingHz(best->reading), static_cast<int>(std::floor(peak_hz + 1e-3)));
    EXPECT_NEAR(best->reading.estimate_hz, c.hz, c.tolerance_hz);
    EXPECT_EQ(best->reading.trace_color, kTraceGreen);
  }
}

// The reference here is an exact sine at sample k / 5512 s with zero phase. Any delay or gain
// error in the resampler would show as a difference of more than one step.
TEST(MeasureRecording, ConvertsToTheExactSineAtTheMeasuringRate) {
  // Whatever the file's rate and channels, the converted samples are the sine the capture would
  // have recorded at 5512 Hz, to the last bit but one: same amplitude, same phase, no delay.
  TempDir dir;
  struct Case {
    const char* name;
    int rate, channels;
    double hz, second_gain;
  } cases[] = {
      {"48000 Hz stereo, down", 48000, 2, 112, 0.5},
      {"44100 Hz mono, down", 44100, 1, 146.3, 1},
      {"8000 Hz mono, down by a fraction", 8000, 1, 1000, 1},
      {"2756 Hz mono, up", 2756, 1, 124, 1},
      {"5512 Hz mono, copied", 5512, 1, 60, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File("sine.wav");
    ASSERT_TRUE(WriteSound(path, c.rate, c.channels, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 3.0,
                           Tone(c.hz, 0.5), c.second_gain));
    std::string error;
    auto source = SoundSource::OpenFile(path, error);
    ASSERT_NE(source, nullptr) << error;
    Resampler resampler(source->rate(), 5512, error);
    ASSERT_TRUE(resampler.ok()) << error;
    std::vector<std::int16_t> samples;
    const Conversion conversion = ConvertSound(*source, resampler, [&](std::span<const std::int16_t> s) {
      samples.insert(samples.end(), s.begin(), s.end());
    });
    EXPECT_EQ(conversion.convert_error, "");
    // 3 s at 5512 Hz is 16536 samples; the converter may give a sample or two more or fewer at the
    // ends.
    EXPECT_NEAR(static_cast<double>(samples.size()), 3.0 * 5512, 2);
    // Mono keeps the written 0.5. Stereo with the second channel at 0.5 gain mixes to (0.5 + 0.25)
    // / 2 = 0.375.
    const double amplitude = 0.5 * (c.channels == 1 ? 1 : (1 + c.second_gain) / 2);
    const auto exact = Tone(c.hz, amplitude);
    int worst = 0;
    // 551 samples is 0.1 s at 5512 Hz, left out at each end where the resampler's filter rings.
    for (std::size_t k = 551; k + 551 < samples.size(); ++k)  // the edges ring: 0.1 s left out
      worst = std::max(
          worst, std::abs(samples[k] - QuantiseSample(static_cast<float>(exact(k / 5512.0)))));
    EXPECT_LE(worst, 1);
  }
}

// Blocks are cut as whole multiples of `bins`, and the rest is dropped. For example, 1.0 s gives
// 5512 samples: 5 blocks of 1024 and 392 dropped. 0.2 s gives about 1102 samples: 17 blocks of 64
// and 14 dropped.
TEST(MeasureRecording, CutsWholeBlocksAndDropsTheShortTail) {
  TempDir dir;
  struct Case { double seconds; std::int32_t bins; } cases[] = {{3.0, 8192}, {1.0, 1024}, {0.2, 64}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bins);
    const std::string path = dir.File("t.wav");
    ASSERT_TRUE(WriteSound(path, 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, c.seconds, Tone(124, 0.3)));
    Measurement m;
    std::string error;
    ASSERT_TRUE(MeasurePath(path, m, error, 5512, c.bins)) << error;
    // The resampler may give a sample or two more or fewer, so the count is checked within 2.
    EXPECT_NEAR(static_cast<double>(m.samples), c.seconds * 5512, 2.0);
    EXPECT_EQ(static_cast<std::int64_t>(m.blocks.size()), m.samples / c.bins);
    EXPECT_EQ(m.dropped_samples, m.samples % c.bins);
    for (const BlockLine& b : m.blocks)
      EXPECT_DOUBLE_EQ(b.start_s, static_cast<double>(b.index) * c.bins / 5512);
  }
}

TEST(MeasureRecording, TheSummaryTakesTheBlockWithTheStrongestPeak) {
  TempDir dir;
  // One block of 8192 at 5512 Hz lasts about 1.486 s. Each pluck starts 0.1 s into its own block.
  const double block_s = 8192.0 / 5512;
  // Three plucks, one per block: quiet at 124.5 Hz, loud at 146 Hz, middling at 110.4 Hz.
  const auto quiet = Pluck(124.5, 0.05, 0.1), loud = Pluck(146, 0.4, block_s + 0.1),
             middling = Pluck(110.4, 0.15, 2 * block_s + 0.1);
  const std::string path = dir.File("three.wav");
  // Three blocks plus 0.01 s at the file's own rate of 5512 Hz, so exactly three whole blocks are
  // cut.
  ASSERT_TRUE(WriteSound(path, 5512, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 3 * block_s + 0.01,
                         [&](double t) { return quiet(t) + loud(t) + middling(t); }));
  Measurement m;
  std::string error;
  ASSERT_TRUE(MeasurePath(path, m, error)) << error;
  ASSERT_EQ(m.blocks.size(), 3u);
  // The loud pluck in block 1 must win, even though the earlier plucks ring on into later blocks.
  EXPECT_EQ(StrongestBlock(m.blocks)->index, 1);
  EXPECT_EQ(ReadingHz(m.blocks[1].reading), 146);

  std::ostringstream text;
  Options o;
  // Default Options, with no model chosen on a command line, give the target of 110 Hz that the
  // advice line below is judged against.
  WriteText(text, path, o, m);
  EXPECT_NE(text.str().find("strongest block 1 at 1.486 s: 146 Hz"), std::string::npos) << text.str();
  // 146.0 − 110 = 36.0 Hz above the target, so the advice is to slacken the belt.
  EXPECT_NE(text.str().find("\n146.0 Hz, target 110: 36.0 Hz above, slacken the belt\n"), std::string::npos);

  // Equal peaks: the earliest block.
  std::vector<BlockLine> tie(3);
  // All three readings are the same except for the fourth field: 1.0 for block 0 and 5.0 for
  // blocks 1 and 2. Of the two that tie at the top, the earlier one, block 1, must be picked.
  for (int i = 0; i < 3; ++i) tie[i] = {i, 0.0, BlockReading{"110", kTraceGreen, 164, i == 0 ? 1.0 : 5.0, true, 110.0}};
  EXPECT_EQ(StrongestBlock(tie)->index, 1);
  // An empty list has no strongest block.
  EXPECT_EQ(StrongestBlock({}), nullptr);
}

// With only a file given, the defaults are model 10, position H (pos_h 1), 5512 Hz and 8192 bins.
// A model can be given by its index or its full name. Values can follow as the next argument or
// after "=", options can come in any order, and the position letter is read in either case.
TEST(ParseOptions, TakesTheWindowsChoicesAndNamesWhatItRefuses) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    int model;
    std::int16_t pos_h;
    std::int32_t rate, bins;
    const char* error;  // start of the reason when refused
    bool usage;
  } cases[] = {
      {{"a.wav"}, true, 10, 1, 5512, 8192, "", false},
      {{"a.wav", "--model", "400 - 620ie 2V", "--position", "V"}, true, 0, 0, 5512, 8192, "", false},
      {{"--model=2", "a.wav", "--rate=44100", "--bins", "64"}, true, 2, 1, 44100, 64, "", false},
      {{"a.wav", "--position", "h", "--bins=16384", "--rate", "48000"}, true, 10, 1, 48000, 16384, "", false},
      {{"a.wav", "--model", "11"}, false, 0, 0, 0, 0, "--model: no model \"11\"", false},
      {{"a.wav", "--model", "848"}, false, 0, 0, 0, 0, "--model: no model \"848\"", false},
      {{"a.wav", "--position", "X"}, false, 0, 0, 0, 0, "--position: \"X\" is neither H nor V", false},
      {{"a.wav", "--rate", "8000"}, false, 0, 0, 0, 0, "--rate: \"8000\" is not one of 48000", false},
      {{"a.wav", "--rate", "5512.0"}, false, 0, 0, 0, 0, "--rate: \"5512.0\" is not one of", false},
      {{"a.wav", "--bins", "100"}, false, 0, 0, 0, 0, "--bins: \"100\" is not one of 16384", false},
      {{"a.wav", "--bins", "32"}, false, 0, 0, 0, 0, "--bins: \"32\" is not one of", false},
      {{"a.wav", "--rate"}, false, 0, 0, 0, 0, "--rate: needs a value", true},
      {{"a.wav", "--loud"}, false, 0, 0, 0, 0, "--loud: unknown option", true},
      {{"a.wav", "-x"}, false, 0, 0, 0, 0, "-x: unknown option", true},
      {{"a.wav", "--json=yes"}, false, 0, 0, 0, 0, "--json: takes no value", true},
      {{"--json"}, false, 0, 0, 0, 0, "no sound file given", true},
  };
  for (const auto& c : cases) {
    // The second argument names the case best, because the first is always the file.
    SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : c.args[0]);
    Options o;
    std::string error;
    bool usage = false;
    // ParseOptions reports its refusal in `error`, and `usage` says whether the usage text should
    // follow. Only malformed command lines set it; out-of-range values do not.
    EXPECT_EQ(ParseOptions(c.args, o, error, usage), c.ok) << error;
    if (c.ok) {
      EXPECT_EQ(o.files, std::vector<std::string>{"a.wav"});
      EXPECT_EQ(o.model, c.model);
      EXPECT_EQ(o.pos_h, c.pos_h);
      EXPECT_EQ(o.rate, c.rate);
      EXPECT_EQ(o.bins, c.bins);
    } else {
      // rfind with position 0 is a starts-with test: the reason must begin with the expected text,
      // and more words may follow.
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
      EXPECT_EQ(usage, c.usage);
    }
  }
}

// Span and mass are accepted only as a pair, and tension only with both of them. Each figure is a
// plain decimal within its range, so exponents, units, "nan" and repeated points are refused. The
// unit name is read without regard to case.
TEST(ParseOptions, TakesTheBeltFiguresTogetherTheSeriesAndTheUnitInRange) {
  struct Case {
    std::vector<std::string> args;
    std::optional<double> span, mass, tension;
    const char* error;  // empty: accepted
    // The defaults of the fields each case may leave out: 3 plucks, a 2 Hz tolerance, newtons.
    int plucks = 3;
    double tolerance_hz = 2.0;
    TensionUnit unit = TensionUnit::kNewton;
  } cases[] = {
      {{"a.wav", "--span", "200", "--mass", "75"}, 200, 75, {}, ""},
      {{"a.wav", "--span=122.5", "--mass=8.4", "--tension", "145.2"}, 122.5, 8.4, 145.2, ""},
      {{"a.wav", "--span", "10000", "--mass", "0.1", "--tension", "100000"}, 10000, 0.1, 100000, ""},
      {{"a.wav", "--span", "200"}, {}, {}, {}, "--span: needs --mass too"},
      {{"a.wav", "--mass", "75"}, {}, {}, {}, "--mass: needs --span too"},
      {{"a.wav", "--tension", "145"}, {}, {}, {}, "--tension: needs --span and --mass"},
      {{"a.wav", "--span", "0", "--mass", "75"}, {}, {}, {}, "--span: \"0\" is not a span in millimetres from 1 to 10000"},
      {{"a.wav", "--span", "-200", "--mass", "75"}, {}, {}, {}, "--span: \"-200\" is not a span"},
      {{"a.wav", "--span", "2e2", "--mass", "75"}, {}, {}, {}, "--span: \"2e2\" is not a span"},
      {{"a.wav", "--span", "200mm", "--mass", "75"}, {}, {}, {}, "--span: \"200mm\" is not a span"},
      {{"a.wav", "--span", "200", "--mass", "1.2.3"}, {}, {}, {}, "--mass: \"1.2.3\" is not a mass in grams per metre from 0.1 to 10000"},
      {{"a.wav", "--span", "200", "--mass", "."}, {}, {}, {}, "--mass: \".\" is not a mass"},
      {{"a.wav", "--span", "200", "--mass", "75", "--tension", "100001"}, {}, {}, {}, "--tension: \"100001\" is not a tension in newtons from 0.1 to 100000"},
      {{"a.wav", "--span", "200", "--mass", "75", "--tension", "nan"}, {}, {}, {}, "--tension: \"nan\" is not a tension"},
      {{"a.wav", "--plucks", "1", "--tolerance", "0.1"}, {}, {}, {}, "", 1, 0.1},
      {{"a.wav", "--plucks=10", "--tolerance=20"}, {}, {}, {}, "", 10, 20},
      {{"a.wav", "--span", "200", "--mass", "75", "--unit", "lbf"}, 200, 75, {}, "", 3, 2, TensionUnit::kPoundForce},
      {{"a.wav", "--unit=KGF", "--span", "200", "--mass", "75"}, 200, 75, {}, "", 3, 2, TensionUnit::kKilogramForce},
      {{"a.wav", "--plucks", "11"}, {}, {}, {}, "--plucks: \"11\" is not a number of plucks from 1 to 10"},
      {{"a.wav", "--plucks", "2.0"}, {}, {}, {}, "--plucks: \"2.0\""},
      {{"a.wav", "--tolerance", "0"}, {}, {}, {}, "--tolerance: \"0\" is not a tolerance in hertz from 0.1 to 20"},
      {{"a.wav", "--tolerance", "20.5"}, {}, {}, {}, "--tolerance: \"20.5\""},
      {{"a.wav", "--tolerance"}, {}, {}, {}, "--tolerance: needs a value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Options o;
    std::string error;
    bool usage = false;
    const bool ok = ParseOptions(c.args, o, error, usage);
    // An empty expected reason means the case must be accepted.
    EXPECT_EQ(ok, *c.error == '\0') << error;
    if (ok) {
      EXPECT_EQ(o.span_mm, c.span);
      EXPECT_EQ(o.mass_g_per_m, c.mass);
      EXPECT_EQ(o.tension_n, c.tension);
      EXPECT_EQ(o.plucks, c.plucks);
      // Exact double equality holds because these values are parsed from short decimal text and
      // compared with the same literals.
      EXPECT_EQ(o.tolerance_hz, c.tolerance_hz);
      EXPECT_EQ(o.unit, c.unit);
    } else {
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
  }
}

// Little-endian 16 and 32-bit fields of a canonical WAV header.
void Put16(std::vector<unsigned char>& b, std::size_t at, std::uint16_t v) {
  // Low byte first, as WAV stores its fields.
  b[at] = v & 0xFF;
  b[at + 1] = v >> 8;
}
void Put32(std::vector<unsigned char>& b, std::size_t at, std::uint32_t v) {
  // Byte i of the field holds bits 8i to 8i+7, so 0x12345678 is written as 78 56 34 12.
  for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 0xFF;
}

// In the canonical 44-byte header, offset 22 holds the channel count, 24 the rate, 28 the byte
// rate, 34 the bits per sample and 40 the data size. The 1 Hz case also sets the byte rate to 2 to
// match one 2-byte frame per second.
TEST(MeasureRecording, DamagedHeadersAreRefusedWithTheirReason) {
  TempDir dir;
  const std::string path = dir.File("good.wav");
  // 2 s at 8000 Hz, mono 16-bit: 16000 frames, or 32000 bytes after the header.
  ASSERT_TRUE(WriteSound(path, 8000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2.0, Tone(124, 0.3)));
  const auto good = testing::ReadBytes(path);
  // The fixed offsets below hold only if the data chunk header sits at byte 36, as checked here.
  ASSERT_EQ(std::string(good.begin() + 36, good.begin() + 40), "data");  // canonical 44-byte header
  // A file that is read gives the 16000 samples of its tone, or the 9000 left by a cut, except
  // the one whose header says 7 bits: libsndfile takes its 2-byte frames for two 8-bit samples
  // each, so it reads twice the samples at the same rate and the tone at half its frequency.
  struct Case {
    const char* name;
    std::function<void(std::vector<unsigned char>&)> damage;
    const char* error;  // start of the reason; empty: read, blocks measured
    std::int64_t frames;  // frames read
    double hz;            // the tone as read
  } cases[] = {
      {"no channels", [](auto& b) { Put16(b, 22, 0); }, "is not a sound file libsndfile reads", 0, 0},
      {"no rate", [](auto& b) { Put32(b, 24, 0); }, "is not a sound file libsndfile reads", 0, 0},
      {"rate of 1 Hz", [](auto& b) { Put32(b, 24, 1); Put32(b, 28, 2); }, "its rate of 1 Hz cannot be converted to 5512 Hz", 0, 0},
      {"7-bit samples, which libsndfile misreads as 8-bit ones", [](auto& b) { Put16(b, 34, 7); }, "", 32000, 62},
      {"not RIFF", [](auto& b) { b[0] = 'X'; }, "is not a sound file libsndfile reads", 0, 0},
      {"data size far beyond the file", [](auto& b) { Put32(b, 40, 0xFFFFFFF0u); }, "", 16000, 124},
      {"cut in the header", [](auto& b) { b.resize(30); }, "is not a sound file libsndfile reads", 0, 0},
      {"cut after the header", [](auto& b) { b.resize(44); }, "has no sound in it", 0, 0},
      {"cut inside the data", [](auto& b) { b.resize(44 + 2 * 9000); }, "", 9000, 124},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<unsigned char> bytes = good;
    // Every case starts from a fresh copy of the good bytes, so each damage stands alone.
    c.damage(bytes);
    std::string error;
    Measurement m;
    auto source = SoundSource::OpenMemory(bytes, error);
    // Blocks of 1024 are small enough that even the cut file, at about 6201 samples, gives whole
    // blocks to check.
    const bool ok = source != nullptr && Measure(*source, 5512, 1024, m, error);
    if (*c.error == '\0') {
      EXPECT_TRUE(ok) << error;
      // A data size beyond the file still reads the 16000 frames that are there. The cut at 44 + 2
      // × 9000 bytes leaves 9000 frames.
      EXPECT_EQ(m.file_frames, c.frames);
      // Every whole block reads the tone: at 5512 Hz in blocks of 1024, 124 Hz lies in bin 23
      // (123.80 Hz), whose reading is cut to whole hertz; 62 Hz lies between bins 11 and 12, so
      // only its finer estimate is checked. The cut file still gives 9000 * 5512 / 8000 = 6201
      // samples: six blocks.
      EXPECT_GE(m.blocks.size(), 6u);
      for (const BlockLine& b : m.blocks) {
        EXPECT_TRUE(b.reading.own_peak) << "block " << b.index;
        if (c.hz == 124) {
          EXPECT_EQ(b.reading.readout, "123") << "block " << b.index;
        }
        EXPECT_NEAR(b.reading.estimate_hz, c.hz, 0.3) << "block " << b.index;
      }
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
  }
}

// Every seed file in the fuzz corpus must open. Then every prefix of it, in steps of 7 bytes, must
// either measure or give a reason; a crash fails the test.
TEST(MeasureRecording, TheFuzzSeedsReadAndTheirCutsNeverCrash) {
  int seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(QUORVEL_MEASURE_CORPUS)) {
    SCOPED_TRACE(entry.path().filename().string());
    const auto bytes = testing::ReadBytes(entry.path().string());
    std::string error;
    auto source = SoundSource::OpenMemory(bytes, error);
    ASSERT_NE(source, nullptr) << error;
    Measurement m;
    // The seeds are shorter than a block of 8192: they read to the end and say so.
    EXPECT_FALSE(Measure(*source, 5512, 8192, m, error));
    EXPECT_EQ(error.rfind("is shorter than one block", 0), 0u) << error;
    // The frame count is set even when Measure refuses, which shows that the file was read to its
    // end.
    EXPECT_GT(m.file_frames, 0);
    // Every cut of the file either reads or is refused with a reason.
    for (std::size_t len = 0; len < bytes.size(); len += 7) {
      const std::vector<unsigned char> cut(bytes.begin(), bytes.begin() + len);
      std::string why;
      auto s = SoundSource::OpenMemory(cut, why);
      // 64 bins lets even short prefixes yield a block. `why` is left empty on success, so the
      // check below is an either-or.
      const bool ok = s != nullptr && Measure(*s, 5512, 64, m, why);
      // Success must leave no reason, and failure must give one.
      EXPECT_NE(ok, !why.empty()) << len;
    }
    ++seeds;
  }
  // Guards against an empty or wrongly set corpus folder passing with nothing checked.
  EXPECT_GE(seeds, 5);
}

// ---- the built program, run as users and scripts run it

struct Result {
  // `status` is the exit code only when `exited` is true; otherwise it stays −1.
  bool exited = false;  // false: killed by a signal (a crash)
  int status = -1;
  std::string out, err;
};

// Wraps the argument in single quotes for the shell. Each embedded quote becomes '\'' (close, an
// escaped quote, reopen), so it's becomes 'it'\''s'. Spaces and double quotes in file names reach
// the program unchanged.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs the built program through the shell, with stdout and stderr sent to files in `dir`. Each
// run overwrites them, so the result holds only this run's output.
Result RunProgram(const TempDir& dir, const std::vector<std::string>& args) {
  std::string cmd = Quote(QUORVEL_MEASURE_EXE);
  for (const auto& a : args) cmd += " " + Quote(a);
  cmd += " >" + Quote(dir.File("out.txt")) + " 2>" + Quote(dir.File("err.txt"));
  const int rc = std::system(cmd.c_str());
  Result r;
  // The raw value from system is a wait status, decoded with the POSIX macros.
  r.exited = WIFEXITED(rc);
  r.status = r.exited ? WEXITSTATUS(rc) : -1;
  const auto out = testing::ReadBytes(dir.File("out.txt")), err = testing::ReadBytes(dir.File("err.txt"));
  r.out.assign(out.begin(), out.end());
  r.err.assign(err.begin(), err.end());
  return r;
}

// Counts newline characters, so a last line without a newline is not counted.
int Lines(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

// getline drops each newline, and a final empty line after the last newline gives no entry.
std::vector<std::string> SplitLines(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// A number to a tenth, as the report prints tensions.
std::string Fixed1(double v) {
  char buf[32];
  // The report's tensions are compared as text, so the test formats them the same way, with %.1f.
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

// Every failure must exit with 2, print nothing on stdout, and put exactly one line on stderr, or
// five when the usage text follows.
TEST(MeasureProgram, EveryErrorIsOneLineNamingFileOrOptionWithStatus2) {
  TempDir dir;
  // dir.File("") is the folder's own path, for the "is a folder" case.
  const std::string good = dir.File("good.wav"), text = dir.File("notes.txt"),
                    empty = dir.File("empty.wav"), noframes = dir.File("noframes.wav"),
                    short_one = dir.File("short.wav"), missing = dir.File("missing.wav"),
                    folder = dir.File("");
  // 1.6 s is longer than one block of 1.486 s, so `good` measures. The 1.0 s file is too short,
  // and the 0.0 s file has no frames.
  ASSERT_TRUE(WriteSound(good, 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1.6, Tone(124, 0.3)));
  ASSERT_TRUE(WriteSound(short_one, 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1.0, Tone(124, 0.3)));
  ASSERT_TRUE(WriteSound(noframes, 8000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.0, Tone(124, 0.3)));
  testing::WriteBytes(text, {'b', 'e', 'l', 't', '\n'});
  testing::WriteBytes(empty, {});
  struct Case {
    std::vector<std::string> args;
    std::string message;  // the whole first line of stderr
    bool usage;           // usage lines follow
  } cases[] = {
      {{missing}, missing + ": cannot be opened: No such file or directory", false},
      {{folder}, folder + ": is a folder, not a sound file", false},
      {{text}, text + ": is not a sound file libsndfile reads: ", false},
      {{empty}, empty + ": is empty", false},
      {{noframes}, noframes + ": has no sound in it", false},
      {{short_one}, short_one + ": is shorter than one block: 1.000 s, a block of 8192 samples at 5512 Hz is 1.486 s", false},
      {{good, "--model", "999 4V"}, "--model: no model \"999 4V\" (--list-models shows the entries)", false},
      {{good, "--position", "Q"}, "--position: \"Q\" is neither H nor V", false},
      {{good, "--rate", "96000"}, "--rate: \"96000\" is not one of 48000 44100 22050 11025 5512", false},
      {{good, "--bins", "1000"}, "--bins: \"1000\" is not one of 16384 8192 4096 2048 1024 512 256 128 64", false},
      {{good, "--span", "200"}, "--span: needs --mass too (the belt's mass in grams per metre)", false},
      {{good, "--span", "200", "--mass", "0"}, "--mass: \"0\" is not a mass in grams per metre from 0.1 to 10000", false},
      {{good, "--plucks", "0"}, "--plucks: \"0\" is not a number of plucks from 1 to 10", false},
      {{good, "--plucks", "three"}, "--plucks: \"three\" is not a number of plucks from 1 to 10", false},
      {{good, "--tolerance", "-1"}, "--tolerance: \"-1\" is not a tolerance in hertz from 0.1 to 20", false},
      {{good, "--tolerance", "2Hz"}, "--tolerance: \"2Hz\" is not a tolerance in hertz from 0.1 to 20", false},
      {{good, "--span", "200", "--mass", "75", "--unit", "lbs"}, "--unit: \"lbs\" is none of N, lbf, kgf", false},
      {{good, "--unit", "kgf"}, "--unit: needs --span and --mass (without them no tension is given)", false},
      {{good, "--bins"}, "--bins: needs a value", true},
      {{good, "--verbose"}, "--verbose: unknown option", true},
      {{}, "no sound file given", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const Result r = RunProgram(dir, c.args);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.out.empty()) << r.out;
    // The first line of stderr, or all of stderr when it has no newline, since find then gives
    // npos.
    const std::string first = r.err.substr(0, r.err.find('\n'));
    const std::string expected = std::string("quorvel-measure: ") + c.message;
    // A message ending in a space expects libsndfile's own words after it, so only its start is
    // compared.
    if (c.message.back() == ' ') EXPECT_EQ(first.rfind(expected, 0), 0u) << first;  // + libsndfile's words
    else EXPECT_EQ(first, expected);
    // Four usage lines follow the error line when the command line itself is malformed.
    EXPECT_EQ(Lines(r.err), c.usage ? 5 : 1) << r.err;
  }
}

// 3.5 s at 5512 Hz is 19292 samples. Two blocks use 16384, leaving a tail of 2908 samples, about
// 0.528 s. The pluck starts at 1.6 s, so block 0 is silent and has no peak of its own.
TEST(MeasureProgram, ReportsEachBlockTheDroppedTailAndTheAdvice) {
  TempDir dir;
  const std::string path = dir.File("pluck.wav");
  ASSERT_TRUE(WriteSound(path, 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 3.5, Pluck(110.4, 0.3, 1.6)));
  // Model "400 - 620ie 2V" at position V gives the 112 Hz target checked below.
  const Result r = RunProgram(dir, {path, "--model", "400 - 620ie 2V", "--position", "V"});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::istringstream in(r.out);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 10u) << r.out;
  EXPECT_EQ(lines[0], path + ": 44100 Hz, 2 channels, 3.500 s; read at 5512 Hz in blocks of 8192 samples (1.486 s)");
  // A silent block reads 50 Hz, the readout at the plot's left edge, and reports the floor level
  // of −140.0 dB.
  EXPECT_EQ(lines[1], "block 0 at 0.000 s: 50 Hz (no peak of its own, the last one kept), level -140.0 dB, no overload");
  EXPECT_EQ(lines[2].rfind("block 1 at 1.486 s: 110 Hz (estimate 110.4", 0), 0u) << lines[2];
  EXPECT_NE(lines[2].find(" dB, no overload"), std::string::npos);
  EXPECT_EQ(lines[3].rfind("last 0.52", 0), 0u) << lines[3];
  EXPECT_NE(lines[3].find("is shorter than a block and not measured"), std::string::npos);
  EXPECT_EQ(lines[4].rfind("strongest block 1 at 1.486 s: 110 Hz (estimate 110.4", 0), 0u);
  EXPECT_EQ(lines[5], "model \"400 - 620ie 2V\", position V: target 112 Hz");
  // The advice on the estimate; the whole-hertz reading stays in the lines above.
  EXPECT_EQ(lines[6], "110.4 Hz, target 112: 1.6 Hz below, tighten the belt");
  // The pluck at 1.6 s on its own window, a series of one where three are wanted, and the band.
  EXPECT_EQ(lines[7].rfind("pluck 1 at 1.5", 0), 0u) << lines[7];
  EXPECT_NE(lines[7].find(": 110 Hz (estimate 110.4"), std::string::npos) << lines[7];
  EXPECT_EQ(lines[8].rfind("series of 1 pluck (3 wanted): mean 110.4", 0), 0u) << lines[8];
  EXPECT_NE(lines[8].find(": pluck again"), std::string::npos) << lines[8];
  // With the default tolerance of 2 Hz, 110.4 Hz lies within 112 ± 2, so the band says "in band"
  // even though the advice line says to tighten.
  EXPECT_EQ(lines[9], "110.4 Hz, target 112 ± 2: 1.6 Hz below, in band");
}

// A belt plucked three times in a room, as a microphone records it: each pluck within half a
// hertz, their mean within 0.3 Hz, nothing found in the noise around them; a fundamental weaker
// than its 2nd harmonic named beside the reading; a recording with no pluck says so.
TEST(MeasureProgram, PlucksInRoomNoiseTheirSeriesAndTheHarmonicHint) {
  // 14 s of 44100 Hz audio with plucks at about 2, 6.1 and 10.2 s. Each case is run once as JSON
  // and once as text, and the two are checked against each other.
  TempDir dir;
  constexpr int kRate = 44100;
  constexpr double kSeconds = 14;
  using testing::BeltPartials;
  // The fundamental at 61.6 Hz is three times weaker than its 2nd harmonic at 123.2 Hz, so the
  // reading follows 123.2 Hz and 61.6 Hz must appear as the hint.
  const std::vector<testing::Partial> loose = {{61.6, 0.1}, {123.2, 0.3}, {184.8, 0.1}};
  struct Case {
    const char* name;
    std::vector<testing::Strike> strikes;
    bool hum;                        // a steady 124 Hz hum under the room noise
    double hz;                       // every pluck's strongest partial
    std::optional<double> hint_hz;   // every pluck's hint
    const char* verdict;
  } cases[] = {
      {"three realistic plucks",
       {{2.0, BeltPartials(124.3, 0.3)}, {6.1, BeltPartials(124.3, 0.25), 0.3},
        {10.2, BeltPartials(124.3, 0.35), 0.2}},
       false, 124.3, std::nullopt, "steady"},
      {"a loose belt heard at its 2nd harmonic", {{2.0, loose}, {6.1, loose}, {10.2, loose}},
       false, 123.2, 61.6, "steady"},
      {"room noise and a hum, no pluck", {}, true, 0, std::nullopt, "pluck again"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An amplitude of 0.00316 is 20 · log10(0.00316) ≈ −50 dB of full scale.
    std::vector<double> background = testing::RoomNoise(kRate, kSeconds, 0.00316);  // -50 dBFS
    if (c.hum) {
      // The hum lies under the band, near a belt's pitch, yet must not be taken for a pluck.
      const auto hum = testing::Tones(kRate, kSeconds, {{124, 0.2}});
      for (std::size_t i = 0; i < hum.size(); ++i) background[i] += hum[i];
    }
    const std::string path = dir.File("belt.wav");
    ASSERT_TRUE(testing::WriteSamples(path, kRate, testing::Struck(kRate, kSeconds, c.strikes, background)));

    const Result json = RunProgram(dir, {path, "--model", "0", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    const auto doc = nlohmann::json::parse(json.out);
    const auto& plucks = doc["plucks"];
    ASSERT_EQ(plucks.size(), c.strikes.size()) << json.out;
    for (std::size_t i = 0; i < plucks.size(); ++i) {
      SCOPED_TRACE(i);
      // Each pluck must be placed within 40 ms of the time it was struck.
      EXPECT_NEAR(plucks[i]["time_s"].get<double>(), c.strikes[i].at_s, 0.04);
      EXPECT_NEAR(plucks[i]["estimate_hz"].get<double>(), c.hz, 0.5);
      // The whole-hertz reading: a bin either side of the pitch, rounded down.
      const int reading = plucks[i]["reading_hz"];
      // The peak bin may lie up to one bin (0.673 Hz) either side of the pitch, and the reading
      // rounds down. For 124.3 Hz, for example, readings from 122.63 to 124.97 pass, that is 123
      // or 124.
      EXPECT_GE(reading, c.hz - 1 - 5512.0 / 8192);
      EXPECT_LE(reading, c.hz + 5512.0 / 8192);
      EXPECT_EQ(plucks[i]["overload"], false);
      if (c.hint_hz) {
        EXPECT_NEAR(plucks[i]["harmonic_hint_hz"].get<double>(), *c.hint_hz, 0.3);
      } else {
        EXPECT_EQ(plucks[i]["harmonic_hint_hz"], nullptr);
      }
    }
    const auto& series = doc["series"];
    EXPECT_EQ(series["count"], c.strikes.size());
    EXPECT_EQ(series["verdict"], c.verdict);
    if (c.strikes.empty()) {
      EXPECT_EQ(series["mean_hz"], nullptr);
      EXPECT_EQ(series["band"], nullptr);
    } else {
      EXPECT_NEAR(series["mean_hz"].get<double>(), c.hz, 0.3);
      EXPECT_LE(series["spread_hz"].get<double>(), 0.3);
      // Model 0 at the default position H has a target of 124 Hz, and both pitches here lie within
      // the 2 Hz default band.
      EXPECT_EQ(series["band"], "in band");  // the target of model 0, H: 124 Hz
    }
    // The blocks are still all there, as before.
    EXPECT_EQ(doc["blocks"].size(), static_cast<std::size_t>(kSeconds * 5512 / 8192));

    const Result text = RunProgram(dir, {path, "--model", "0"});
    ASSERT_EQ(text.status, 0) << text.err;
    const auto lines = SplitLines(text.out);
    const auto pluck_lines = std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
      return l.rfind("pluck ", 0) == 0;
    });
    EXPECT_EQ(pluck_lines, static_cast<std::ptrdiff_t>(c.strikes.size())) << text.out;
    // The report ends with the series, its advice and, for a hint, the hint in words.
    if (c.strikes.empty()) {
      EXPECT_EQ(lines.back(), "no pluck found");
      continue;
    }
    // The advice is the last line, or the one before it when a hint line closes the report.
    const std::size_t advice = lines.size() - (c.hint_hz ? 2 : 1);
    // Three plucks are found here, so the series line names the latest 3.
    EXPECT_EQ(lines[advice - 1].rfind("series of the latest 3 plucks: mean ", 0), 0u) << text.out;
    EXPECT_EQ(lines[advice], series["advice"].get<std::string>());
    if (c.hint_hz) {
      EXPECT_NEAR(series["harmonic_hint_hz"].get<double>(), *c.hint_hz, 0.3);
      // Each pluck's line carries its hint as "f/2", formatted to one decimal like the JSON value.
      EXPECT_NE(text.out.find("; the belt may ring at " + Fixed1(plucks[0]["harmonic_hint_hz"].get<double>()) +
                              " Hz (f/2)\n"),
                std::string::npos)
          << text.out;
      EXPECT_EQ(lines.back(), "hint: by 3 of the 3 plucks the belt may ring at f/2, " +
                                  Fixed1(series["harmonic_hint_hz"].get<double>()) + " Hz, not " +
                                  Fixed1(series["mean_hz"].get<double>()) + " Hz");
    } else {
      EXPECT_EQ(series["harmonic_hint_hz"], nullptr);
    }
  }
}

// A 40 Hz tone 1.6 s long gives one block. Its flank reads 55 Hz, but the top of the peak lies
// outside 55..200 Hz, so there is no estimate. The advice then falls back to the whole-hertz
// reading against the default target of 110 Hz.
TEST(MeasureProgram, AHumBelowTheBandGetsNoEstimateAndTheAdviceOnTheWholeHertzReading) {
  // The window reads a loud 40 Hz hum on its flank at 55 Hz; the hum's own top is no belt's peak.
  TempDir dir;
  const std::string path = dir.File("hum.wav");
  ASSERT_TRUE(WriteSound(path, 44100, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1.6, Tone(40.0, 0.3)));
  const Result text = RunProgram(dir, {path});
  ASSERT_TRUE(text.exited);
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("block 0 at 0.000 s: 55 Hz (no estimate: the peak's top lies outside "
                          "55..200 Hz)"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("\n" + Advice(55, 110) + "\n"), std::string::npos) << text.out;
  const Result json = RunProgram(dir, {path, "--json", "--span", "200", "--mass", "75"});
  ASSERT_EQ(json.status, 0) << json.err;
  const auto doc = nlohmann::json::parse(json.out);
  EXPECT_EQ(doc["reading_hz"], 55);
  EXPECT_EQ(doc["estimate_hz"], nullptr);
  EXPECT_EQ(doc["blocks"][0]["estimate_hz"], nullptr);
  // Span and mass are given, but the estimate is missing, so no tension is reported either.
  EXPECT_EQ(doc["tension_n"], nullptr);
  EXPECT_EQ(doc["advice"], Advice(55, 110));
}

TEST(MeasureProgram, JsonCarriesTheSameReadingsAsTheText) {
  TempDir dir;
  // The space and double quotes in the name exercise both the shell quoting and the escaping in
  // the JSON output.
  const std::string path = dir.File("belt \"A\".flac");
  ASSERT_TRUE(WriteSound(path, 48000, 1, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 4.0, Pluck(124.5, 0.7, 0.3)));
  const Result text = RunProgram(dir, {path, "--model", "0"});
  const Result json = RunProgram(dir, {path, "--model", "0", "--json"});
  ASSERT_TRUE(json.exited);
  ASSERT_EQ(json.status, 0) << json.err;
  const auto doc = nlohmann::json::parse(json.out);
  EXPECT_EQ(doc["file"], path);
  EXPECT_EQ(doc["file_rate_hz"], 48000);
  EXPECT_EQ(doc["rate_hz"], 5512);
  EXPECT_EQ(doc["bins"], 8192);
  EXPECT_EQ(doc["model"], "400 - 620ie 2V");
  EXPECT_EQ(doc["position"], "H");
  EXPECT_EQ(doc["target_hz"], 124);
  ASSERT_EQ(doc["blocks"].size(), 2u);
  // 4 s at 5512 Hz, give or take the converter's last sample.
  EXPECT_NEAR(doc["dropped_samples"].get<double>(), 22048 - 2 * 8192, 2);
  EXPECT_EQ(doc["strongest_block"], 0);
  const auto& b0 = doc["blocks"][0];
  EXPECT_EQ(b0["own_peak"], true);
  EXPECT_EQ(b0["reading_hz"], doc["reading_hz"]);
  EXPECT_NEAR(b0["estimate_hz"].get<double>(), 124.5, 0.05);
  // A pluck at 0.7 of full scale trips the overload flag.
  EXPECT_EQ(b0["overload"], true);  // 0.7 of full scale
  const int reading = doc["reading_hz"];
  // The difference uses the whole-hertz reading, while the advice below uses the estimate.
  EXPECT_EQ(doc["difference_hz"], reading - 124);
  EXPECT_EQ(doc["target_source"], "model");
  EXPECT_EQ(doc["tension_n"], nullptr);  // no span and mass given
  const std::string advice = EstimateAdvice(doc["estimate_hz"].get<double>(), 124);
  EXPECT_EQ(doc["advice"], advice);
  // The text report says the same.
  EXPECT_NE(text.out.find("block 0 at 0.000 s: " + std::to_string(reading) + " Hz"), std::string::npos);
  EXPECT_NE(text.out.find(", overload\n"), std::string::npos);
  EXPECT_NE(text.out.find("\n" + advice + "\n"), std::string::npos);
}

TEST(MeasureProgram, HelpAndTheModelTable) {
  TempDir dir;
  const Result help = RunProgram(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* option : {"--model", "--position", "--rate", "--bins", "--span", "--mass", "--tension",
                             "--json", "--list-models"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  const Result list = RunProgram(dir, {"--list-models"});
  EXPECT_EQ(list.status, 0);
  std::istringstream in(list.out);
  std::string line;
  // The first line is the heading, and every line after it is one preset, in table order.
  std::getline(in, line);  // heading
  for (std::size_t i = 0; i < kBeltPresets.size(); ++i) {
    ASSERT_TRUE(std::getline(in, line));
    std::istringstream row(line);
    std::size_t index = 0;
    int h = 0, v = 0;
    row >> index >> h >> v;
    std::string model;
    // The model name is the rest of the row after the two targets, spaces included.
    std::getline(row >> std::ws, model);
    EXPECT_EQ(index, i);
    EXPECT_EQ(h, kBeltPresets[i].target_h);
    EXPECT_EQ(v, kBeltPresets[i].target_v);
    EXPECT_EQ(model, kBeltPresets[i].model);
  }
}

// A folder as a workshop keeps it, one file in it broken, measured as `quorvel-measure dir/*` would
// (the shell sorts the names).
struct Folder {
  TempDir dir;
  std::vector<std::string> files;
  Folder() {
    // Block length at the default settings, about 1.486 s. The rear belt's pluck starts in the
    // second block.
    const double block_s = 8192.0 / 5512;
    struct Entry { const char* name; int rate, channels, format; testing::Signal signal; } entries[] = {
        {"a-front.wav", 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, Pluck(124.5, 0.3, 0.2)},
        {"b-notes.wav", 0, 0, 0, nullptr},  // text with a sound file's name
        {"c-rear.flac", 48000, 1, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, Pluck(146.2, 0.3, block_s + 0.2)},
        {"d-new belt.wav", 22050, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, Pluck(110.4, 0.3, 0.2)},
    };
    for (const auto& e : entries) {
      files.push_back(dir.File(e.name));
      // Without a signal the entry is written as a few bytes of text under a .wav name.
      if (e.signal) WriteSound(files.back(), e.rate, e.channels, e.format, 3.2, e.signal);
      else testing::WriteBytes(files.back(), {'H', ' ', '1', '2', '4', '\n'});
    }
  }
};

TEST(MeasureProgram, AFolderWithOneBrokenFileReportsTheOthersInOrderAndFails) {
  Folder folder;
  // The names are passed in sorted order, as the shell's expansion of a glob would give them.
  const Result r = RunProgram(folder.dir, folder.files);
  ASSERT_TRUE(r.exited);
  // Status 2 is returned as soon as any file fails, even though the other three are reported.
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.rfind("quorvel-measure: " + folder.files[1] + ": is not a sound file libsndfile reads: ", 0), 0u) << r.err;
  EXPECT_EQ(Lines(r.err), 1) << r.err;

  // Each good file's report, in the order given, each ending in its advice on the estimate.
  std::size_t at = 0;
  for (const auto& [file, advice] : std::vector<std::pair<std::string, std::string>>{
           {folder.files[0], "124.5 Hz, target 110: 14.5 Hz above, slacken the belt"},
           {folder.files[2], "146.2 Hz, target 110: 36.2 Hz above, slacken the belt"},
           {folder.files[3], "110.4 Hz, target 110: 0.4 Hz above, slacken the belt"}}) {
    SCOPED_TRACE(file);
    // Each search starts where the previous advice ended, so finding them all proves the files
    // were reported in the order given.
    const std::size_t head = r.out.find(file + ": ", at);
    ASSERT_NE(head, std::string::npos) << r.out;
    at = r.out.find("\n" + advice + "\n", head);
    ASSERT_NE(at, std::string::npos) << r.out;
  }
  // First and last occurrence are equal only if the path appears exactly once, in the table row.
  EXPECT_EQ(r.out.find(folder.files[1]), r.out.rfind(folder.files[1]));  // only in the table

  // Then the table: a heading and one row a file, the broken one included, columns lined up.
  const auto lines = SplitLines(r.out);
  ASSERT_GE(lines.size(), 5u);
  // The last five lines are the table: its heading and one row for each of the four files.
  const std::vector<std::string> table(lines.end() - 5, lines.end());
  EXPECT_EQ(table[0].rfind("file", 0), 0u) << table[0];
  const std::size_t advice_column = table[0].find("advice");
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(table[i + 1]);
    EXPECT_EQ(table[i + 1].rfind(folder.files[i] + "  ", 0), 0u);
    // The character at the heading's "estimate" column must not be a space in any row, which shows
    // the columns are aligned.
    EXPECT_EQ(table[i + 1].find_first_not_of(' ', table[0].find("estimate")),
              table[0].find("estimate"));
  }
  EXPECT_EQ(table[1].substr(advice_column), "124.5 Hz, target 110: 14.5 Hz above, slacken the belt");
  EXPECT_EQ(table[2].substr(advice_column).rfind("not measured: is not a sound file libsndfile reads", 0), 0u);
  // Whole-hertz readings and two-decimal estimates each stand between two-space column gaps.
  EXPECT_NE(table[1].find("  124 Hz  "), std::string::npos);
  EXPECT_NE(table[1].find("  124.50 Hz  "), std::string::npos);
  EXPECT_NE(table[4].find("  110 Hz  "), std::string::npos);

  // As JSON: one array in the same order, the broken file with its reason.
  const Result json = RunProgram(folder.dir, [&] {
    auto args = folder.files;
    args.push_back("--json");
    return args;
  }());
  EXPECT_EQ(json.status, 2);
  EXPECT_EQ(json.err, r.err);
  const auto doc = nlohmann::json::parse(json.out);
  ASSERT_TRUE(doc.is_array());
  ASSERT_EQ(doc.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(doc[i]["file"], folder.files[i]);
  // The broken file's object holds only "file" and "error".
  EXPECT_EQ(doc[1].size(), 2u);
  EXPECT_EQ(doc[1]["error"].get<std::string>().rfind("is not a sound file libsndfile reads", 0), 0u);
  EXPECT_EQ(doc[3]["reading_hz"], 110);
  EXPECT_NEAR(doc[3]["estimate_hz"].get<double>(), 110.4, 0.05);
  EXPECT_EQ(doc[3]["advice"], "110.4 Hz, target 110: 0.4 Hz above, slacken the belt");
}

TEST(MeasureFiles, SideBySideGivesWhatEachFileGivesAloneInTheOrderGiven) {
  // Blocks of several files go through the one block path at once only if something keeps them
  // apart; every reading must be the one the file gives on its own.
  TempDir dir;
  Options o;
  // Read at the files' own rate, so the time goes into long transforms, where two can meet.
  o.rate = 48000;
  o.bins = 16384;
  const double hz[] = {112.3, 146.8, 121.1, 60.5, 180.2, 124.9, 142.4, 99.7};
  for (std::size_t i = 0; i < std::size(hz); ++i) {
    o.files.push_back(dir.File("f" + std::to_string(i) + ".wav"));
    // The plucks start 0.1 s apart from file to file, so no two files give the same blocks.
    ASSERT_TRUE(WriteSound(o.files.back(), 48000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                           8.0, Pluck(hz[i], 0.3, 0.1 * i, 2.0)));
  }
  // The missing file sits at position 3, so the 146.8 Hz pluck stays at position 1 and index 3
  // carries the open error.
  o.files.insert(o.files.begin() + 3, dir.File("missing.wav"));
  std::vector<FileReport> alone;
  for (const auto& f : o.files) alone.push_back(MeasureFile(f, o));
  std::vector<FileReport> together;
  // The callback must be called once per file, in the order of o.files, missing file included.
  MeasureFiles(o, 4, [&](const FileReport& r) { together.push_back(r); });
  ASSERT_EQ(together.size(), alone.size());
  for (std::size_t i = 0; i < alone.size(); ++i) {
    SCOPED_TRACE(alone[i].file);
    EXPECT_EQ(together[i].file, alone[i].file);
    EXPECT_EQ(together[i].error, alone[i].error);
    ASSERT_EQ(together[i].m.blocks.size(), alone[i].m.blocks.size());
    for (std::size_t b = 0; b < alone[i].m.blocks.size(); ++b) {
      const BlockReading &x = together[i].m.blocks[b].reading, &y = alone[i].m.blocks[b].reading;
      EXPECT_EQ(x.readout, y.readout);
      EXPECT_EQ(x.peak_bin, y.peak_bin);
      EXPECT_EQ(x.peak_level_db, y.peak_level_db);
      // Exact equality of the double fields: running side by side must not change a single bit of
      // any reading.
      EXPECT_EQ(x.estimate_hz, y.estimate_hz);
    }
  }
  EXPECT_EQ(alone[3].error.rfind("cannot be opened", 0), 0u);
  EXPECT_NEAR(StrongestBlock(alone[1].m.blocks)->reading.estimate_hz, 146.8, 0.05);
}

TEST(MeasureProgram, TensionAndTargetFromTensionFollowTheStringLaw) {
  TempDir dir;
  const std::string path = dir.File("pluck.wav");
  ASSERT_TRUE(WriteSound(path, 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 3.5, Pluck(113.7, 0.3, 1.6)));
  // 200 mm and 75 g/m: T = 4 * 0.075 kg/m * (0.2 m)^2 * f^2 = 0.012 * f^2 N, and 145.2 N rings at
  // sqrt(145.2 / 0.012) = sqrt(12100) = 110 Hz.
  const auto law = [](double hz) { return 4 * 0.075 * 0.2 * 0.2 * hz * hz; };
  const Result json = RunProgram(dir, {path, "--span", "200", "--mass", "75", "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  const auto doc = nlohmann::json::parse(json.out);
  const double estimate = doc["estimate_hz"];
  EXPECT_NEAR(estimate, 113.7, 0.05);
  EXPECT_NEAR(doc["tension_n"].get<double>(), law(estimate), 1e-3);
  // Without --tension the default model's target of 110 Hz is used.
  EXPECT_EQ(doc["target_hz"], 110);
  EXPECT_EQ(doc["target_source"], "model");
  const double mean = doc["series"]["mean_hz"];
  EXPECT_NEAR(mean, 113.7, 0.05);
  EXPECT_NEAR(doc["series"]["tension_n"].get<double>(), law(mean), 1e-3);

  const Result target = RunProgram(dir, {path, "--span", "200", "--mass", "75", "--tension", "145.2", "--json"});
  ASSERT_EQ(target.status, 0) << target.err;
  const auto by_tension = nlohmann::json::parse(target.out);
  EXPECT_EQ(by_tension["target_hz"], 110);
  EXPECT_EQ(by_tension["target_source"], "tension");
  // The difference uses the whole-hertz reading of 113 Hz, not the 113.7 Hz estimate.
  EXPECT_EQ(by_tension["difference_hz"], 113 - 110);
  EXPECT_EQ(by_tension["advice"], EstimateAdvice(estimate, 110));

  // The text says the same; a target from a tension of 300 N (158.11 Hz, so 158 in whole hertz,
  // as the page's target box takes it) replaces the model's.
  const Result text = RunProgram(dir, {path, "--model", "2", "--span", "200", "--mass", "75", "--tension", "300"});
  ASSERT_EQ(text.status, 0) << text.err;
  const auto lines = SplitLines(text.out);
  const auto at = std::find(lines.begin(), lines.end(),
                            "tension 300 N, span 200 mm, mass 75 g/m: rings at 158.11 Hz, target 158 Hz");
  // The heading line must be followed by at least two more lines, so at[1] and at[2] exist.
  ASSERT_LE(at + 3, lines.end()) << text.out;
  char expected[160];
  std::snprintf(expected, sizeof expected,
                "span 200 mm, mass 75 g/m: tension %.1f N from the estimate, %.1f N from the reading 113 Hz",
                law(estimate), law(113));
  EXPECT_EQ(at[1], expected);
  EXPECT_EQ(at[2], EstimateAdvice(estimate, 158));
  EXPECT_EQ(text.out.find("800 2V"), std::string::npos);  // the model's target is not used
  // The plucks' series is judged against the same target, and its mean gives a tension too.
  EXPECT_EQ(lines.back(), "span 200 mm, mass 75 g/m: tension " + Fixed1(law(mean)) + " N from the mean")
      << text.out;

  // In pound-force and kilogram-force: every tension printed, the target's own stays in newtons.
  for (const auto& [unit, newtons_per_unit] :
       std::vector<std::pair<std::string, double>>{{"lbf", 4.4482216152605}, {"kgf", 9.80665}}) {
    SCOPED_TRACE(unit);
    const Result in_unit = RunProgram(
        dir, {path, "--span", "200", "--mass", "75", "--tension", "300", "--unit", unit});
    ASSERT_EQ(in_unit.status, 0) << in_unit.err;
    const auto unit_lines = SplitLines(in_unit.out);
    EXPECT_NE(std::find(unit_lines.begin(), unit_lines.end(),
                        "span 200 mm, mass 75 g/m: tension " + Fixed1(law(estimate) / newtons_per_unit) +
                            " " + unit + " from the estimate, " + Fixed1(law(113) / newtons_per_unit) +
                            " " + unit + " from the reading 113 Hz"),
              unit_lines.end())
        << in_unit.out;
    EXPECT_EQ(unit_lines.back(), "span 200 mm, mass 75 g/m: tension " +
                                     Fixed1(law(mean) / newtons_per_unit) + " " + unit +
                                     " from the mean");
    // The line that restates the given target tension keeps newtons whatever unit is chosen.
    EXPECT_NE(in_unit.out.find("tension 300 N, span 200 mm"), std::string::npos);
  }
}

}  // namespace
}  // namespace quorvel::measure

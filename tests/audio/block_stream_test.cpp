// Samples pushed in pieces of any size become blocks of N contiguous samples, read as the block
// path reads them; a float source is quantised as a 16-bit capture stores its samples.
#include "audio/block_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <span>
#include <vector>

#include "sound/test_signals.h"

namespace quorvel {
namespace {

TEST(QuantiseSample, RoundsHalvesToEvenAndClampsToSixteenBits) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Case { const char* name; float x; std::int16_t raw; } cases[] = {
      {"zero", 0.0f, 0},
      {"minus zero", -0.0f, 0},
      {"half scale", 0.5f, 16384},
      {"a half step rounds to even 0", 0.5f / 32768, 0},
      {"one and a half steps round to even 2", 1.5f / 32768, 2},
      {"two and a half steps round to even 2", 2.5f / 32768, 2},
      {"minus one and a half steps", -1.5f / 32768, -2},
      {"just under a half step", 0.49f / 32768, 0},
      {"32766.5 rounds to even 32766", 32766.5f / 32768, 32766},
      {"32767.5 would round to 32768: clamped", 32767.5f / 32768, 32767},
      {"full scale 1.0 is one step too many: clamped", 1.0f, 32767},
      {"-1.0 is the lowest value", -1.0f, -32768},
      {"beyond full scale", 3.0f, 32767},
      {"beyond full scale, negative", -3.0f, -32768},
      {"infinity", kInf, 32767},
      {"minus infinity", -kInf, -32768},
      {"not a number is silence", std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(QuantiseSample(c.x), c.raw) << c.name;
}

// A sample that came from a 16-bit value (raw / 32768, as a browser delivers it) comes back as
// that value, and the transform then sees exactly what a 16-bit capture gives it.
TEST(QuantiseSample, EverySixteenBitValueRoundTrips) {
  for (int raw = -32768; raw <= 32767; ++raw) {
    const float x = static_cast<float>(raw) / 32768.0f;
    ASSERT_EQ(QuantiseSample(x), raw);
    ASSERT_EQ(ScaleSample(QuantiseSample(x)), static_cast<double>(x));
  }
}

struct Piece { const char* name; std::vector<std::size_t> sizes; };

class BlockStreamPieces : public ::testing::TestWithParam<Piece> {};

// A recording cut into pieces of any size gives the blocks that its consecutive N-sample slices
// give, each holding exactly its own samples, and keeps the rest for the next block.
TEST_P(BlockStreamPieces, BlocksAreConsecutiveSlicesWhateverThePieces) {
  constexpr int kRate = 5512, kBins = 256;
  const std::vector<std::int16_t> sound = testing::ToPcm16(testing::Plucks(
      kRate, 3, 0.1, {{110.0, 0.3}, {220.0, 0.1}}));  // 1653 samples: 6 blocks and 117 over
  BlockStream stream(kRate, kBins);
  BlockPath reference(kRate, kBins);
  std::size_t at = 0, piece = 0, block = 0;
  while (at < sound.size()) {
    const std::size_t size = std::min(GetParam().sizes[piece++ % GetParam().sizes.size()],
                                      sound.size() - at);
    stream.Push(std::span<const std::int16_t>(sound.data() + at, size),
                [&](const BlockReading& r) {
                  const std::span<const std::int16_t> slice(sound.data() + block * kBins, kBins);
                  const BlockReading expected = reference.Process(slice);
                  for (int i = 0; i < kBins; ++i) {
                    ASSERT_EQ(stream.path().samples()[i], ScaleSample(slice[i]))
                        << block << ":" << i;
                  }
                  EXPECT_EQ(r.readout, expected.readout);
                  EXPECT_EQ(r.peak_level_db, expected.peak_level_db);
                  EXPECT_EQ(r.estimate_hz, expected.estimate_hz);
                  ++block;
                });
    at += size;
  }
  EXPECT_EQ(block, 6u);
  EXPECT_EQ(stream.blocks(), 6);
  EXPECT_EQ(stream.pending(), sound.size() - 6 * kBins);
}

INSTANTIATE_TEST_SUITE_P(
    AnySizes, BlockStreamPieces,
    ::testing::Values(Piece{"one_by_one", {1}}, Piece{"exact_blocks", {256}},
                      Piece{"browser_quanta", {128}}, Piece{"odd", {7, 300, 1, 513, 49}},
                      Piece{"all_at_once", {100000}}),
    [](const ::testing::TestParamInfo<Piece>& info) { return std::string(info.param.name); });

TEST(BlockStream, FloatSamplesAreQuantisedOnTheWayIn) {
  const std::vector<std::int16_t> raw = testing::ToPcm16(testing::Tones(5512, 0.05, {{124, 0.4}}));
  std::vector<float> floats;
  for (std::int16_t r : raw) floats.push_back(static_cast<float>(r) / 32768.0f);
  BlockStream from_floats(5512, 64), from_raw(5512, 64);
  std::vector<std::string> a, b;
  from_floats.Push(std::span<const float>(floats), [&](const BlockReading& r) {
    a.push_back(r.readout);
  });
  from_raw.Push(std::span<const std::int16_t>(raw), [&](const BlockReading& r) {
    b.push_back(r.readout);
  });
  ASSERT_EQ(a.size(), raw.size() / 64);
  EXPECT_EQ(a, b);
  for (int i = 0; i < 64; ++i)
    EXPECT_EQ(from_floats.path().samples()[i], from_raw.path().samples()[i]) << i;
}

// Stop drops the unfinished block: the next block begins with the first sample pushed after it,
// and the kept peak carries on.
TEST(BlockStream, DroppingThePartialBlockStartsTheNextBlockAfresh) {
  BlockStream stream(5512, 64);
  std::vector<std::int16_t> first(100, 1000), second(64);
  for (int i = 0; i < 64; ++i) second[i] = static_cast<std::int16_t>(i);
  int blocks = 0;
  stream.Push(std::span<const std::int16_t>(first), [&](const BlockReading&) { ++blocks; });
  EXPECT_EQ(stream.pending(), 36u);
  stream.DropPartial();
  EXPECT_EQ(stream.pending(), 0u);
  stream.Push(std::span<const std::int16_t>(second), [&](const BlockReading&) { ++blocks; });
  EXPECT_EQ(blocks, 2);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(stream.path().samples()[i], ScaleSample(second[i])) << i;
}

}  // namespace
}  // namespace quorvel

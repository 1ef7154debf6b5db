// Converters used on several threads at once (quorvel-measure reads files side by side): each
// must give exactly what it gives alone. libsoxr keeps one table of transform factors for the whole
// process and grows it when a converter needs a longer transform; built without OpenMP it takes no
// lock for that, so a converter made on one thread could rewrite the table under another's feet.
// This file holds that one case: the converters must be the process's first, before anything has
// grown the table.
#include "audio/resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

namespace quorvel {
namespace {

// Input rates whose filters want transforms of different lengths, shortest first, so that each
// new converter grows the shared table while the others run.
constexpr std::int32_t kRates[] = {8000, 11025, 22050, 44100, 96000, 192000};
constexpr std::int32_t kOut = 5512;

std::vector<std::int16_t> Convert(std::int32_t rate, int rounds) {
  std::string error;
  Resampler r(rate, kOut, error);
  EXPECT_TRUE(r.ok()) << error;
  std::vector<float> in(static_cast<std::size_t>(rate) / 10);
  std::vector<std::int16_t> out;
  std::size_t n = 0;
  for (int i = 0; i < rounds; ++i) {
    for (float& x : in) x = static_cast<float>(0.4 * std::sin(2 * M_PI * 124.0 * n++ / rate));
    r.Push(in, false, out);
  }
  r.Push({}, true, out);
  return out;
}

TEST(ResamplerThreads, ConvertersOnSeveralThreadsGiveWhatEachGivesAlone) {
  constexpr int kRounds = 60;  // 6 s of sound each
  std::vector<std::vector<std::int16_t>> side_by_side(std::size(kRates));
  {
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < std::size(kRates); ++i)
      threads.emplace_back([&, i] { side_by_side[i] = Convert(kRates[i], kRounds); });
  }
  for (std::size_t i = 0; i < std::size(kRates); ++i) {
    SCOPED_TRACE(kRates[i]);
    const auto alone = Convert(kRates[i], kRounds);
    ASSERT_EQ(side_by_side[i].size(), alone.size());
    std::size_t differ = 0;
    for (std::size_t k = 0; k < alone.size(); ++k) differ += side_by_side[i][k] != alone[k];
    EXPECT_EQ(differ, 0u) << "of " << alone.size() << " samples";
  }
}

}  // namespace
}  // namespace quorvel

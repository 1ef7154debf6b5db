// What the program starts with: the sample rates and FFT lengths on offer with the ones selected,
// the bike model and belt position, and the level display. Plain C++, no Qt: the window fills its
// lists and start values from here and quorvel-measure takes its defaults from here, so a change
// here (or a row added to the preset table) moves both alike.
#pragma once

#include <cstddef>
#include <cstdint>

#include "presets/belt_presets.h"

namespace quorvel {

// Sample rates in Hz, in the order the rate list shows them.
inline constexpr std::int32_t kSampleRates[] = {48000, 44100, 22050, 11025, 5512};
// FFT lengths (samples per block), in the order the length list shows them.
inline constexpr std::int32_t kFftLengths[] = {16384, 8192, 4096, 2048, 1024, 512, 256, 128, 64};

// Selected at start-up: 5512 Hz and 8192 samples, a block of 1.486 s.
inline constexpr std::int32_t kStartSampleRate = 5512;
inline constexpr std::int32_t kStartFftLength = 8192;

// The model selected after start-up: the table's last row, since start-up selects every row in
// turn and the last selection stays.
inline constexpr int kStartModel = static_cast<int>(kBeltPresets.size()) - 1;
// The belt position at start-up: 1, "H" (0 is "V").
inline constexpr std::int16_t kStartPosH = 1;
// The target box's text before start-up writes the start model's target into it: that same
// target (110 Hz), so the box never shows another value in between.
inline constexpr int kStartTargetHz =
    kStartPosH == 1 ? kBeltPresets[kStartModel].target_h : kBeltPresets[kStartModel].target_v;

// The level display at start-up, which a recording is also read with: reference level 0 dB,
// 10 dB per division (the two scroll bars' start values).
inline constexpr float kStartRefLevel = 0.0f;
inline constexpr float kStartDbPerDiv = 10.0f;

// The plot's greys at start-up (the two brightness bars, 0..255; GreyFromBrightness makes the
// colour): a black back and a dark grey grid.
inline constexpr std::int32_t kStartBackBrightness = 0;
inline constexpr std::int32_t kStartGridBrightness = 70;

namespace start_settings_detail {
template <std::size_t N>
constexpr bool Offers(const std::int32_t (&values)[N], std::int32_t value) {
  for (std::int32_t v : values)
    if (v == value) return true;
  return false;
}
}  // namespace start_settings_detail
static_assert(start_settings_detail::Offers(kSampleRates, kStartSampleRate));
static_assert(start_settings_detail::Offers(kFftLengths, kStartFftLength));

}  // namespace quorvel

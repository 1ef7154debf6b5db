// The belt presets: target frequencies by bike model and belt position. Plain C++, no Qt: the
// window fills its model list from kBeltPresets and writes PresetTarget into the target box;
// quorvel-measure reads the same table.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvel {

// One model of the list. Targets in whole hertz for the belt positions "H" and "V".
struct BeltPreset {
  const char* model;  // the entry text, exactly as the list shows it
  int target_h;       // Hz, 110..146
  int target_v;       // Hz, 110..160
};

// The list in index order (the model box's entry index). Rows 0..3 depend on the position;
// rows 4..10 give the same target for both. The last row is the one selected after start-up.
inline constexpr std::array<BeltPreset, 11> kBeltPresets{{
    {"400 - 620ie 2V", 124, 112},
    {"600 - 750 - 750ie 2V", 146, 121},
    {"800 2V", 145, 160},
    {"900 900ie 2V", 146, 121},
    {"1000DS - 1100DS 2V", 140, 140},
    {"1000 3V", 142, 142},
    {"888 4V", 110, 110},
    {"916 - 748 4V", 110, 110},
    {"996 4V", 110, 110},
    {"749 - 999 4V", 110, 110},
    {"848 - 1098 - 1198 4V", 110, 110},
}};

// Target in Hz for the model at list index `index` and the position flag `pos_h` (1: "H",
// 0: "V"). nullopt when `index` is not 0..10, e.g. -1 while no entry is selected.
std::optional<int> PresetTarget(int index, std::int16_t pos_h);

// Index of the model whose entry text is exactly `model`, or nullopt.
std::optional<int> FindPreset(std::string_view model);

// The target box takes at most this many typed characters; a preset's digits always fit.
inline constexpr int kTargetTextMaxLength = 3;

// The plotted band, Hz: the target line lies in the frame for a target within it.
inline constexpr double kTargetBandLowHz = 50, kTargetBandHighHz = 200;

// True when a target `hz` (the numeric value of the target text) lies in the plotted band
// 50..200 Hz, both ends included, so the target line can be redrawn for it.
constexpr bool TargetInBand(double hz) {
  return hz >= kTargetBandLowHz && hz <= kTargetBandHighHz;
}

}  // namespace quorvel

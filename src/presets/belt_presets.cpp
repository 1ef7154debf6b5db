/*
 * Looks up the preset table by list index and position flag, or by exact model text, giving
 * nullopt for anything outside it.
 */
#include "presets/belt_presets.h"

namespace quorvel {

std::optional<int> PresetTarget(int index, std::int16_t pos_h) {
  if (index < 0 || index >= static_cast<int>(kBeltPresets.size())) return std::nullopt;
  const BeltPreset& p = kBeltPresets[static_cast<std::size_t>(index)];
  // Any flag but 1 picks the V target.
  return pos_h == 1 ? p.target_h : p.target_v;
}

std::optional<int> FindPreset(std::string_view model) {
  for (std::size_t i = 0; i < kBeltPresets.size(); ++i) {
    if (model == kBeltPresets[i].model) return static_cast<int>(i);
  }
  return std::nullopt;
}

}  // namespace quorvel

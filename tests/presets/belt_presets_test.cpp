#include "presets/belt_presets.h"

#include <gtest/gtest.h>

#include <string>

using namespace quorvel;

TEST(BeltPresets, EveryModelOfTheTableGivesItsTargetsAndIsFoundByItsText) {
  for (int index = 0; index < static_cast<int>(kBeltPresets.size()); ++index) {
    const BeltPreset& p = kBeltPresets[static_cast<std::size_t>(index)];
    SCOPED_TRACE(p.model);
    EXPECT_EQ(PresetTarget(index, 1), p.target_h);
    EXPECT_EQ(PresetTarget(index, 0), p.target_v);
    EXPECT_EQ(FindPreset(p.model), index);  // so no two entries share a text
    // Every target is drawn in the plot and fits the target box.
    for (int hz : {p.target_h, p.target_v}) {
      EXPECT_TRUE(TargetInBand(hz)) << hz;
      EXPECT_LE(static_cast<int>(std::to_string(hz).size()), kTargetTextMaxLength) << hz;
    }
  }
  // Spot checks of the rows the window's and the e2e tests pick, and of the last entry (selected
  // after start-up).
  EXPECT_EQ(PresetTarget(*FindPreset("800 2V"), 1), 145);
  EXPECT_EQ(PresetTarget(*FindPreset("800 2V"), 0), 160);
  EXPECT_EQ(PresetTarget(*FindPreset("400 - 620ie 2V"), 1), 124);
  EXPECT_EQ(std::string(kBeltPresets.back().model), "848 - 1098 - 1198 4V");
  EXPECT_EQ(kBeltPresets.back().target_h, 110);
  EXPECT_EQ(kBeltPresets.back().target_v, 110);
}

TEST(BeltPresets, AnIndexOutsideTheListHasNoTarget) {
  for (int index : {-1, 11, -32768, 1000}) {
    EXPECT_EQ(PresetTarget(index, 1), std::nullopt) << index;
    EXPECT_EQ(PresetTarget(index, 0), std::nullopt) << index;
  }
  EXPECT_EQ(FindPreset("800 2v"), std::nullopt);  // exact text only
  EXPECT_EQ(FindPreset(""), std::nullopt);
}

TEST(BeltPresets, TheTargetBandIncludesBothEnds) {
  EXPECT_TRUE(TargetInBand(50));
  EXPECT_TRUE(TargetInBand(200));
  EXPECT_TRUE(TargetInBand(110));
  EXPECT_FALSE(TargetInBand(49.999));
  EXPECT_FALSE(TargetInBand(201));
  EXPECT_FALSE(TargetInBand(0));
}

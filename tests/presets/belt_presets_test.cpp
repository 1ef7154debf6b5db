#include "presets/belt_presets.h"

#include <gtest/gtest.h>

#include <string>

using namespace quorvel;

TEST(BeltPresets, EveryModelGivesItsTargetForHAndV) {
  struct Case { int index; const char* model; int h; int v; } cases[] = {
      {0, "400 - 620ie 2V", 124, 112},    {1, "600 - 750 - 750ie 2V", 146, 121},
      {2, "800 2V", 145, 160},            {3, "900 900ie 2V", 146, 121},
      {4, "1000DS - 1100DS 2V", 140, 140}, {5, "1000 3V", 142, 142},
      {6, "888 4V", 110, 110},            {7, "916 - 748 4V", 110, 110},
      {8, "996 4V", 110, 110},            {9, "749 - 999 4V", 110, 110},
      {10, "848 - 1098 - 1198 4V", 110, 110},
  };
  ASSERT_EQ(kBeltPresets.size(), std::size(cases));
  for (const auto& c : cases) {
    EXPECT_EQ(std::string(kBeltPresets[c.index].model), c.model) << c.index;
    EXPECT_EQ(PresetTarget(c.index, 1), c.h) << c.model;
    EXPECT_EQ(PresetTarget(c.index, 0), c.v) << c.model;
    EXPECT_EQ(FindPreset(c.model), c.index) << c.model;
  }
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

/*
 * Tests for StoreTrace2 and the Trace 2 captions. StoreTrace2 is expected to copy trace1's bins
 * 0..half_n into trace2 and fill bins up to 8192 with the value at half_n, leaving index 8193
 * alone.
 */
#include "dsp/trace_memory.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quorvel;

namespace {
constexpr int kTraceSize = 8194;  // indices 0..8193
// trace2 starts filled with this marker, so any write past the expected range, such as to index
// 8193, shows up as a changed value.
constexpr double kMarker = -77.25;
}  // namespace

TEST(StoreTrace2, CopiesUpToHalfNAndRepeatsTheLastBinUpTo8192) {
  struct Case {
    int n;
  } cases[] = {{64}, {1024}, {16384}};
  for (const auto& c : cases) {
    // For n = 16384, h = 8192, so the repeat loop checks no bins and the whole range 0..8192 is a
    // straight copy.
    const int h = c.n / 2;
    std::vector<double> trace1(kTraceSize), trace2(kTraceSize, kMarker);
    // A ramp gives each bin its own value, so a copy from the wrong index is caught; for example,
    // index 32 holds -99.68.
    for (int i = 0; i < kTraceSize; ++i) trace1[i] = -100.0 + i * 0.01;
    StoreTrace2(h, trace1.data(), trace2.data());
    for (int i = 0; i <= h; ++i) ASSERT_EQ(trace2[i], trace1[i]) << "n=" << c.n << " i=" << i;
    for (int i = h + 1; i <= 8192; ++i)
      ASSERT_EQ(trace2[i], trace1[h]) << "n=" << c.n << " i=" << i;
    EXPECT_EQ(trace2[8193], kMarker) << "n=" << c.n;
  }
}

TEST(StoreTrace2, StoreOfAnUntouchedTraceGivesZeros) {
  std::vector<double> trace1(kTraceSize, 0.0), trace2(kTraceSize, kMarker);
  StoreTrace2(32, trace1.data(), trace2.data());
  for (int i = 0; i <= 8192; ++i) ASSERT_EQ(trace2[i], 0.0) << i;
  EXPECT_EQ(trace2[8193], kMarker);
}

TEST(StoreTrace2, OutOfRangeHalfNWritesNothing) {
  std::vector<double> trace1(kTraceSize, 1.0), trace2(kTraceSize, kMarker);
  // Both values lie just outside 0..8192, and neither may touch any index.
  for (int h : {-1, 8193}) {
    StoreTrace2(h, trace1.data(), trace2.data());
    EXPECT_EQ(trace2, std::vector<double>(kTraceSize, kMarker)) << h;
  }
}

TEST(Trace2Captions, NameWhatTheNextClickDoes) {
  EXPECT_STREQ(DisplayTraceCaption(true), "Trace 2 OFF");
  EXPECT_STREQ(DisplayTraceCaption(false), "Display Trace 2");
  EXPECT_STREQ(TraceMathCaption(true), "Trace 1 - Trace 2 OFF");
  EXPECT_STREQ(TraceMathCaption(false), "Trace 1 - Trace 2 ON");
  EXPECT_STREQ(kTraceMathDesignCaption, "Trace 1- Trace 2 ON");
}

// The plain rules both toolkits' controls follow (src/ui): twips at any dpi, font stand-ins, the
// scroll bar's ends, the text box's length limit, the timer's tick rule, the picture's pixels and
// the launcher's command lines. Built and run natively and for Windows under Wine.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "ui/command_line.h"
#include "ui/controls.h"
#include "ui/raster.h"
#include "ui/tick_rule.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

namespace quorvel::ui {
namespace {

// ---------------------------------------------------------------------------------------------
// Units, fonts, ends and limits

TEST(Twips, ScaleWithTheScreensDotsPerInchAndRoundHalvesAway) {
  struct Case {
    int twips, dpi, pixels;
  } const cases[] = {
      {13200, 96, 880},  {9615, 96, 641},  {13200, 144, 1320}, {9615, 144, 962},
      {9615, 192, 1282}, {8415, 144, 842}, {8655, 144, 866},   {7, 96, 0},
      {8, 96, 1},        {-8, 96, -1},     {5, 144, 1},        {4, 144, 0},
      {15, 120, 1},      {5505, 96, 367},  {-60, 96, -4},
  };
  // Each case is twips × dpi / 1440 with halves rounded away from zero: 8415 at 144 is 841.5,
  // giving 842; 5 at 144 is 0.5, giving 1; 4 at 144 is 0.4, giving 0; -8 at 96 is -0.53, giving
  // -1.
  for (const Case& c : cases) {
    EXPECT_EQ(TwipsToPixels(c.twips, c.dpi), c.pixels) << c.twips << " twips at " << c.dpi;
  }
}

TEST(Fonts, TheDesignsFamiliesHaveLiberationStandIns) {
  EXPECT_EQ(FontSubstitute("Arial Narrow"), "Liberation Sans Narrow");
  EXPECT_EQ(FontSubstitute("MS Sans Serif"), "Liberation Sans Narrow");
  EXPECT_EQ(FontSubstitute("Arial"), "Liberation Sans");
  EXPECT_EQ(FontSubstitute("Tahoma"), "");
}

TEST(BarEnds, PositionZeroIsTheMinimumEndWhicheverNumberIsLarger) {
  struct Case {
    int min_end, max_end, value, position, clamped_high, clamped_low;
  } const cases[] = {
      {10, 2, 7, 3, 10, 2},      // scrdBdiv: 10 at the top
      {-60, 60, 0, 60, 60, -60},  // scrReflvl
      {40, 0, 40, 0, 40, 0},      // scrUpdateTime
      {0, 255, 70, 70, 255, 0},
  };
  // Position is the distance from min_end, whichever way the ends run: for 10..2, value 7 is 3
  // steps from 10, and for -60..60, value 0 is 60 from -60. Clamp keeps values between the two
  // ends, so 1000 becomes 10 on the 10..2 bar.
  for (const Case& c : cases) {
    const BarEnds ends(c.min_end, c.max_end);
    EXPECT_EQ(ends.ToPosition(c.value), c.position) << c.min_end << ".." << c.max_end;
    EXPECT_EQ(ends.FromPosition(c.position), c.value) << c.min_end << ".." << c.max_end;
    EXPECT_EQ(ends.FromPosition(0), c.min_end);
    EXPECT_EQ(ends.FromPosition(ends.Span()), c.max_end);
    EXPECT_EQ(ends.Clamp(1000), c.clamped_high);
    EXPECT_EQ(ends.Clamp(-1000), c.clamped_low);
  }
  // The full int range spans 2^32 - 1 positions, more than an int holds, so the span is capped at
  // INT32_MAX.
  EXPECT_EQ(BarEnds(INT32_MIN, INT32_MAX).Span(), INT32_MAX) << "a span past 2^31-1 is cut";
}

TEST(LengthLimit, BindsEditsThatGrowPastItOnly) {
  struct Case {
    std::size_t new_length, old_length;
    int limit;
    bool refused;
  } const cases[] = {
      {3, 2, 3, false},  // typing up to the limit
      {4, 3, 3, true},   // one past it
      {8, 0, 3, true},   // a paste past it
      {4, 5, 3, false},  // shortening a text set longer by program
      {5, 5, 3, false},  // replacing a character in it
      {100, 1, 0, false},  // no limit
  };
  // Refused only when the new length exceeds a non-zero limit and is longer than before: 4 after 3
  // with limit 3 is refused, 4 after 5 is not, and limit 0 allows anything.
  for (const Case& c : cases) {
    EXPECT_EQ(LengthLimitRefuses(c.new_length, c.old_length, c.limit), c.refused)
        << c.old_length << " -> " << c.new_length << " with limit " << c.limit;
  }
}

// ---------------------------------------------------------------------------------------------
// The tick rule

using Clock = TickRule::Clock;
using Arm = TickRule::Arm;
using std::chrono::milliseconds;

TEST(TickRule, APeriodicTimerRunsOnlyWhileEnabledWithAnInterval) {
  TickRule rule;
  // A default time point; only the offsets added to it matter to the rule.
  const Clock::time_point t0{};
  EXPECT_EQ(rule.SetInterval(1, t0), (Arm{Arm::kStop}));
  EXPECT_EQ(rule.SetEnabled(true, t0), (Arm{Arm::kPeriodic, 1}));
  EXPECT_TRUE(rule.Expire(t0 + milliseconds(1)).tick);
  EXPECT_EQ(rule.Expire(t0 + milliseconds(2)).arm, (Arm{Arm::kKeep}));
  EXPECT_EQ(rule.Wake(t0), (Arm{Arm::kKeep})) << "a periodic timer ignores wakes";
  // Interval 0 stops the timer but leaves it enabled, so a later non-zero interval restarts it
  // without another SetEnabled.
  EXPECT_EQ(rule.SetInterval(0, t0), (Arm{Arm::kStop}));
  EXPECT_TRUE(rule.Enabled());
  EXPECT_EQ(rule.SetInterval(50, t0), (Arm{Arm::kPeriodic, 50}));
  EXPECT_EQ(rule.SetEnabled(false, t0), (Arm{Arm::kStop}));
}

TEST(TickRule, OnDemandEachWakeBringsOneTickNoSoonerThanTheInterval) {
  TickRule rule;
  const Clock::time_point t0{};
  rule.SetOnDemand(true, t0);
  rule.SetInterval(10, t0);
  EXPECT_EQ(rule.SetEnabled(true, t0), (Arm{Arm::kStop})) << "no tick without a wake";
  // A wake 4 ms into the interval waits for the rest of it.
  EXPECT_EQ(rule.Wake(t0 + milliseconds(4)), (Arm{Arm::kOnce, 6}));
  // A second wake before the tick merges into it.
  EXPECT_EQ(rule.Wake(t0 + milliseconds(5)), (Arm{Arm::kOnce, 5}));
  // An early expiry (a coarse system timer) waits again instead of ticking.
  const TickRule::Expiry early = rule.Expire(t0 + milliseconds(9));
  EXPECT_FALSE(early.tick);
  EXPECT_EQ(early.arm, (Arm{Arm::kOnce, 1}));
  // The interval runs from t0, when the timer was enabled, so the tick is due at 10 ms; both wakes
  // at 4 and 5 ms are served by this one tick, and the timer stops until the next wake.
  const TickRule::Expiry due = rule.Expire(t0 + milliseconds(10));
  EXPECT_TRUE(due.tick);
  EXPECT_EQ(due.arm, (Arm{Arm::kStop}));
  // The wake was used up: a stray expiry ticks nothing.
  EXPECT_FALSE(rule.Expire(t0 + milliseconds(30)).tick);
  // A wake long after the last tick is due at once.
  EXPECT_EQ(rule.Wake(t0 + milliseconds(40)), (Arm{Arm::kOnce, 0}));
  // The wake at 40 ms comes 30 ms after the tick at 10, more than the 10 ms interval, so it was
  // armed for 0 ms and expiring at 40 ticks.
  EXPECT_TRUE(rule.Expire(t0 + milliseconds(40)).tick);
}

TEST(TickRule, OnDemandAWakeWaitsWhileTheTimerMayNotTick) {
  struct Case {
    const char* name;
    bool enabled;
    int interval;
  } const cases[] = {{"disabled", false, 1}, {"interval 0", true, 0}};
  for (const Case& c : cases) {
    TickRule rule;
    const Clock::time_point t0{};
    rule.SetOnDemand(true, t0);
    rule.SetInterval(c.interval, t0);
    rule.SetEnabled(c.enabled, t0);
    // The wake is owed, but nothing is armed while the timer is disabled or has no interval.
    EXPECT_EQ(rule.Wake(t0), (Arm{Arm::kStop})) << c.name;
    EXPECT_FALSE(rule.Expire(t0 + milliseconds(5)).tick) << c.name;
    // Once it may tick, the owed wake brings its tick.
    rule.SetEnabled(true, t0 + milliseconds(5));
    // The owed wake is armed a full interval from 5 ms, when the timer became able to tick, so it
    // is due at 6 ms.
    EXPECT_EQ(rule.SetInterval(1, t0 + milliseconds(5)), (Arm{Arm::kOnce, 1})) << c.name;
    EXPECT_TRUE(rule.Expire(t0 + milliseconds(6)).tick) << c.name;
  }
}

TEST(TickRule, SwitchingTheModeForgetsAnOwedWake) {
  TickRule rule;
  const Clock::time_point t0{};
  rule.SetOnDemand(true, t0);
  rule.SetInterval(1, t0);
  rule.SetEnabled(false, t0);
  rule.Wake(t0);
  rule.SetOnDemand(false, t0);
  // The wake owed before the switch to periodic is gone, so neither returning to on-demand nor
  // enabling arms a tick.
  EXPECT_EQ(rule.SetOnDemand(true, t0), (Arm{Arm::kStop}));
  EXPECT_EQ(rule.SetEnabled(true, t0), (Arm{Arm::kStop}));
}

// ---------------------------------------------------------------------------------------------
// The picture's pixels

constexpr std::uint32_t kBlack = 0xFF000000u;
constexpr std::uint32_t kRed = 0xFFFF0000u;

class Pixels : public ::testing::Test {
 protected:
  static constexpr int kW = 20, kH = 10;
  // The buffer starts zeroed and is filled black at once, so Lit counts only what a test drew.
  Pixels() : bits_(kW * kH, 0u) { FillPixels(Image(), kBlack); }
  PixelImage Image() { return {bits_.data(), kW, kH, kW * 4}; }
  std::uint32_t At(int x, int y) const { return bits_[static_cast<std::size_t>(y * kW + x)]; }
  int Lit() const {
    int n = 0;
    for (std::uint32_t p : bits_) n += p != kBlack;
    return n;
  }
  std::vector<std::uint32_t> bits_;
};

TEST(PixelOfBgr, PutsRedInTheHighByteOfTheColourAndIgnoresTheTopByte) {
  EXPECT_EQ(PixelOfBgr(0x0000FF), 0xFFFF0000u);
  EXPECT_EQ(PixelOfBgr(0x1080FF), 0xFFFF8010u);
  // -256 is 0xFFFFFF00 as 32 bits: the top byte is dropped, blue and green are FF and red is 00,
  // giving 0xFF00FFFF; every result carries FF alpha.
  EXPECT_EQ(PixelOfBgr(-256), 0xFF00FFFFu);
}

TEST_F(Pixels, ALineSetsBothEndPixelsAndNothingElse) {
  DrawPixelLine(Image(), 2, 3, 12, 3, kRed);
  EXPECT_EQ(At(2, 3), kRed);
  EXPECT_EQ(At(12, 3), kRed);
  // Columns 2 through 12 inclusive make 11 pixels, so the far end is drawn too.
  EXPECT_EQ(Lit(), 11);
}

TEST_F(Pixels, LinesFarOutsideOrNotFiniteAreCutOrDropped) {
  DrawPixelLine(Image(), -1e30, 5, 1e30, 5, kRed);  // across the whole row
  EXPECT_EQ(Lit(), kW);
  DrawPixelLine(Image(), 100, 0, 200, 9, kRed);  // wholly outside
  // A NaN or infinite end drops the whole line, so the count stays at the one row drawn first.
  DrawPixelLine(Image(), 0, 0, std::numeric_limits<double>::quiet_NaN(), 9, kRed);
  DrawPixelLine(Image(), std::numeric_limits<double>::infinity(), 0, 3, 3, kRed);
  EXPECT_EQ(Lit(), kW);
}

TEST(UserScale, EveryPixelMapsBackOntoItselfAndAZeroSizeIsIgnored) {
  UserScale scale;
  // 7.5 gives 7: the fraction is dropped rather than rounded.
  EXPECT_EQ(scale.PixelX(7.5, 561), 7) << "pixel units until a scale is set";
  scale.SetScale(-100, -100, 1200, 1200);
  scale.SetScale(0, 0, 0, 50);  // no mapping: the old one stays
  EXPECT_EQ(scale.PixelX(-100, 561), 0);
  EXPECT_EQ(scale.PixelX(1100, 561), 561);
  // 842 and 866 are the 8415 and 8655 twips plot area at 144 dpi, as in the twips cases; every
  // pixel survives the trip through user units.
  for (int px = 0; px < 842; ++px) ASSERT_EQ(scale.PixelX(scale.UserX(px, 842), 842), px);
  for (int py = 0; py < 866; ++py) ASSERT_EQ(scale.PixelY(scale.UserY(py, 866), 866), py);
}

// ---------------------------------------------------------------------------------------------
// Command lines and addresses

TEST(SplitCommandLine, CutsAtBlanksKeepsQuotedBlanksAndTripledQuotes) {
  struct Case {
    const char* line;
    std::vector<std::string> words;
  } const cases[] = {
      {R"(prog "two words" plain)", {"prog", "two words", "plain"}},
      {R"(prog say"""hi""" """)", {"prog", R"(say"hi")", R"(")"}},
      {"prog 'single quoted'", {"prog", "'single", "quoted'"}},
      {"prog ; touch x | tee $(y) `z` && ~ * $HOME", {"prog", ";", "touch", "x", "|", "tee",
                                                      "$(y)", "`z`", "&&", "~", "*", "$HOME"}},
      {"  sndvol.exe\t-r  \n", {"sndvol.exe", "-r"}},
      {R"(a "" b)", {"a", "b"}},
      {R"("C:\Program Files\x.exe" -R)", {R"(C:\Program Files\x.exe)", "-R"}},
      {"a\xC2\xA0" "b\xE3\x80\x80" "c", {"a", "b", "c"}},  // no-break and ideographic spaces
      {"caf\xC3\xA9 \xFF\xFE", {"caf\xC3\xA9", "\xFF\xFE"}},  // UTF-8 kept, stray bytes too
      {"", {}},
      {"   ", {}},
  };
  // Blanks, tabs and line ends separate words; double quotes hold blanks inside a word and
  // disappear; a run of three quotes yields one literal quote, so say"""hi""" becomes say"hi"; an
  // empty "" gives no word; single quotes and shell characters stay plain text.
  for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.words) << c.line;
}

TEST(WindowsCommandLine, QuotesWhatTheRuntimeWouldCutAndEscapesQuotes) {
  struct Case {
    std::vector<std::string> words;
    const char* line;
  } const cases[] = {
      {{"sndvol.exe", "-r"}, "sndvol.exe -r"},
      {{R"(C:\Program Files\x.exe)", "a b"}, R"("C:\Program Files\x.exe" "a b")"},
      {{"p", R"(say"hi")"}, R"(p "say\"hi\"")"},
      {{"p", R"(end\)", R"(a b\)"}, R"(p end\ "a b\\")"},
      {{"p", R"(x\"y)"}, R"(p "x\\\"y")"},
      {{"p", "", ";", "$(y)"}, R"(p "" ; $(y))"},
  };
  for (const Case& c : cases) EXPECT_EQ(WindowsCommandLine(c.words), c.line);
}

#ifdef _WIN32
// Windows' own parser gives back every word as it was split.
TEST(WindowsCommandLine, WindowsParsesItBackIntoTheSameWords) {
  const std::vector<std::string> lines = {
      R"(prog "two words" say"""hi""" ; $(x) end\ "a b\" x\"y)",
      R"("C:\Program Files\x.exe" -R "" """)",
  };
  for (const std::string& line : lines) {
    const std::vector<std::string> words = SplitCommandLine(line);
    const std::string joined = WindowsCommandLine(words);
    const std::wstring wide(joined.begin(), joined.end());  // ASCII only
    int argc = 0;
    // CommandLineToArgvW is the system's own splitter; its result is one block, freed with
    // LocalFree below.
    LPWSTR* argv = CommandLineToArgvW(wide.c_str(), &argc);
    ASSERT_NE(argv, nullptr);
    std::vector<std::string> parsed;
    for (int i = 0; i < argc; ++i) {
      const std::wstring w = argv[i];
      parsed.emplace_back(w.begin(), w.end());
    }
    LocalFree(argv);
    EXPECT_EQ(parsed, words) << joined;
  }
}
#endif

TEST(IsHttpsAddress, TakesOnlyAnHttpsAddressWithAHost) {
  struct Case {
    const char* address;
    bool https;
  } const cases[] = {
      {"https://quorvel.example/donate", true},
      {"HTTPS://quorvel.example/donate?from=window#top", true},
      {"https://quorvel.example", true},
      {"http://quorvel.example/donate", false},
      {"https://", false},
      {"https:///etc/passwd", false},
      {"https:quorvel.example", false},
      {"file:///C:/Windows/System32/calc.exe", false},
      {"C:\\Windows\\System32\\calc.exe", false},
      {"calc.exe", false},
      {"https://quorvel.example/a b", false},
      {"https://quorvel.example/\"x\"", false},
      {"https://quorvel.example/\n", false},
      {"", false},
  };
  // The scheme is matched in any case but must be https followed by // and a non-empty host;
  // blanks, quotes and line ends in the path refuse the address, as does any other scheme or a
  // bare file name.
  for (const Case& c : cases) EXPECT_EQ(IsHttpsAddress(c.address), c.https) << c.address;
}

}  // namespace
}  // namespace quorvel::ui

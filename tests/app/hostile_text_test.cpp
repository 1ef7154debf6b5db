// Whatever a user types into the window's text fields: each text, typed through the keyboard into
// the rate, length, target and model fields, then Start, picks and ticks. Every text ends in a
// working value or in the normal error path (the box of a failed open), never a crash or a hang.
// Run in the sanitizer build too, where an out-of-range float-to-integer conversion aborts.
#include <QLineEdit>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "app/form_fixture.h"

namespace quorvel::testing {
namespace {

using platform::GlobalLiveBlocks;

struct Case {
  const char* name;
  QString text;
  std::uint32_t rate;  // rate the device opens with when typed as the rate; 0: the open fails
};

std::vector<Case> Cases() {
  return {
      {"plain", "22050", 22050},
      {"trailing letters", "48000abc", 48000},
      {"blanks inside", " 1 1 0 2 5 ", 11025},
      {"exponent", "1e4", 10000},
      {"hexadecimal", "&H5DC0", 24000},
      {"largest rate the format takes", "1073741823", 1073741823},
      {"one above it", "1073741824", 0},
      {"huge", "99999999999999999999999999", 0},
      {"beyond double", "1e400", 0},
      {"beyond double, negative", "-1e400", 0},
      {"hexadecimal beyond 32 bits", "&HFFFFFFFF", 0},
      {"octal beyond 32 bits", "&O77777777777", 0},
      {"half beyond int32", "2147483647.5", 0},
      {"zero", "0", 0},
      {"negative zero", "-0", 0},
      {"negative", "-48000", 0},
      {"letters only", "abc", 0},
      {"nothing", "", 0},
      {"lone minus", "-", 0},
      {"lone plus", "+", 0},
      {"lone point", ".", 0},
      {"sign and point", "-.", 0},
      {"lone exponent", "E", 0},
      {"lone prefix", "&H", 0},
      {"tiny", "4.9e-324", 0},
      {"10 000 digits", QString(10000, '9'), 0},
      {"10 000 characters after a rate", "5512" + QString(9996, 'x'), 5512},
      {"Arabic-Indic digits", QString::fromUtf8("\u0664\u0668\u0660\u0660\u0660"), 0},
      {"fullwidth digits", QString::fromUtf8("\uFF14\uFF18\uFF10\uFF10\uFF10"), 0},
      {"Persian point", QString::fromUtf8("44\u066B1"), 44},
  };
}

class HostileText : public FormTest {
 protected:
  // Types `text` key by key for its first 50 characters, then in key presses carrying 100
  // characters each (as an input method or a paste delivers them): 10 000 single keys would take
  // minutes. QTest::keyClicks knows only ASCII keys, so each press carries its text itself.
  void TypeInto(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    Timed([&] { QTest::keyClick(edit, Qt::Key_Delete); });
    for (qsizetype i = 0; i < text.size();) {
      const qsizetype n = i < 50 ? 1 : 100;
      Timed([&] {
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, text.mid(i, n), Qt::NoModifier);
      });
      i += n;
    }
  }
};

TEST_F(HostileText, EveryTypedTextGivesAWorkingValueOrTheNormalError) {
  // The input plays bin 10 of a 4096-point block: at 48000 Hz, 10 * 48000 / 4096 = 117.19 Hz,
  // which the window shows as 117 once the picks below have recovered that rate and length.
  std::vector<std::int16_t> tone(4096);
  for (std::size_t i = 0; i < tone.size(); ++i) {
    const double phase = 2 * std::numbers::pi * 10 * static_cast<double>(i) / 4096.0;
    tone[i] = static_cast<std::int16_t>(std::lround(9830 * std::sin(phase)));
  }
  LoopSignal(tone);
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    boxes_.clear();
    const double bins_before = parts_->dblBins;

    TypeInto(parts_->cboSRate->lineEdit(), c.text);
    TypeInto(parts_->cboBins->lineEdit(), c.text);
    TypeInto(parts_->Text1, c.text);
    TypeInto(parts_->Combo1->lineEdit(), c.text);
    EXPECT_EQ(parts_->Text1->Text(), c.text.left(3));  // typing stops at three characters
    EXPECT_EQ(parts_->dblBins, bins_before);           // typing is no pick

    Timed([&] { ClickStartStop(); });
    EXPECT_EQ(parts_->CmdSwitch->Caption(), "Stop");
    if (c.rate != 0) {
      EXPECT_TRUE(boxes_.empty());
      ASSERT_TRUE(Module1::blnCapturing);
      EXPECT_EQ(LastOpenRate(), c.rate);
      Timed([&] { RecordBlockAndTick(); });
      EXPECT_FALSE(parts_->Label12->Caption().isEmpty());
    } else {
      ASSERT_EQ(boxes_.size(), 1u);
      EXPECT_EQ(boxes_[0].text, ErrorText(platform::WAVERR_BADFORMAT));
      EXPECT_FALSE(Module1::blnCapturing);
      // Ticks stay idle: no block is read, so no device is reopened and no buffer allocated.
      const std::size_t opens = backend_->Opens().size();
      const platform::HGLOBAL buffer = Module1::hBufferMem;
      Timed([&] { RecordBlockAndTick(); });
      EXPECT_EQ(backend_->Opens().size(), opens);
      EXPECT_EQ(Module1::hBufferMem, buffer);
    }

    // Picks recover a working rate and length; the typed target and model stay as typed.
    Timed([&] { parts_->cboBins->SetListIndex(2); });  // "4096"
    Timed([&] { parts_->cboSRate->SetListIndex(0); });  // "48000"
    EXPECT_EQ(parts_->lngSampleRate, 48000);
    EXPECT_EQ(parts_->dblBins, 4096);
    ASSERT_TRUE(Module1::blnCapturing);
    EXPECT_EQ(LastOpenRate(), 48000u);
    for (int i = 0; i < 3; ++i) {
      parts_->Label12->SetCaption("");
      Timed([&] { RecordBlockAndTick(); });
      EXPECT_EQ(parts_->Label12->Caption(), "117") << "block " << i;
    }
    Timed([&] { parts_->cboBins->SetListIndex(1); });  // back to "8192" for the next case
    Timed([&] { ClickStartStop(); });
    EXPECT_EQ(parts_->CmdSwitch->Caption(), "Start");
    EXPECT_EQ(GlobalLiveBlocks(), 0u);
    EXPECT_EQ(backend_->OpenStreams(), 0u);
    Timed([&] { parts_->cboSRate->SetListIndex(4); });  // "5512"
  }
  ReportLongestBlock("typed texts");
}

// Typed into the FFT-length box and then picked: the pick replaces the text, so no typed length
// ever reaches the transform or the buffer size.
TEST_F(HostileText, ALengthIsOnlyEverTakenFromAPick) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    TypeInto(parts_->cboBins->lineEdit(), c.text);
    ClickStartStop();
    RecordBlockAndTick();
    EXPECT_EQ(parts_->dblBins, 8192);
    EXPECT_EQ(Module1::lngBufferBytes, 16384);
    parts_->cboBins->SetListIndex(7);  // "128"
    EXPECT_EQ(parts_->cboBins->Text(), "128");
    EXPECT_EQ(Module1::whdr.dwBufferLength, 256u);
    RecordBlockAndTick();
    parts_->cboBins->SetListIndex(1);  // "8192"
    ClickStartStop();
    EXPECT_EQ(GlobalLiveBlocks(), 0u);
  }
}

}  // namespace
}  // namespace quorvel::testing

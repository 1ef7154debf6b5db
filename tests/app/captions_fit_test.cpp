// Every text the window can show fits the room its control gives it, with the fonts the window
// really gets: a cut caption ("ef: 15 dB") is the visible fault this guards against.
#include <QAbstractButton>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>

#include "app/form_fixture.h"
#include "plot/spectrum_plot.h"
#include "presets/belt_presets.h"

namespace quorvel::testing {
namespace {

// Pixels a line edit has for its text: its contents rect, less the fixed 2-pixel margin Qt keeps
// on each side of the text.
int TextRoom(const QLineEdit* edit) {
  QStyleOptionFrame opt;
  opt.initFrom(edit);
  opt.rect = edit->rect();
  opt.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, edit) : 0;
  opt.midLineWidth = 0;
  opt.state |= QStyle::State_Sunken;
  const QRect r = edit->style()->subElementRect(QStyle::SE_LineEditContents, &opt, edit);
  const QMargins m = edit->textMargins();
  return r.width() - m.left() - m.right() - 2 * 2;
}

// Pixels a push or option button has for its caption.
int TextRoom(const QAbstractButton* button, QStyle::SubElement contents) {
  QStyleOptionButton opt;
  opt.initFrom(button);
  opt.rect = button->rect();
  opt.text = button->text();
  return button->style()->subElementRect(contents, &opt, button).width();
}

struct Room {
  const char* name;
  QWidget* control;
  int room;  // pixels for the text
  std::vector<std::string> texts;
};

class CaptionsFit : public FormTest {
 protected:
  std::vector<Room> Rooms() {
    Form9::TestAccess& f = *parts_;
    const auto label = [](ui::Label* l) { return l->contentsRect().width(); };
    // Frame captions sit 6 pixels in, after a blank, and must end before the right border.
    const auto frame = [](ui::Frame* fr) { return fr->width() - 6 - 2; };
    const auto button = [](QAbstractButton* b) { return TextRoom(b, QStyle::SE_PushButtonContents); };
    const auto option = [](QAbstractButton* b) { return TextRoom(b, QStyle::SE_RadioButtonContents); };

    std::vector<std::string> ref, dbdiv, targets, models, rates, lengths;
    for (int v = -60; v <= 60; ++v) ref.push_back(RefLevelCaption(static_cast<float>(v), "."));
    dbdiv.push_back("Scale 10 dB/div");
    for (int v = 2; v <= 10; ++v) dbdiv.push_back(DbPerDivCaption(static_cast<float>(v), "."));
    for (int v = 50; v <= 200; ++v) targets.push_back(std::to_string(v));
    for (const auto& p : kBeltPresets) models.push_back(p.model);
    models.push_back("Bike");
    for (int i = 0; i < f.cboSRate->ListCount(); ++i) rates.push_back(f.cboSRate->List(i));
    for (int i = 0; i < f.cboBins->ListCount(); ++i) lengths.push_back(f.cboBins->List(i));

    return {
        {"lblReflvl", f.lblReflvl, label(f.lblReflvl), ref},
        {"lbldBdiv", f.lbldBdiv, label(f.lbldBdiv), dbdiv},
        {"Label4", f.Label4, label(f.Label4), {"Rate"}},
        {"Label1", f.Label1, label(f.Label1), {"Samples"}},
        {"Label9", f.Label9, label(f.Label9), {"Marqueur"}},
        {"frmSample", f.frmSample, frame(f.frmSample), {" Sampling"}},
        {"Frame2", f.Frame2, frame(f.Frame2), {" Belt Position"}},
        {"Command1", f.Command1, button(f.Command1), {"Setup"}},
        {"CmdSwitch", f.CmdSwitch, button(f.CmdSwitch), {"Start", "Stop"}},
        {"Option4", f.Option4, option(f.Option4), {"H"}},
        {"Option3", f.Option3, option(f.Option3), {"V"}},
        {"Text1", f.Text1, TextRoom(f.Text1), targets},
        {"Combo1", f.Combo1, TextRoom(f.Combo1->lineEdit()), models},
        {"cboSRate", f.cboSRate, TextRoom(f.cboSRate->lineEdit()), rates},
        {"cboBins", f.cboBins, TextRoom(f.cboBins->lineEdit()), lengths},
        // A device name as the system gives it, cut to its 31 characters.
        {"Label11", f.Label11, label(f.Label11), {"Microphone (Realtek High Defini", "Test microphone"}},
    };
  }
};

TEST_F(CaptionsFit, EveryTextTheWindowCanShowFitsItsControl) {
  // The stand-in fonts the window really gets; a missing font would measure another face.
  EXPECT_EQ(QFontInfo(parts_->lblReflvl->font()).family(), "Liberation Sans Narrow");
  EXPECT_EQ(QFontInfo(parts_->Text1->font()).family(), "Liberation Sans Narrow");
  EXPECT_EQ(QFontInfo(parts_->Label9->font()).family(), "Liberation Sans");
  for (const Room& r : Rooms()) {
    const QFontMetrics metrics(r.control->font());
    int widest = 0;
    std::string widest_text;
    for (const std::string& t : r.texts) {
      const int w = metrics.horizontalAdvance(QString::fromStdString(t));
      if (w > widest) widest = w, widest_text = t;
    }
    EXPECT_LE(widest, r.room) << r.name << ": \"" << widest_text << "\" needs " << widest
                              << " px, has " << r.room;
  }
}

TEST_F(CaptionsFit, GrowingReadoutsStayInsideTheWindow) {
  // The peak readout grows to the right from its place under the plot; the cursor readout too.
  struct Case { ui::Label* label; const char* widest; } cases[] = {
      {parts_->Label12, "200"}, {parts_->Label6, "199.9993"},
  };
  for (const auto& c : cases) {
    c.label->SetCaption(c.widest);
    EXPECT_LE(c.label->geometry().right(), form_->width()) << c.widest;
    EXPECT_GE(c.label->contentsRect().width(),
              QFontMetrics(c.label->font()).horizontalAdvance(c.widest))
        << c.widest;
  }
}

TEST_F(CaptionsFit, TheDonationPictureLiesInsideTheButtonsFrame) {
  const QSize picture = parts_->Command2->iconSize();
  EXPECT_EQ(picture, QSize(62, 31));
  const int room = TextRoom(parts_->Command2, QStyle::SE_PushButtonContents);
  QStyleOptionButton opt;
  opt.initFrom(parts_->Command2);
  opt.rect = parts_->Command2->rect();
  const QRect contents =
      parts_->Command2->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, parts_->Command2);
  EXPECT_LE(picture.width(), room);
  EXPECT_LE(picture.height(), contents.height());
}

}  // namespace
}  // namespace quorvel::testing

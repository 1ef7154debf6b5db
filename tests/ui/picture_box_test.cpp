// The picture box as the plot's canvas: what DrawGrid leaves in its pixels, the mapping between
// user units and pixels, and mouse moves in user units.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QSignalSpy>
#include <QCoreApplication>

#include "plot/spectrum_plot.h"
#include "ui/qt/controls.h"
#include "ui/qt/picture_box.h"

namespace quorvel {
namespace {

// The window's plot area: 8415 x 8655 twips.
constexpr int kWidth = 561;
constexpr int kHeight = 577;

class PictureBoxTest : public ::testing::Test {
 protected:
  PictureBoxTest() { box.resize(kWidth, kHeight); }

  QRgb At(double x, double y) { return box.pixelAt(box.PixelX(x), box.PixelY(y)); }

  PictureBox box;
};

TEST_F(PictureBoxTest, GridLandsOnSinglePixelColumnsAndRows) {
  DrawGrid(box, {false, false, 0, 0x464646, 110});
  const QRgb grey = qRgb(0x46, 0x46, 0x46);
  const QRgb red = qRgb(255, 0, 0);
  const QRgb black = qRgb(0, 0, 0);

  // Target line at 110 Hz, in a row where no horizontal line runs.
  const int xt = box.PixelX(TargetX(110));
  const int row = box.PixelY(300);
  EXPECT_EQ(box.pixelAt(xt, row), red);
  EXPECT_EQ(box.pixelAt(xt - 1, row), black);
  EXPECT_EQ(box.pixelAt(xt + 1, row), black);
  // It reaches 20 units beyond the frame, the grid lines do not.
  EXPECT_EQ(At(TargetX(110), -15), red);
  EXPECT_EQ(At(300, -15), black);

  // Vertical grid line at x = 100 and horizontal one at y = 125.
  const int col = box.PixelX(100);
  EXPECT_EQ(box.pixelAt(col, row), grey);
  EXPECT_EQ(box.pixelAt(col - 1, row), black);
  EXPECT_EQ(box.pixelAt(col + 1, row), black);
  const int gy = box.PixelY(125);
  EXPECT_EQ(box.pixelAt(box.PixelX(150), gy), grey);
  EXPECT_EQ(box.pixelAt(box.PixelX(150), gy - 1), black);
  EXPECT_EQ(box.pixelAt(box.PixelX(150), gy + 1), black);
  // Both ends of a segment are drawn.
  EXPECT_EQ(At(0, 1000), grey);
  EXPECT_EQ(At(1000, 0), grey);

  // What is painted on screen is the backing image.
  const QImage shown = box.grab().toImage();
  EXPECT_EQ(shown.pixel(xt, row), red);
  EXPECT_EQ(shown.pixel(col, row), grey);
}

TEST_F(PictureBoxTest, ColorsHaveRedInTheLowByte) {
  box.SetScale(-100, -100, 1200, 1200);
  box.SetBackColor(0x302010);
  box.Clear();
  box.Line(0, 200, 1000, 200, 0x1080FF);
  EXPECT_EQ(At(500, 200), qRgb(0xFF, 0x80, 0x10));
  EXPECT_EQ(At(500, 600), qRgb(0x10, 0x20, 0x30));
  EXPECT_EQ(ui::ColorFromBgr(-256), QColor(0, 0xFF, 0xFF)) << "top byte ignored";
}

TEST_F(PictureBoxTest, ClearRemovesEverythingAndSmallScaleHalvesTheFrame) {
  DrawGrid(box, {false, false, 0, 0xFFFFFF, 110});
  box.SetBackColor(0x404040);
  box.Clear();
  const QImage& img = box.image();
  ASSERT_EQ(img.size(), QSize(kWidth, kHeight));
  for (int y = 0; y < kHeight; y += 7)
    for (int x = 0; x < kWidth; x += 7) ASSERT_EQ(img.pixel(x, y), qRgb(0x40, 0x40, 0x40));

  // "Small": the frame's right edge (x = 1000) lies 1100 of 2400 units from the left.
  DrawGrid(box, {false, true, 0, 0xFFFFFF, 110});
  EXPECT_EQ(box.PixelX(1000), 1100 * kWidth / 2400);
  EXPECT_EQ(box.pixelAt(1100 * kWidth / 2400, box.PixelY(300)), qRgb(255, 255, 255));
}

TEST_F(PictureBoxTest, LinesFarOutsideAreClippedNotLost) {
  box.SetScale(-100, -100, 1200, 1200);
  box.SetBackColor(0);
  box.Clear();
  const QRgb white = qRgb(255, 255, 255);
  box.Line(5000, 0, 6000, 1000, 0xFFFFFF);  // wholly outside: nothing
  box.Line(-1e30f, 500, 1e30f, 500, 0xFFFFFF);
  box.Line(300, -1e30f, 300, 1e30f, 0xFFFFFF);
  box.Line(-1100, -1100, 700, 700, 0xFFFFFF);  // starts far off the top-left corner
  box.Line(900, 900, 900, 900, 0xFFFFFF);      // a single point
  int lit = 0;
  const QImage& img = box.image();
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) lit += img.pixel(x, y) == white;
  EXPECT_EQ(box.pixelAt(0, box.PixelY(500)), white);
  EXPECT_EQ(box.pixelAt(kWidth - 1, box.PixelY(500)), white);
  EXPECT_EQ(box.pixelAt(box.PixelX(300), 0), white);
  EXPECT_EQ(box.pixelAt(box.PixelX(300), kHeight - 1), white);
  EXPECT_EQ(At(700, 700), white);
  EXPECT_EQ(At(900, 900), white);
  // Row, column, one diagonal pixel per row down to y = 700, the point; crossings counted once.
  const int diagonal = box.PixelY(700) + 1;
  EXPECT_NEAR(lit, kWidth + kHeight - 1 + diagonal - 2 + 1, 2);
}

TEST_F(PictureBoxTest, PixelAndUserUnitsRoundTrip) {
  for (float s : {1200.0f, 2400.0f}) {
    box.SetScale(-100, -100, s, s);
    EXPECT_EQ(box.PixelX(-100), 0);
    EXPECT_EQ(box.PixelY(-100), 0);
    EXPECT_EQ(box.PixelX(s - 100), kWidth);
    for (int px = 0; px < kWidth; ++px) ASSERT_EQ(box.PixelX(box.UserX(px)), px) << s;
    for (int py = 0; py < kHeight; ++py) ASSERT_EQ(box.PixelY(box.UserY(py)), py) << s;
  }
}

TEST_F(PictureBoxTest, MouseMovesAreReportedInUserUnits) {
  struct Case {
    float scale;
    QPointF pixel;
    double x, y;
  };
  QSignalSpy spy(&box, &PictureBox::mouseMoved);
  for (const Case& c : {Case{1200, {0, 0}, -100, -100}, Case{1200, {187, 577}, 300, 1100},
                        Case{2400, {187, 0}, 700, -100}}) {
    box.SetScale(-100, -100, c.scale, c.scale);
    QMouseEvent move(QEvent::MouseMove, c.pixel, box.mapToGlobal(c.pixel), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&box, &move);
    ASSERT_EQ(spy.count(), 1);
    const QList<QVariant> args = spy.takeFirst();
    EXPECT_DOUBLE_EQ(args.at(0).toDouble(), c.x);
    EXPECT_DOUBLE_EQ(args.at(1).toDouble(), c.y);
  }
  EXPECT_TRUE(box.hasMouseTracking());
}

}  // namespace
}  // namespace quorvel

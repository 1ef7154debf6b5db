// The plot on a scaled screen, read from a screenshot of the real window in device pixels. CTest
// runs this program once per scale factor (QT_SCALE_FACTOR 1, 1.5 and 2, tests/CMakeLists.txt):
// the ratio is fixed when the application starts, so one process sees one factor.
#include <QLocale>
#include <QMouseEvent>
#include <QPixmap>

#include <cstdlib>
#include <vector>

#include "app/form_fixture.h"
#include "ui/qt/picture_box.h"

namespace quorvel::testing {
namespace {

// The widths of the runs of lit (non-black) pixels met walking `count` pixels from `start` in
// steps of `step` through `image`.
std::vector<int> LitRuns(const QImage& image, QPoint start, QPoint step, int count) {
  std::vector<int> runs;
  int run = 0;
  for (int i = 0; i < count; ++i) {
    const QPoint p = start + step * i;
    if ((image.pixel(p) & 0xFFFFFFu) != 0) {
      ++run;
    } else if (run > 0) {
      runs.push_back(run);
      run = 0;
    }
  }
  if (run > 0) runs.push_back(run);
  return runs;
}

class ScaledPlot : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    ratio_ = form_->devicePixelRatioF();
    // The program must really run at the factor CTest gave it, or the case tests nothing new.
    if (const char* factor = std::getenv("QT_SCALE_FACTOR")) {
      ASSERT_DOUBLE_EQ(ratio_, std::atof(factor));
    }
    shot_ = form_->grab().toImage();
    ASSERT_EQ(shot_.size(), form_->size() * ratio_);
    const QRect logical = parts_->Picture1->geometry();
    area_ = QRect(logical.topLeft() * ratio_, logical.size() * ratio_);
  }

  qreal ratio_ = 1;
  QImage shot_;  // the whole window, one pixel per device pixel
  QRect area_;   // the picture box in it
};

// Across the plot inside a grid cell: the 11 vertical grid lines (the one at x = 500 carries the
// centre cross, the one at 400 lies under the red target line of 110 Hz, x = 400.002); down it: the 9 horizontal grid lines. Every line is one device
// pixel wide at every scale, not a block of the ratio's size nor a mix of 1 and 2 pixels.
TEST_F(ScaledPlot, GridLinesAreOneDevicePixelThin) {
  PictureBox* pic = parts_->Picture1;
  const int row = area_.top() + pic->PixelY(310);
  const std::vector<int> across = LitRuns(shot_, {area_.left(), row}, {1, 0}, area_.width());
  ASSERT_EQ(across.size(), 11u);
  for (int width : across) EXPECT_EQ(width, 1);

  const int column = area_.left() + pic->PixelX(50);
  const std::vector<int> down = LitRuns(shot_, {column, area_.top()}, {0, 1}, area_.height());
  ASSERT_EQ(down.size(), 9u);
  for (int width : down) EXPECT_EQ(width, 1);

  // The lines of one axis are evenly spaced to within the one pixel that rounding moves them.
  std::vector<int> columns;
  for (int x = 0; x <= 1000; x += 100) columns.push_back(pic->PixelX(x));
  for (std::size_t i = 1; i + 1 < columns.size(); ++i)
    EXPECT_LE(std::abs((columns[i + 1] - columns[i]) - (columns[i] - columns[i - 1])), 1);
}

// The user system still spans the whole box: frame edges at 100 and 1100 of 1200 units of the
// device width, and the cursor readout at a widget pixel gives that pixel's frequency.
TEST_F(ScaledPlot, UserCoordinatesCoverTheWholeBoxAtAnyRatio) {
  PictureBox* pic = parts_->Picture1;
  const int row = area_.top() + pic->PixelY(310);
  EXPECT_NE(shot_.pixel(area_.left() + area_.width() * 100 / 1200, row) & 0xFFFFFFu, 0u);
  EXPECT_NE(shot_.pixel(area_.left() + area_.width() * 1100 / 1200, row) & 0xFFFFFFu, 0u)
      << "the frame's right edge";
  EXPECT_EQ(pic->image().size(), area_.size());

  // The pointer at widget pixel 500 is over device column 500 * ratio of the drawn picture; the
  // readout gives that column's frequency (at ratio 1: user x 969.5, 195.4 Hz).
  const QPointF at(500, 100);
  QMouseEvent move(QEvent::MouseMove, at, pic->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(pic, &move);
  bool ok = false;
  const double hz = QLocale().toDouble(QString::fromStdString(parts_->Label6->Caption()), &ok);
  ASSERT_TRUE(ok) << parts_->Label6->Caption();
  const double x = -100.0 + 500.0 * ratio_ * 1200.0 / area_.width();
  EXPECT_NEAR(hz, x / 6.6667 + 50.0, 0.001);
}

}  // namespace
}  // namespace quorvel::testing

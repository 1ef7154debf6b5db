// The picture area of the window: a Qt widget that is also the plot's Canvas. It keeps its
// drawing in a backing image (so the picture survives being covered; painting only copies the
// image), maps a user coordinate system onto its full pixel size and reports mouse moves in
// user units. The image has one pixel per device pixel of the screen (widget size times the
// device pixel ratio), so on a scaled screen lines stay one device pixel thin instead of being
// drawn at 96 dpi and enlarged. Lines are one pixel wide, not antialiased, both end pixels
// included; they are rasterised straight into the image (ui/raster.h, shared with the Win32
// picture box), which is several times faster than QPainter's cosmetic pen for the long grid lines.
#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>
#include <cstdint>
#include <functional>

#include "plot/canvas.h"
#include "ui/raster.h"

namespace quorvel {

class PictureBox : public QWidget, public Canvas {
  Q_OBJECT

 public:
  // Starts black, with the user system equal to pixels (0, 0, widget width, widget height) until
  // SetScale is called. Mouse tracking is on, so moves are reported without a button held.
  explicit PictureBox(QWidget* parent = nullptr);
  ~PictureBox() override;

  // Canvas. Drawing goes into the backing image and is shown at the next paint.
  void SetBackColor(std::int32_t bgr) override;
  void SetScale(float left, float top, float width, float height) override;
  void Clear() override;
  void Line(float x1, float y1, float x2, float y2, std::int32_t bgr) override;

  // The current back colour, &H00BBGGRR.
  std::int32_t BackColor() const { return back_bgr_; }

  // The picture as drawn so far, one image pixel per device pixel (widget size times the device
  // pixel ratio, rounded as Qt rounds a grab of the widget; at ratio 1 the widget size).
  const QImage& image();
  // Colour of image pixel (px, py); 0 outside the image.
  QRgb pixelAt(int px, int py);

  // Image column / row that holds user x / y: floor((x - left) * image width / user width), so
  // every user coordinate lands on exactly one column or row (which may lie outside the image).
  int PixelX(double x) const;
  int PixelY(double y) const;
  // User coordinate of an image pixel position (pixel 0 is the left/top edge, fractions ok).
  double UserX(double px) const;
  double UserY(double py) const;

  // The handler of every mouseMoved(x, y).
  void OnMouseMove(std::function<void(double x, double y)> handler);

 signals:
  // The pointer moved over the picture; x and y in user units (any button state).
  void mouseMoved(double x, double y);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  // Reads the screen's device pixel ratio again: at construction, at every Clear (the start of a
  // frame), resize and paint (a move to a screen of another scale repaints). Asking Qt on every
  // line would cost more than drawing it.
  void SyncRatio();
  // The backing image's size for the widget's current size and the ratio last read.
  QSize DeviceSize() const;
  // Makes the backing image match DeviceSize(), keeping what it shows.
  void SyncImageSize();
  void ScheduleUpdate();
  ui::PixelImage Pixels();

  QImage image_;  // Format_RGB32, DeviceSize(); null while the widget has no pixels
  std::int32_t back_bgr_ = 0;
  ui::UserScale scale_;
  std::function<void(double, double)> on_mouse_move_;
  qreal ratio_ = 1;  // device pixels per widget pixel, as SyncRatio last read it
  bool update_pending_ = false;
};

}  // namespace quorvel

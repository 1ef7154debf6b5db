#include "ui/picture_box.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "ui/controls.h"

namespace quorvel {
namespace {

// Pixel positions far outside any screen are pinned here before they become ints, so extreme user
// values cannot overflow.
constexpr double kPixelLimit = 1.0e6;

// Lets a pixel's own user coordinate (UserX of a whole pixel) map back onto that pixel despite
// the rounding of the two conversions.
constexpr double kRoundSlack = 1.0e-6;

int ToPixel(double p) {
  if (std::isnan(p)) return 0;
  return static_cast<int>(std::floor(std::clamp(p + kRoundSlack, -kPixelLimit, kPixelLimit)));
}

// Liang-Barsky: cuts the segment to the rectangle; false when nothing of it lies inside.
// Endpoints already inside are left exactly as they are; a cut end is put exactly on the edge it
// was cut at, so an axis-parallel line stays exact however far outside its ends lie.
bool ClipSegment(double& x0, double& y0, double& x1, double& y1, double xmin, double xmax,
                 double ymin, double ymax) {
  double t0 = 0.0, t1 = 1.0;
  int edge0 = -1, edge1 = -1;  // which edge cut each end: 0 left, 1 right, 2 top, 3 bottom
  const double dx = x1 - x0, dy = y1 - y0;
  auto edge = [&](int id, double p, double q) {
    if (p == 0.0) return q >= 0.0;
    const double r = q / p;
    if (p < 0.0) {
      if (r > t1) return false;
      if (r > t0) t0 = r, edge0 = id;
    } else {
      if (r < t0) return false;
      if (r < t1) t1 = r, edge1 = id;
    }
    return true;
  };
  if (!edge(0, -dx, x0 - xmin) || !edge(1, dx, xmax - x0) || !edge(2, -dy, y0 - ymin) ||
      !edge(3, dy, ymax - y0))
    return false;
  const double edges[4] = {xmin, xmax, ymin, ymax};
  auto cut = [&](double t, int id, double& x, double& y, double sx, double sy) {
    x = std::clamp(sx + t * dx, xmin, xmax);
    y = std::clamp(sy + t * dy, ymin, ymax);
    (id < 2 ? x : y) = edges[id];
  };
  const double sx = x0, sy = y0;
  if (edge1 >= 0) cut(t1, edge1, x1, y1, sx, sy);
  if (edge0 >= 0) cut(t0, edge0, x0, y0, sx, sy);
  return true;
}

}  // namespace

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  // paintEvent covers every pixel with the backing image.
  setAttribute(Qt::WA_OpaquePaintEvent);
  SyncRatio();
}

PictureBox::~PictureBox() = default;

void PictureBox::SetBackColor(std::int32_t bgr) { back_bgr_ = bgr; }

void PictureBox::SetScale(float left, float top, float width, float height) {
  if (width == 0.0f || height == 0.0f) return;  // no mapping exists; keep the old one
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
}

void PictureBox::Clear() {
  SyncRatio();
  SyncImageSize();
  image_.fill(ui::ColorFromBgr(back_bgr_));
  ScheduleUpdate();
}

void PictureBox::Line(float x1, float y1, float x2, float y2, std::int32_t bgr) {
  SyncImageSize();
  if (image_.isNull()) return;
  const int w = image_.width(), h = image_.height();
  double ax = PixelXf(x1, w), ay = PixelYf(y1, h), bx = PixelXf(x2, w), by = PixelYf(y2, h);
  if (!std::isfinite(ax) || !std::isfinite(ay) || !std::isfinite(bx) || !std::isfinite(by)) return;
  // A margin of two pixels keeps the clipped ends off the visible edge pixels.
  if (!ClipSegment(ax, ay, bx, by, -2.0, w + 2.0, -2.0, h + 2.0)) return;

  int px = ToPixel(ax), py = ToPixel(ay);
  const int qx = ToPixel(bx), qy = ToPixel(by);
  const QRgb color = ui::ColorFromBgr(bgr).rgb();
  uchar* const bits = image_.bits();
  const qsizetype stride = image_.bytesPerLine();
  auto plot = [&](int x, int y) {
    if (x >= 0 && x < w && y >= 0 && y < h)
      reinterpret_cast<QRgb*>(bits + y * stride)[x] = color;
  };

  // Bresenham over all octants; both end pixels are set.
  const int dx = std::abs(qx - px), sx = px < qx ? 1 : -1;
  const int dy = -std::abs(qy - py), sy = py < qy ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    plot(px, py);
    if (px == qx && py == qy) break;
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      px += sx;
    }
    if (e2 <= dx) {
      err += dx;
      py += sy;
    }
  }
  ScheduleUpdate();
}

const QImage& PictureBox::image() {
  SyncImageSize();
  return image_;
}

QRgb PictureBox::pixelAt(int px, int py) {
  const QImage& img = image();
  if (!img.valid(px, py)) return 0;
  return img.pixel(px, py);
}

double PictureBox::PixelXf(double x, int image_width) const {
  if (width_ == 0.0f) return x;
  return (x - left_) * image_width / width_;
}

double PictureBox::PixelYf(double y, int image_height) const {
  if (height_ == 0.0f) return y;
  return (y - top_) * image_height / height_;
}

int PictureBox::PixelX(double x) const { return ToPixel(PixelXf(x, DeviceSize().width())); }
int PictureBox::PixelY(double y) const { return ToPixel(PixelYf(y, DeviceSize().height())); }

double PictureBox::UserX(double px) const {
  const int w = DeviceSize().width();
  if (width_ == 0.0f || w == 0) return px;
  return left_ + px * width_ / w;
}

double PictureBox::UserY(double py) const {
  const int h = DeviceSize().height();
  if (height_ == 0.0f || h == 0) return py;
  return top_ + py * height_ / h;
}

void PictureBox::SyncRatio() { ratio_ = devicePixelRatioF(); }

QSize PictureBox::DeviceSize() const {
  // QSize * qreal rounds each side, as QWidget::grab and the backing store size the widget.
  return size() * ratio_;
}

void PictureBox::SyncImageSize() {
  const QSize device = DeviceSize();
  if (image_.size() == device && image_.devicePixelRatio() == ratio_) return;
  // A widget may be resized while hidden, before any resize event: check at every use (the ratio
  // is read again at each Clear, resize and paint).
  QImage next;
  if (!device.isEmpty()) {
    next = QImage(device, QImage::Format_RGB32);
    next.setDevicePixelRatio(ratio_);
    next.fill(ui::ColorFromBgr(back_bgr_));
    if (!image_.isNull()) {
      QPainter p(&next);
      p.drawImage(0, 0, image_);
    }
  }
  image_ = std::move(next);
}

void PictureBox::ScheduleUpdate() {
  // One repaint per batch of drawing calls; update() coalesces too, but is not free.
  if (update_pending_) return;
  update_pending_ = true;
  update();
}

void PictureBox::paintEvent(QPaintEvent*) {
  update_pending_ = false;
  SyncRatio();
  SyncImageSize();
  QPainter p(this);
  // The image's ratio is the painter's, so this copies device pixels one to one (a source rect
  // scaled from the exposed rect could fall between pixels at 1.5); the paint event's clip keeps
  // the copy to the exposed region.
  p.drawImage(QPoint(0, 0), image_);
}

void PictureBox::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  SyncRatio();
  SyncImageSize();
  ScheduleUpdate();
}

void PictureBox::mouseMoveEvent(QMouseEvent* event) {
  // Positions come in widget pixels; the user system is laid over the image's device pixels.
  const QPointF pos = event->position() * ratio_;
  emit mouseMoved(UserX(pos.x()), UserY(pos.y()));
}

}  // namespace quorvel

#include "platform/picture_box.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

namespace quorvel {
namespace {

// Pixel positions far outside any screen are pinned here before they become ints, so extreme user
// values cannot overflow; every line the plot draws lies well inside.
constexpr double kPixelLimit = 1.0e6;

// Lets a pixel's own user coordinate (UserX of a whole pixel) map back onto that pixel despite
// the rounding of the two conversions.
constexpr double kRoundSlack = 1.0e-6;

int ToPixel(double p) {
  if (std::isnan(p)) return 0;
  return static_cast<int>(std::floor(std::clamp(p + kRoundSlack, -kPixelLimit, kPixelLimit)));
}

}  // namespace

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  // paintEvent covers every pixel with the backing image.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

PictureBox::~PictureBox() { Flush(); }

QColor PictureBox::ColorFromBgr(std::int32_t bgr) {
  const auto u = static_cast<std::uint32_t>(bgr);
  return QColor(static_cast<int>(u & 0xFF), static_cast<int>((u >> 8) & 0xFF),
                static_cast<int>((u >> 16) & 0xFF));
}

void PictureBox::SetBackColor(std::int32_t bgr) { back_bgr_ = bgr; }

void PictureBox::SetScale(float left, float top, float width, float height) {
  if (width == 0.0f || height == 0.0f) return;  // no mapping exists; keep the old one
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
}

void PictureBox::Clear() {
  Flush();
  SyncImageSize();
  image_.fill(ColorFromBgr(back_bgr_));
  ScheduleUpdate();
}

void PictureBox::Line(float x1, float y1, float x2, float y2, std::int32_t bgr) {
  if (std::isnan(x1) || std::isnan(y1) || std::isnan(x2) || std::isnan(y2)) return;
  QPainter* p = Painter();
  if (p == nullptr) return;
  if (bgr != pen_bgr_) {
    // Width 0: a cosmetic one-pixel pen whatever the painter's transform.
    QPen pen(ColorFromBgr(bgr));
    pen.setWidth(0);
    pen.setCapStyle(Qt::SquareCap);
    p->setPen(pen);
    pen_bgr_ = bgr;
  }
  const QPoint a(PixelX(x1), PixelY(y1));
  const QPoint b(PixelX(x2), PixelY(y2));
  if (a == b) {
    p->drawPoint(a);
  } else {
    p->drawLine(a, b);
  }
  ScheduleUpdate();
}

const QImage& PictureBox::image() {
  Flush();
  SyncImageSize();
  return image_;
}

QRgb PictureBox::pixelAt(int px, int py) {
  const QImage& img = image();
  if (!img.valid(px, py)) return 0;
  return img.pixel(px, py);
}

double PictureBox::PixelXf(double x) const {
  if (width_ == 0.0f) return x;
  return (x - left_) * width() / width_;
}

double PictureBox::PixelYf(double y) const {
  if (height_ == 0.0f) return y;
  return (y - top_) * height() / height_;
}

int PictureBox::PixelX(double x) const { return ToPixel(PixelXf(x)); }
int PictureBox::PixelY(double y) const { return ToPixel(PixelYf(y)); }

double PictureBox::UserX(double px) const {
  if (width_ == 0.0f || width() == 0) return px;
  return left_ + px * width_ / width();
}

double PictureBox::UserY(double py) const {
  if (height_ == 0.0f || height() == 0) return py;
  return top_ + py * height_ / height();
}

QPainter* PictureBox::Painter() {
  if (!painter_.isActive()) {
    SyncImageSize();
    if (image_.isNull() || !painter_.begin(&image_)) return nullptr;
    painter_.setRenderHint(QPainter::Antialiasing, false);
    pen_bgr_ = -1;
  }
  return &painter_;
}

void PictureBox::Flush() {
  if (painter_.isActive()) painter_.end();
}

void PictureBox::SyncImageSize() {
  if (image_.size() == size()) return;
  Flush();
  // A widget may be resized while hidden, before any resize event: check at every use.
  QImage next;
  if (!size().isEmpty()) {
    next = QImage(size(), QImage::Format_RGB32);
    next.fill(ColorFromBgr(back_bgr_));
    if (!image_.isNull()) {
      QPainter p(&next);
      p.drawImage(0, 0, image_);
    }
  }
  image_ = std::move(next);
}

void PictureBox::ScheduleUpdate() {
  // One repaint per batch of drawing calls; update() itself coalesces, but is not free.
  if (update_pending_) return;
  update_pending_ = true;
  update();
}

void PictureBox::paintEvent(QPaintEvent* event) {
  update_pending_ = false;
  Flush();
  SyncImageSize();
  QPainter p(this);
  p.drawImage(event->rect(), image_, event->rect());
}

void PictureBox::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  SyncImageSize();
  ScheduleUpdate();
}

void PictureBox::mouseMoveEvent(QMouseEvent* event) {
  const QPointF pos = event->position();
  emit mouseMoved(UserX(pos.x()), UserY(pos.y()));
}

}  // namespace quorvel

#include "ui/qt/picture_box.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include "ui/qt/controls.h"

namespace quorvel {

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  // paintEvent covers every pixel with the backing image.
  setAttribute(Qt::WA_OpaquePaintEvent);
  connect(this, &PictureBox::mouseMoved, this, [this](double x, double y) {
    if (on_mouse_move_) on_mouse_move_(x, y);
  });
  SyncRatio();
}

PictureBox::~PictureBox() = default;

void PictureBox::SetBackColor(std::int32_t bgr) { back_bgr_ = bgr; }

void PictureBox::SetScale(float left, float top, float width, float height) {
  scale_.SetScale(left, top, width, height);
}

void PictureBox::Clear() {
  SyncRatio();
  SyncImageSize();
  ui::FillPixels(Pixels(), ui::PixelOfBgr(back_bgr_));
  ScheduleUpdate();
}

void PictureBox::Line(float x1, float y1, float x2, float y2, std::int32_t bgr) {
  SyncImageSize();
  if (image_.isNull()) return;
  const int w = image_.width(), h = image_.height();
  ui::DrawPixelLine(Pixels(), scale_.PixelXf(x1, w), scale_.PixelYf(y1, h), scale_.PixelXf(x2, w),
                    scale_.PixelYf(y2, h), ui::PixelOfBgr(bgr));
  ScheduleUpdate();
}

ui::PixelImage PictureBox::Pixels() {
  if (image_.isNull()) return {};
  return {reinterpret_cast<std::uint32_t*>(image_.bits()), image_.width(), image_.height(),
          static_cast<std::ptrdiff_t>(image_.bytesPerLine())};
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

int PictureBox::PixelX(double x) const { return scale_.PixelX(x, DeviceSize().width()); }
int PictureBox::PixelY(double y) const { return scale_.PixelY(y, DeviceSize().height()); }
double PictureBox::UserX(double px) const { return scale_.UserX(px, DeviceSize().width()); }
double PictureBox::UserY(double py) const { return scale_.UserY(py, DeviceSize().height()); }

void PictureBox::OnMouseMove(std::function<void(double, double)> handler) {
  on_mouse_move_ = std::move(handler);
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

#include "ui/raster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace quorvel::ui {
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

std::uint32_t PixelOfBgr(std::int32_t bgr) {
  const auto v = static_cast<std::uint32_t>(bgr);
  return 0xFF000000u | ((v & 0xFFu) << 16) | (v & 0xFF00u) | ((v >> 16) & 0xFFu);
}

void UserScale::SetScale(float left, float top, float width, float height) {
  if (width == 0.0f || height == 0.0f) return;  // no mapping exists; keep the old one
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
}

double UserScale::PixelXf(double x, int image_width) const {
  if (width_ == 0.0f) return x;
  return (x - left_) * image_width / width_;
}

double UserScale::PixelYf(double y, int image_height) const {
  if (height_ == 0.0f) return y;
  return (y - top_) * image_height / height_;
}

int UserScale::PixelX(double x, int image_width) const { return ToPixel(PixelXf(x, image_width)); }

int UserScale::PixelY(double y, int image_height) const {
  return ToPixel(PixelYf(y, image_height));
}

double UserScale::UserX(double px, int image_width) const {
  if (width_ == 0.0f || image_width == 0) return px;
  return left_ + px * width_ / image_width;
}

double UserScale::UserY(double py, int image_height) const {
  if (height_ == 0.0f || image_height == 0) return py;
  return top_ + py * height_ / image_height;
}

void FillPixels(const PixelImage& image, std::uint32_t pixel) {
  auto* row = reinterpret_cast<unsigned char*>(image.bits);
  for (int y = 0; y < image.height; ++y, row += image.stride) {
    auto* words = reinterpret_cast<std::uint32_t*>(row);
    std::fill(words, words + image.width, pixel);
  }
}

void DrawPixelLine(const PixelImage& image, double ax, double ay, double bx, double by,
                   std::uint32_t pixel) {
  if (image.bits == nullptr) return;
  if (!std::isfinite(ax) || !std::isfinite(ay) || !std::isfinite(bx) || !std::isfinite(by)) return;
  const int w = image.width, h = image.height;
  // A margin of two pixels keeps the clipped ends off the visible edge pixels.
  if (!ClipSegment(ax, ay, bx, by, -2.0, w + 2.0, -2.0, h + 2.0)) return;

  int px = ToPixel(ax), py = ToPixel(ay);
  const int qx = ToPixel(bx), qy = ToPixel(by);
  auto* const bytes = reinterpret_cast<unsigned char*>(image.bits);
  auto plot = [&](int x, int y) {
    if (x >= 0 && x < w && y >= 0 && y < h)
      reinterpret_cast<std::uint32_t*>(bytes + y * image.stride)[x] = pixel;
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
}

}  // namespace quorvel::ui

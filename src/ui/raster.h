// The picture area's pixels, shared by both toolkits' PictureBox: a user coordinate system laid
// over an image of device pixels, and one-pixel lines drawn straight into its 32-bit pixels.
// Qt's RGB32 image and a 32-bit Windows DIB hold a pixel alike, 0xFFRRGGBB in one 32-bit word,
// so one rasteriser serves both.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorvel::ui {

// A pixel word 0xFFRRGGBB of a colour &H00BBGGRR (red in the low byte; the high byte is ignored).
std::uint32_t PixelOfBgr(std::int32_t bgr);

// The user coordinate system: user (left, top) is the image's top-left corner, and (left + width,
// top + height) its bottom-right one. Until SetScale has been called, user units are pixels.
class UserScale {
 public:
  // A width or height of 0 has no mapping: the call is ignored and the old system kept.
  void SetScale(float left, float top, float width, float height);

  // Image position of user x / y in an image of the given width / height, in pixels (fractions
  // kept: pixel 0 spans 0..1).
  double PixelXf(double x, int image_width) const;
  double PixelYf(double y, int image_height) const;
  // Image column / row that holds user x / y: floor((x - left) * image width / user width), so
  // every user coordinate lands on exactly one column or row (which may lie outside the image).
  int PixelX(double x, int image_width) const;
  int PixelY(double y, int image_height) const;
  // User coordinate of an image pixel position (pixel 0 is the left/top edge, fractions ok).
  double UserX(double px, int image_width) const;
  double UserY(double py, int image_height) const;

 private:
  float left_ = 0, top_ = 0, width_ = 0, height_ = 0;  // width_ == 0: pixel units
};

// 32-bit pixels of an image, `stride` bytes from one row to the next.
struct PixelImage {
  std::uint32_t* bits = nullptr;
  int width = 0;
  int height = 0;
  std::ptrdiff_t stride = 0;
};

// Every pixel of `image` set to `pixel`.
void FillPixels(const PixelImage& image, std::uint32_t pixel);

// Draws the line between image positions (ax, ay) and (bx, by), one pixel wide, not antialiased,
// both end pixels included, as the pixel word `pixel`. Positions may lie anywhere, far outside
// the image or not finite (then nothing is drawn): the line is cut to the image first.
void DrawPixelLine(const PixelImage& image, double ax, double ay, double bx, double by,
                   std::uint32_t pixel);

}  // namespace quorvel::ui

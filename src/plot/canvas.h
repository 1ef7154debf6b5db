// The drawing surface the plot code draws on: a picture with a back colour, a user coordinate
// system, clearing and plain line segments. The window's picture box implements it with Qt; tests
// record the calls. Keeping the plot code behind this interface keeps it free of Qt.
#pragma once

#include <cstdint>

namespace quorvel {

class Canvas {
 public:
  virtual ~Canvas();

  // Colour used by the next Clear(); `bgr` is &H00BBGGRR (red in the low byte, top byte ignored).
  virtual void SetBackColor(std::int32_t bgr) = 0;

  // User coordinate system: the picture's left edge is x = `left`, its top edge y = `top`, and it
  // is `width` units wide and `height` units high (x grows to the right, y downwards). Width and
  // height are non-zero; the whole picture area is mapped, so units need not be square.
  virtual void SetScale(float left, float top, float width, float height) = 0;

  // Fills the whole picture with the back colour, removing everything drawn.
  virtual void Clear() = 0;

  // Plain one-pixel segment from (x1, y1) to (x2, y2) in user units, colour &H00BBGGRR (only the
  // low 24 bits count). Coordinates may lie outside the picture; what falls outside is clipped.
  virtual void Line(float x1, float y1, float x2, float y2, std::int32_t bgr) = 0;
};

}  // namespace quorvel

/*
 * Keeps a 32-bit top-down DIB section the size of the control's client area as the drawing
 * surface. Clear and Line first call SyncImageSize, draw into image_ with ui/raster.h's helpers in
 * scale_'s coordinates, then invalidate. WM_PAINT resizes again and blits the DIB to the window,
 * and AfterLayout leads to the same resize. image_ describes the bits of dib_, so the two are
 * replaced together.
 */
#include "ui/win32/picture_box.h"

#include <windows.h>

#include <windowsx.h>

#include <algorithm>
#include <cstring>

namespace quorvel {
namespace {

const wchar_t* PictureClass() {
  static const wchar_t* const name = ui::ControlWindowClass(L"QuorvelPicture");
  return name;
}

}  // namespace

PictureBox::PictureBox(ui::Container* parent) : ui::Control(parent, PictureClass(), 0, 0, "") {}

PictureBox::~PictureBox() {
  if (dib_ != nullptr) DeleteObject(dib_);
}

void PictureBox::SetBackColor(std::int32_t bgr) { back_bgr_ = bgr; }

void PictureBox::SetScale(float left, float top, float width, float height) {
  scale_.SetScale(left, top, width, height);
}

// Resizing first makes the fill cover the whole current client area.
void PictureBox::Clear() {
  SyncImageSize();
  ui::FillPixels(image_, ui::PixelOfBgr(back_bgr_));
  ScheduleUpdate();
}

void PictureBox::Line(float x1, float y1, float x2, float y2, std::int32_t bgr) {
  SyncImageSize();
  // Nothing is drawn while no DIB exists, as before the window first has a nonzero client size.
  if (image_.bits == nullptr) return;
  const int w = image_.width, h = image_.height;
  ui::DrawPixelLine(image_, scale_.PixelXf(x1, w), scale_.PixelYf(y1, h), scale_.PixelXf(x2, w),
                    scale_.PixelYf(y2, h), ui::PixelOfBgr(bgr));
  ScheduleUpdate();
}

int PictureBox::PixelX(double x) const { return scale_.PixelX(x, image_.width); }
int PictureBox::PixelY(double y) const { return scale_.PixelY(y, image_.height); }
double PictureBox::UserX(double px) const { return scale_.UserX(px, image_.width); }
double PictureBox::UserY(double py) const { return scale_.UserY(py, image_.height); }

void PictureBox::AfterLayout() {
  SyncImageSize();
  ScheduleUpdate();
}

void PictureBox::SyncImageSize() {
  if (Hwnd() == nullptr) return;
  RECT client{};
  GetClientRect(Hwnd(), &client);
  const int width = client.right, height = client.bottom;
  // An unchanged size keeps the DIB. A zero-sized client, as when minimised, also keeps the old
  // one, so the picture is still there when the window is restored.
  if (width == image_.width && height == image_.height && dib_ != nullptr) return;
  if (width <= 0 || height <= 0) return;

  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down: row 0 is the top row
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP next = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (next == nullptr) return;
  // The stride is width * 4 bytes, because 32-bit rows need no padding.
  const ui::PixelImage fresh{static_cast<std::uint32_t*>(bits), width, height,
                             static_cast<std::ptrdiff_t>(width) * 4};
  ui::FillPixels(fresh, ui::PixelOfBgr(back_bgr_));
  // What was drawn stays where it was, as far as it fits.
  if (image_.bits != nullptr) {
    // Only the overlap of the old and new sizes is copied. Shrinking 300x200 to 250x220 copies 200
    // rows of 250 pixels, and the rest keeps the back colour.
    const int rows = std::min(height, image_.height), columns = std::min(width, image_.width);
    for (int y = 0; y < rows; ++y) {
      std::memcpy(reinterpret_cast<unsigned char*>(fresh.bits) + y * fresh.stride,
                  reinterpret_cast<const unsigned char*>(image_.bits) + y * image_.stride,
                  static_cast<std::size_t>(columns) * 4);
    }
  }
  // The old DIB is deleted only after the copy, since image_.bits still points into it.
  if (dib_ != nullptr) DeleteObject(dib_);
  dib_ = next;
  image_ = fresh;
}

void PictureBox::ScheduleUpdate() {
  // Invalidations merge into one paint.
  if (Hwnd() != nullptr) InvalidateRect(Hwnd(), nullptr, FALSE);
}

bool PictureBox::OnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  switch (message) {
    case WM_PAINT: {
      // Resizing before the blit means a client-size change that came without a layout pass is
      // painted at its new size.
      SyncImageSize();
      PAINTSTRUCT ps{};
      HDC dc = BeginPaint(Hwnd(), &ps);
      if (dib_ != nullptr) {
        // One device pixel per DIB pixel; the paint's clip keeps the copy to the exposed part.
        HDC source = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(source, dib_);
        BitBlt(dc, 0, 0, image_.width, image_.height, source, 0, 0, SRCCOPY);
        SelectObject(source, old);
        DeleteDC(source);
      }
      EndPaint(Hwnd(), &ps);
      result = 0;
      return true;
    }
    case WM_ERASEBKGND:
      result = 1;  // the paint covers every pixel
      return true;
    case WM_MOUSEMOVE:
      if (on_mouse_move_) {
        // GET_X_LPARAM keeps the sign, so positions left of or above the window give negative user
        // coordinates rather than huge ones.
        on_mouse_move_(UserX(GET_X_LPARAM(lparam)), UserY(GET_Y_LPARAM(lparam)));
      }
      result = 0;
      return true;
    default:
      return ui::Control::OnMessage(message, wparam, lparam, result);
  }
}

}  // namespace quorvel

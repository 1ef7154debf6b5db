// The picture area with Win32: a window of ours that is also the plot's Canvas. It draws into a
// DIB section one pixel per device pixel (the program is DPI aware, so its client pixels are the
// screen's), keeps it, so the picture survives being covered, and only copies it when painting.
// The user coordinate system and the lines are ui/raster.h's, as in the Qt picture box.
#pragma once

#include "ui/win32/handles.h"

#include <cstdint>
#include <functional>

#include "plot/canvas.h"
#include "ui/raster.h"
#include "ui/win32/controls.h"

namespace quorvel {

class PictureBox : public ui::Control, public Canvas {
 public:
  // Black, with user units equal to pixels until SetScale.
  explicit PictureBox(ui::Container* parent);
  ~PictureBox() override;

  // Canvas. Drawing goes into the DIB and is shown at the next paint.
  void SetBackColor(std::int32_t bgr) override;
  void SetScale(float left, float top, float width, float height) override;
  void Clear() override;
  void Line(float x1, float y1, float x2, float y2, std::int32_t bgr) override;

  // Image column / row of user x / y, and back (ui::UserScale over the DIB's size).
  int PixelX(double x) const;
  int PixelY(double y) const;
  double UserX(double px) const;
  double UserY(double py) const;
  // The DIB's size in pixels.
  int ImageWidth() const { return image_.width; }
  int ImageHeight() const { return image_.height; }

  // The pointer moved over the picture; x and y in user units (any button state).
  void OnMouseMove(std::function<void(double x, double y)> handler) {
    on_mouse_move_ = std::move(handler);
  }

  bool OnMessage(ui::win32::MessageId message, ui::win32::WParam wparam,
                 ui::win32::LParam lparam, ui::win32::Result& result) override;

 protected:
  void AfterLayout() override;

 private:
  // Makes the DIB match the client size, keeping what it shows.
  void SyncImageSize();
  void ScheduleUpdate();

  ui::win32::Bitmap dib_ = nullptr;
  ui::PixelImage image_;
  std::int32_t back_bgr_ = 0;
  ui::UserScale scale_;
  std::function<void(double, double)> on_mouse_move_;
};

}  // namespace quorvel

// A Canvas that keeps every call in order, so tests can compare what the plot code drew.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "plot/canvas.h"

namespace quorvel {

struct CanvasCall {
  enum class Kind { kBackColor, kScale, kClear, kLine };
  Kind kind;
  float a = 0, b = 0, c = 0, d = 0;  // scale: left, top, width, height; line: x1, y1, x2, y2
  std::int32_t color = 0;           // back colour or line colour

  static CanvasCall Line(float x1, float y1, float x2, float y2, std::int32_t bgr) {
    return {Kind::kLine, x1, y1, x2, y2, bgr};
  }
  bool operator==(const CanvasCall&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const CanvasCall& c) {
  static const char* const kNames[] = {"BackColor", "Scale", "Clear", "Line"};
  return os << kNames[static_cast<int>(c.kind)] << "(" << c.a << ", " << c.b << ", " << c.c
            << ", " << c.d << ", colour 0x" << std::hex << c.color << std::dec << ")";
}

class RecordingCanvas : public Canvas {
 public:
  void SetBackColor(std::int32_t bgr) override {
    calls.push_back({CanvasCall::Kind::kBackColor, 0, 0, 0, 0, bgr});
  }
  void SetScale(float left, float top, float width, float height) override {
    calls.push_back({CanvasCall::Kind::kScale, left, top, width, height, 0});
  }
  void Clear() override { calls.push_back({CanvasCall::Kind::kClear}); }
  void Line(float x1, float y1, float x2, float y2, std::int32_t bgr) override {
    calls.push_back(CanvasCall::Line(x1, y1, x2, y2, bgr));
  }

  // The line calls only, in order.
  std::vector<CanvasCall> Lines() const {
    std::vector<CanvasCall> out;
    for (const CanvasCall& c : calls)
      if (c.kind == CanvasCall::Kind::kLine) out.push_back(c);
    return out;
  }

  std::vector<CanvasCall> calls;
};

}  // namespace quorvel

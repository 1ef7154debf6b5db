#include "plot/canvas.h"

namespace quorvel {

// Out of line so the vtable has one home.
Canvas::~Canvas() = default;

}  // namespace quorvel

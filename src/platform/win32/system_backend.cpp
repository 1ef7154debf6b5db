// On Windows the layer's system backend is the system's own wave input.
#include "platform/wave_backend.h"
#include "platform/winmm_api.h"
#include "platform/winmm_backend.h"

namespace quorvel::platform {

std::shared_ptr<WaveInBackend> CreateSystemBackend() {
  return CreateWinmmBackend(CreateWinmmApi());
}

}  // namespace quorvel::platform

// libFuzzer target: any bytes as a recording, through the reader, the mix to mono, the resampler
// and the quantiser, as quorvel-measure reads a file. Built and run by scripts/test-fuzz.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "audio/resampler.h"
#include "measure/sound_source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvel::measure;
  std::string error;
  auto source = SoundSource::OpenMemory(std::span<const unsigned char>(data, size), error);
  if (source == nullptr) return 0;
  quorvel::Resampler resampler(source->rate(), 5512, error);
  if (!resampler.ok()) return 0;
  std::size_t total = 0;
  ConvertSound(*source, resampler, [&](std::span<const std::int16_t> s) { total += s.size(); });
  return 0;
}

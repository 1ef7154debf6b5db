// A stream of samples cut into blocks of N contiguous samples, each run through the block path as
// it fills: the next block starts with the sample after the last one of the block before, so
// nothing is lost or read twice between blocks. quorvel-measure feeds it a converted recording,
// the web page its microphone.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "audio/block_path.h"

namespace quorvel {

// A sample in -1..1 (a float source: a sound file, a web browser's microphone) as a 16-bit capture
// stores it: x * 32768 rounded to nearest, halves to even, and clamped to -32768..32767; NaN
// gives 0. Exact for every raw value: QuantiseSample(raw / 32768.0f) == raw.
inline std::int16_t QuantiseSample(float x) {
  if (std::isnan(x)) return 0;
  const float v = std::nearbyint(x * 32768.0f);  // the default rounding: halves to even
  if (v >= 32767.0f) return 32767;
  if (v <= -32768.0f) return -32768;
  return static_cast<std::int16_t>(v);
}

class BlockStream {
 public:
  // `rate`: samples per second (> 0); `bins`: FFT length, a power of two 64..16384.
  BlockStream(std::int32_t rate, std::int32_t bins);

  // Appends `samples` (16-bit, or floats in -1..1 quantised by QuantiseSample) and, for each block
  // they complete, calls on_block(const BlockReading&) in order. What is left over waits for the
  // next call.
  template <class Sample, class OnBlock>
  void Push(std::span<const Sample> samples, OnBlock&& on_block) {
    const auto bins = static_cast<std::size_t>(path_.bins());
    for (const Sample s : samples) {
      pending_.push_back(Raw(s));
      if (pending_.size() == bins) {
        const BlockReading reading = path_.Process(pending_);
        pending_.clear();
        ++blocks_;
        on_block(reading);
      }
    }
  }

  // Drops the samples of the unfinished block; the kept peak and the last block's arrays stay.
  void DropPartial() { pending_.clear(); }

  // Samples waiting for the next block (0..N-1).
  std::size_t pending() const { return pending_.size(); }
  // Blocks completed so far.
  std::int64_t blocks() const { return blocks_; }
  const BlockPath& path() const { return path_; }

 private:
  static std::int16_t Raw(std::int16_t s) { return s; }
  static std::int16_t Raw(float s) { return QuantiseSample(s); }

  BlockPath path_;
  std::vector<std::int16_t> pending_;  // capacity N: never reallocated while streaming
  std::int64_t blocks_ = 0;
};

}  // namespace quorvel

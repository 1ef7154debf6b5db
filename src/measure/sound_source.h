// A recording as the capture would have made it: any sound libsndfile reads, channels mixed to
// mono, resampled to the chosen rate (audio/resampler) and quantised to signed 16 bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "audio/resampler.h"

namespace quorvel::measure {

// An open sound, read front to back once.
class SoundSource {
 public:
  ~SoundSource();
  SoundSource(SoundSource&&) noexcept;
  SoundSource& operator=(SoundSource&&) noexcept;

  // Opens the file at `path`. On failure returns nullptr and sets `error` to the reason, without
  // the file name ("cannot be opened: No such file or directory", "is empty", "is not a sound
  // file libsndfile reads: ...", "has no sound in it").
  static std::unique_ptr<SoundSource> OpenFile(const std::string& path, std::string& error);

  // The same over bytes in memory (which must outlive the source), for the fuzzer and tests.
  static std::unique_ptr<SoundSource> OpenMemory(std::span<const unsigned char> bytes,
                                                 std::string& error);

  std::int32_t rate() const;      // samples per second of the file, > 0
  std::int32_t channels() const;  // 1..1024
  // Frames the header announces; a truncated file may hold fewer (never trusted for sizes).
  std::int64_t announced_frames() const;

  // Reads up to `max_frames` frames, each mixed to mono (the mean of its channels; not-a-number
  // reads as 0), into `out`. Returns the frames read; 0 at the end or after a read error.
  std::size_t ReadMono(float* out, std::size_t max_frames);

  // The reader's complaint when reading stopped early on damaged data, else empty.
  std::string read_error() const;

  struct Impl;  // the libsndfile handle and its buffers

 private:
  explicit SoundSource(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// What reading a whole source gave.
struct Conversion {
  std::int64_t file_frames = 0;  // frames read from the file
  std::string read_error;        // set when reading stopped early on damaged data
  std::string convert_error;     // set when the resampler failed; what it gave is incomplete
};

// Reads `source` to its end and hands the converted samples to `sink` in chunks as they come.
// Returns what was read.
Conversion ConvertSound(SoundSource& source, Resampler& resampler,
                        const std::function<void(std::span<const std::int16_t>)>& sink);

}  // namespace quorvel::measure

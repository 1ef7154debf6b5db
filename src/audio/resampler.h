// Streaming conversion of mono samples from one rate to another: quorvel-measure's recordings and
// the web page's microphone (at whatever rate the browser runs it) both reach the reading rate
// through this one converter. libsoxr at its high quality (20 bits, linear phase, the converter's
// delay taken out; a plain copy when the rates are equal), built from source the same plain-C way
// for the desktop and for WebAssembly (cmake/soxr.cmake), so both give the same bits. The output
// does not depend on how the input is cut into pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct soxr;  // libsoxr's converter

namespace quorvel {

class Resampler {
 public:
  // `error` is set (and ok() false) when a rate is not above zero, the two rates are more than 256
  // times apart or the converter cannot be made.
  Resampler(std::int32_t in_rate, std::int32_t out_rate, std::string& error);
  ~Resampler();
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;

  bool ok() const { return error_.empty(); }
  // Why the converter stopped; empty while it works.
  const std::string& error() const { return error_; }
  std::int32_t in_rate() const { return in_rate_; }
  std::int32_t out_rate() const { return out_rate_; }

  // Converts `in` (-1..1) and appends the result to `out`: floats as the converter gives them, or
  // quantised as a 16-bit capture stores a sample (QuantiseSample, audio/block_stream.h). `last`
  // flushes the converter's tail. Returns false, with error() set, when the converter fails.
  bool Push(std::span<const float> in, bool last, std::vector<float>& out);
  bool Push(std::span<const float> in, bool last, std::vector<std::int16_t>& out);

  // Forgets the sound so far (after a gap in it): the next Push starts a new stream, as a new
  // converter would.
  void Clear();

 private:
  template <class Out>
  bool Convert(std::span<const float> in, bool last, std::vector<Out>& out);

  std::string error_;
  std::int32_t in_rate_ = 0, out_rate_ = 0;
  bool copy_ = false;
  ::soxr* soxr_ = nullptr;
  std::vector<float> buffer_;
};

}  // namespace quorvel

#include "audio/resampler.h"

#include <soxr.h>

#include <mutex>
#include <shared_mutex>

#include "audio/block_stream.h"

namespace quorvel {
namespace {

// What one call of the converter may write; a longer result takes more calls.
constexpr std::size_t kBufferFrames = 4096;

// libsoxr keeps one table of transform factors for the whole process and grows it, unlocked in a
// build without OpenMP, when a new converter needs a longer transform. It grows only while a
// converter is made; running one (or clearing it, which remakes its own filter at lengths the
// table already holds) only reads it. So converters are made one at a time and never while another
// runs; they run side by side freely.
std::shared_mutex& TableLock() {
  static std::shared_mutex lock;
  return lock;
}

float Keep(float x, float) { return x; }
std::int16_t Keep(float x, std::int16_t) { return QuantiseSample(x); }

}  // namespace

Resampler::Resampler(std::int32_t in_rate, std::int32_t out_rate, std::string& error)
    : in_rate_(in_rate), out_rate_(out_rate) {
  if (in_rate <= 0 || out_rate <= 0) {
    error_ = error = "has no usable sample rate";
    return;
  }
  if (in_rate == out_rate) {
    copy_ = true;
    return;
  }
  const double ratio = static_cast<double>(out_rate) / in_rate;
  // A wilder ratio is a damaged header, and the converter would turn a few frames into millions.
  if (ratio > 256 || ratio < 1.0 / 256) {
    error_ = error = "its rate of " + std::to_string(in_rate) + " Hz cannot be converted to " +
                     std::to_string(out_rate) + " Hz (at most 256 times up or down)";
    return;
  }
  // 20 bits hold more than the 16 that follow; bench/bench_resample compares the qualities.
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  // The same filter applied in transforms of at most 2^10 points instead of 2^17: the output
  // then trails the input by about 50 ms instead of 95 (44100 to 5512 Hz), so the page shows a
  // block that much sooner, for about a tenth more CPU time (docs/performance.md).
  soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  runtime.log2_large_dft_size = 10;
  soxr_error_t why = nullptr;
  const std::unique_lock making(TableLock());
  soxr_ = soxr_create(in_rate, out_rate, 1, &why, nullptr, &quality, &runtime);
  if (soxr_ == nullptr || why != nullptr) {
    error_ = error = std::string("cannot be resampled: ") + soxr_strerror(why);
    return;
  }
  buffer_.resize(kBufferFrames);
}

Resampler::~Resampler() {
  if (soxr_ != nullptr) soxr_delete(soxr_);
}

void Resampler::Clear() {
  if (soxr_ == nullptr || !ok()) return;
  const std::shared_lock running(TableLock());
  soxr_clear(soxr_);
}

bool Resampler::Push(std::span<const float> in, bool last, std::vector<float>& out) {
  return Convert(in, last, out);
}

bool Resampler::Push(std::span<const float> in, bool last, std::vector<std::int16_t>& out) {
  return Convert(in, last, out);
}

template <class Out>
bool Resampler::Convert(std::span<const float> in, bool last, std::vector<Out>& out) {
  if (!ok()) return false;
  if (copy_) {
    for (float x : in) out.push_back(Keep(x, Out{}));
    return true;
  }
  // A null input tells the converter the input has ended; it then gives up its tail.
  if (last && !in.empty() && !Convert(in, false, out)) return false;
  const std::shared_lock running(TableLock());
  const float* data = last ? nullptr : in.data();
  std::size_t left = last ? 0 : in.size();
  for (;;) {
    std::size_t used = 0, made = 0;
    if (const soxr_error_t why =
            soxr_process(soxr_, data, left, &used, buffer_.data(), buffer_.size(), &made)) {
      error_ = std::string("cannot be resampled: ") + why;
      return false;
    }
    for (std::size_t i = 0; i < made; ++i) out.push_back(Keep(buffer_[i], Out{}));
    if (last) {
      if (made == 0) return true;
      continue;
    }
    if (left > 0 && used == 0 && made == 0) {
      error_ = "cannot be resampled: the converter took nothing and gave nothing";
      return false;
    }
    data += used;
    left -= used;
    // Done once the input is taken and the buffer was not filled (nothing more is waiting).
    if (left == 0 && made < buffer_.size()) return true;
  }
}

}  // namespace quorvel

// The two resampling libraries side by side on what quorvel-measure converts: a minute of 48000 Hz
// mono to 5512 Hz, fed in chunks of 4096 samples as the program feeds them. Each converter reports
// its speed and, as counters, its quality on sines:
//   snr_112_db, snr_1000_db  a 112 Hz (in the belt band) and a 1000 Hz sine, 0.5 of full scale,
//                            against the exact sine at 5512 Hz (same amplitude and phase, no fit);
//                            the first and last half second are left out (the converters' edges)
//   alias_db                 what is left of a 4000 Hz tone (beyond the new Nyquist frequency of
//                            2756 Hz) relative to the tone itself; lower is better
// libsamplerate is only a yardstick here; the program links libsoxr.
#include <benchmark/benchmark.h>
#include <samplerate.h>
#include <soxr.h>

#include <cmath>
#include <map>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double kInRate = 48000, kOutRate = 5512;
constexpr double kSeconds = 60;
constexpr std::size_t kChunk = 4096;

enum class Lib { kSamplerate, kSoxr };
struct Converter {
  Lib lib;
  int type;  // SRC_SINC_* or a SOXR_*Q recipe
};

std::vector<float> Sine(double hz, double amplitude, double rate, double seconds) {
  std::vector<float> x(static_cast<std::size_t>(seconds * rate));
  for (std::size_t i = 0; i < x.size(); ++i)
    x[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * i / rate + 0.3));
  return x;
}

std::vector<float> Convert(const Converter& c, const std::vector<float>& in) {
  std::vector<float> out;
  out.reserve(static_cast<std::size_t>(in.size() * kOutRate / kInRate) + 64);
  std::vector<float> buf(kChunk);  // more than a chunk gives at a ratio below one
  if (c.lib == Lib::kSamplerate) {
    int status = 0;
    SRC_STATE* s = src_new(c.type, 1, &status);
    SRC_DATA d{};
    d.src_ratio = kOutRate / kInRate;
    for (std::size_t at = 0;; at += kChunk) {
      const bool last = at >= in.size();
      d.data_in = last ? nullptr : in.data() + at;
      d.input_frames = last ? 0 : static_cast<long>(std::min(kChunk, in.size() - at));
      d.end_of_input = last;
      do {
        d.data_out = buf.data();
        d.output_frames = static_cast<long>(buf.size());
        src_process(s, &d);
        out.insert(out.end(), buf.begin(), buf.begin() + d.output_frames_gen);
        d.data_in += d.input_frames_used;
        d.input_frames -= d.input_frames_used;
      } while (d.input_frames > 0 || (last && d.output_frames_gen > 0));
      if (last) break;
    }
    src_delete(s);
  } else {
    const soxr_quality_spec_t q = soxr_quality_spec(static_cast<unsigned long>(c.type), 0);
    soxr_t s = soxr_create(kInRate, kOutRate, 1, nullptr, nullptr, &q, nullptr);
    for (std::size_t at = 0;; at += kChunk) {
      const bool last = at >= in.size();
      const float* data = last ? nullptr : in.data() + at;
      const std::size_t len = last ? 0 : std::min(kChunk, in.size() - at);
      std::size_t left = len, used = 0, made = 0;
      for (;;) {
        soxr_process(s, data, left, &used, buf.data(), buf.size(), &made);
        out.insert(out.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(made));
        if (last ? made == 0 : (left -= used) == 0 && made < buf.size()) break;
        if (!last) data += used;
      }
      if (last) break;
    }
    soxr_delete(s);
  }
  return out;
}

// Signal to noise of `y` against the exact sine, in dB, over all but the first and last 0.5 s.
double SnrDb(const std::vector<float>& y, double hz, double amplitude) {
  const auto exact = Sine(hz, amplitude, kOutRate, kSeconds);
  double signal = 0, noise = 0;
  const auto margin = static_cast<std::size_t>(0.5 * kOutRate);
  for (std::size_t k = margin; k + margin < std::min(y.size(), exact.size()); ++k) {
    signal += static_cast<double>(exact[k]) * exact[k];
    noise += (y[k] - static_cast<double>(exact[k])) * (y[k] - static_cast<double>(exact[k]));
  }
  return 10 * std::log10(signal / noise);
}

// Level of what a tone beyond the new Nyquist frequency leaves, dB relative to the tone.
double AliasDb(const std::vector<float>& y, double amplitude) {
  double power = 0;
  std::size_t n = 0;
  const auto margin = static_cast<std::size_t>(0.5 * kOutRate);
  for (std::size_t k = margin; k + margin < y.size(); ++k, ++n) power += static_cast<double>(y[k]) * y[k];
  return 10 * std::log10(power / n / (amplitude * amplitude / 2));
}

void BM_Resample(benchmark::State& state, Converter c) {
  static const auto tone112 = Sine(112, 0.5, kInRate, kSeconds);
  static const auto tone1000 = Sine(1000, 0.5, kInRate, kSeconds);
  static const auto tone4000 = Sine(4000, 0.5, kInRate, kSeconds);
  for (auto _ : state) benchmark::DoNotOptimize(Convert(c, tone112).data());
  state.counters["x_real_time"] =
      benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["snr_112_db"] = SnrDb(Convert(c, tone112), 112, 0.5);
  state.counters["snr_1000_db"] = SnrDb(Convert(c, tone1000), 1000, 0.5);
  state.counters["alias_db"] = AliasDb(Convert(c, tone4000), 0.5);
}

BENCHMARK_CAPTURE(BM_Resample, src_sinc_fastest, Converter{Lib::kSamplerate, SRC_SINC_FASTEST})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Resample, src_sinc_medium, Converter{Lib::kSamplerate, SRC_SINC_MEDIUM_QUALITY})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Resample, src_sinc_best, Converter{Lib::kSamplerate, SRC_SINC_BEST_QUALITY})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Resample, soxr_lq, Converter{Lib::kSoxr, SOXR_LQ})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Resample, soxr_mq, Converter{Lib::kSoxr, SOXR_MQ})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Resample, soxr_16bit, Converter{Lib::kSoxr, SOXR_16_BITQ})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Resample, soxr_hq_20bit, Converter{Lib::kSoxr, SOXR_HQ})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Resample, soxr_24bit, Converter{Lib::kSoxr, SOXR_24_BITQ})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Resample, soxr_vhq_28bit, Converter{Lib::kSoxr, SOXR_VHQ})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

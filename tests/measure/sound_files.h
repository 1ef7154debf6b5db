// Small generated recordings for the measuring tests: tones and plucks written with libsndfile.
#pragma once

#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace quorvel::testing {

// Signal value in -1..1 at time t seconds.
using Signal = std::function<double(double t)>;

inline Signal Tone(double hz, double amplitude) {
  return [=](double t) { return amplitude * std::sin(2 * std::numbers::pi * hz * t + 0.3); };
}

// A plucked belt: silence until `at_s`, then a decaying tone with a weaker second harmonic.
inline Signal Pluck(double hz, double amplitude, double at_s, double decay_s = 0.4) {
  return [=](double t) {
    if (t < at_s) return 0.0;
    const double u = t - at_s, env = std::exp(-u / decay_s);
    return amplitude * env *
           (std::sin(2 * std::numbers::pi * hz * u) + 0.3 * env * std::sin(4 * std::numbers::pi * hz * u));
  };
}

// Writes `seconds` of `signal` at `rate` with `channels` equal channels (the second one at
// `second_gain` of the first, so the mix to mono matters) in `format` (SF_FORMAT_WAV |
// SF_FORMAT_PCM_16 ...). Returns false when libsndfile refuses.
inline bool WriteSound(const std::string& path, int rate, int channels, int format, double seconds,
                       const Signal& signal, double second_gain = 1.0) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (f == nullptr) return false;
  const auto frames = static_cast<std::int64_t>(std::llround(seconds * rate));
  std::vector<float> buf(static_cast<std::size_t>(frames) * channels);
  for (std::int64_t i = 0; i < frames; ++i) {
    const double v = signal(static_cast<double>(i) / rate);
    for (int c = 0; c < channels; ++c)
      buf[static_cast<std::size_t>(i) * channels + c] = static_cast<float>(c == 0 ? v : v * second_gain);
  }
  const bool ok = sf_writef_float(f, buf.data(), frames) == frames;
  return sf_close(f) == 0 && ok;
}

// Writes `samples` (-1..1, as tests/sound/test_signals.h makes them) as a mono 16-bit WAV file
// at `rate`. Returns false when libsndfile refuses.
inline bool WriteSamples(const std::string& path, int rate, const std::vector<double>& samples) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (f == nullptr) return false;
  const std::vector<float> buf(samples.begin(), samples.end());
  const auto frames = static_cast<sf_count_t>(buf.size());
  const bool ok = sf_writef_float(f, buf.data(), frames) == frames;
  return sf_close(f) == 0 && ok;
}

inline std::vector<unsigned char> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A fresh folder for one test's files, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "quorvel-measure-XXXXXX").string();
    path_ = mkdtemp(tmpl.data()) ? tmpl : std::string();
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace quorvel::testing

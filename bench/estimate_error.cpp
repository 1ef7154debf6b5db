// Error of the finer peak estimate against the true frequency, on steady tones and on plucks,
// through the block path at the window's start-up settings (5512 Hz, N = 8192) unless given:
//   estimate_error [rate] [bins]
// Prints, per signal kind, the largest and the RMS error of the whole-hertz reading, of the
// quadratic interpolation on the dB levels, and of the estimate the block path reports (the
// top of the spectrum between the bins, searched from the quadratic's estimate).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <random>
#include <vector>

#include "audio/block_path.h"
#include "dsp/peak_estimate.h"

namespace {

using quorvel::BlockPath;

struct Stats {
  double max = 0, sum2 = 0;
  int n = 0;
  void Add(double e) {
    max = std::max(max, std::fabs(e));
    sum2 += e * e;
    ++n;
  }
  double Rms() const { return n ? std::sqrt(sum2 / n) : 0; }
};

struct Row {
  Stats reading, parabolic, reported;
};

std::int16_t Clip16(double v) {
  const double r = std::nearbyint(v * 32768);
  return static_cast<std::int16_t>(std::clamp(r, -32768.0, 32767.0));
}

// One block of the signal; `decay_s` 0 for a steady tone.
std::vector<std::int16_t> Block(double hz, double amplitude, double phase, double decay_s,
                                double onset_s, double noise, int rate, int n, std::mt19937& rng) {
  std::normal_distribution<double> gauss(0.0, noise);
  std::vector<std::int16_t> v(n);
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate - onset_s;
    double s = 0;
    if (t >= 0) {
      const double env = decay_s > 0 ? std::exp(-t / decay_s) : 1.0;
      // A pluck rings with a weaker second and third harmonic.
      s = amplitude * env * std::sin(2 * std::numbers::pi * hz * t + phase);
      if (decay_s > 0) {
        s += 0.3 * amplitude * env * env * std::sin(4 * std::numbers::pi * hz * t + 2 * phase);
        s += 0.15 * amplitude * env * env * std::sin(6 * std::numbers::pi * hz * t + phase);
      }
    }
    v[i] = Clip16(s + gauss(rng));
  }
  return v;
}

void Measure(Row& row, double hz, const std::vector<std::int16_t>& block, int rate, int n) {
  BlockPath path(rate, n);
  const quorvel::BlockReading r = path.Process(block);
  const double bin_hz = static_cast<double>(rate) / n;
  const auto levels = path.trace1();
  const std::int32_t half = n / 2;
  const std::int32_t top = quorvel::ClimbToLocalMaximum(levels.data(), half, r.peak_bin);
  row.reading.Add(std::atof(r.readout.c_str()) - hz);
  row.parabolic.Add(quorvel::ParabolicPeakBin(levels.data(), half, top) * bin_hz - hz);
  row.reported.Add(r.estimate_hz - hz);
}

void Print(const char* name, const Row& r) {
  std::printf("%-44s %5d  %6.3f %6.3f   %6.3f %6.3f   %6.4f %6.4f\n", name, r.reported.n,
              r.reading.max, r.reading.Rms(), r.parabolic.max, r.parabolic.Rms(),
              r.reported.max, r.reported.Rms());
}

}  // namespace

int main(int argc, char** argv) {
  const int rate = argc > 1 ? std::atoi(argv[1]) : 5512;
  const int n = argc > 2 ? std::atoi(argv[2]) : 8192;
  std::mt19937 rng(20240611);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::printf("rate %d Hz, N = %d (bin %.4f Hz); errors in Hz: max and RMS\n", rate, n,
              static_cast<double>(rate) / n);
  std::printf("%-44s %5s  %13s   %13s   %13s\n", "signal", "cases", "whole Hz",
              "quadratic dB", "reported");

  struct Kind {
    const char* name;
    double amplitude, decay_s, noise;
    bool random_onset;
  } kinds[] = {
      {"steady tone, 0.3 FS, quiet", 0.3, 0, 0, false},
      {"steady tone, 0.02 FS, noise -60 dBFS", 0.02, 0, 0.001, false},
      {"pluck 0.9 FS, decay 0.3 s", 0.9, 0.3, 0.0005, true},
      {"pluck 0.5 FS, decay 1 s", 0.5, 1.0, 0.0005, true},
      {"pluck 0.1 FS, decay 0.15 s", 0.1, 0.15, 0.0005, true},
      {"pluck 0.05 FS, decay 0.3 s, noise -50 dBFS", 0.05, 0.3, 0.00316, true},
  };
  for (const Kind& k : kinds) {
    Row row;
    // 60..190 Hz in steps that are no multiple of the bin, so every fraction of a bin is hit.
    for (double hz = 60.0; hz <= 190.0; hz += 0.0731) {
      const double phase = 2 * std::numbers::pi * unit(rng);
      const double onset = k.random_onset ? 0.5 * unit(rng) * n / rate : 0.0;
      Measure(row, hz, Block(hz, k.amplitude, phase, k.decay_s, onset, k.noise, rate, n, rng),
              rate, n);
    }
    Print(k.name, row);
  }
  return 0;
}

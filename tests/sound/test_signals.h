// Sounds for the end-to-end tests and the measurement scripts, made here rather than recorded:
// steady tones, plucked-belt sounds, silence. Samples are doubles in -1..1 until ToPcm16.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace quorvel::testing {

struct Partial {
  double hz;
  double amplitude;  // peak, full scale = 1
};

// A steady sum of sines, `seconds` long at `rate` samples/s, each partial starting at phase 0.
inline std::vector<double> Tones(int rate, double seconds, const std::vector<Partial>& partials) {
  std::vector<double> out(static_cast<std::size_t>(seconds * rate));
  for (std::size_t i = 0; i < out.size(); ++i) {
    double v = 0;
    for (const Partial& p : partials)
      v += p.amplitude * std::sin(2 * std::numbers::pi * p.hz * static_cast<double>(i) / rate);
    out[i] = v;
  }
  return out;
}

inline std::vector<double> Silence(int rate, double seconds) {
  return std::vector<double>(static_cast<std::size_t>(seconds * rate), 0.0);
}

// One pluck of a belt: a 2 ms attack, then an exponential decay with time constant `decay_s`
// (about a second until it has faded), the partials given (fundamental and harmonics, their
// peak amplitudes at the end of the attack) and a short burst of noise at the attack plus a low
// steady noise floor. `seed` makes the noise repeatable. The partials are those of a belt that
// rings on between plucks: at the pluck's first sample they stand where a steady sine started at
// time 0 stands at `clock_s` seconds, so plucks of one belt joined end to end keep their phase.
inline std::vector<double> Pluck(int rate, double seconds, const std::vector<Partial>& partials,
                                 double decay_s = 0.25, double noise = 0.02,
                                 unsigned seed = 1, double clock_s = 0) {
  std::mt19937 random(seed);
  std::normal_distribution<double> gauss(0.0, 1.0);
  const double attack_s = 0.002;
  std::vector<double> out(static_cast<std::size_t>(seconds * rate));
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / rate;
    const double envelope = t < attack_s ? t / attack_s : std::exp(-(t - attack_s) / decay_s);
    double v = 0;
    for (const Partial& p : partials)
      v += p.amplitude * std::sin(2 * std::numbers::pi * p.hz * (clock_s + t));
    const double burst = t < 0.03 ? noise * 5 * (1 - t / 0.03) : 0.0;
    out[i] = envelope * v + (burst + noise * 0.1) * gauss(random);
  }
  return out;
}

// `count` plucks, one every `period_s` seconds, of one belt: each pluck goes on with the phase the
// one before left, so the strongest partial stays at its frequency in a block that holds a pluck's
// onset (a phase jump there would move the block's peak by a few hertz, depending on where the
// block starts).
inline std::vector<double> Plucks(int rate, int count, double period_s,
                                  const std::vector<Partial>& partials, double decay_s = 0.25) {
  std::vector<double> out;
  for (int k = 0; k < count; ++k) {
    const double clock_s = static_cast<double>(out.size()) / rate;
    const std::vector<double> one =
        Pluck(rate, period_s, partials, decay_s, 0.02, static_cast<unsigned>(k + 1), clock_s);
    out.insert(out.end(), one.begin(), one.end());
  }
  return out;
}

// Plucks of one belt at `onsets_s` (seconds, each below `seconds`), in a sound `seconds` long that
// is played in a loop (a browser's fake microphone loops its file): a pluck still ringing at the
// end goes on at the start. Noise-free; the phase is kept as in Plucks. With `seconds` a whole
// number of every partial's periods the loop has no seam.
inline std::vector<double> LoopedPlucks(int rate, double seconds,
                                        const std::vector<double>& onsets_s,
                                        const std::vector<Partial>& partials,
                                        double decay_s = 0.35) {
  std::vector<double> out(static_cast<std::size_t>(std::lround(seconds * rate)), 0.0);
  // Long enough for the decay to fall below 1e-4 of the pluck's peak.
  const double ring_s = 0.002 + decay_s * std::log(1e4);
  for (double onset_s : onsets_s) {
    const auto first = static_cast<std::size_t>(std::lround(onset_s * rate));
    const std::vector<double> one =
        Pluck(rate, ring_s, partials, decay_s, 0.0, 1, static_cast<double>(first) / rate);
    for (std::size_t i = 0; i < one.size(); ++i) out[(first + i) % out.size()] += one[i];
  }
  return out;
}

// 16-bit PCM, rounded, clipped to the 16-bit range.
inline std::vector<std::int16_t> ToPcm16(const std::vector<double>& samples) {
  std::vector<std::int16_t> out(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i)
    out[i] = static_cast<std::int16_t>(
        std::clamp(std::lround(samples[i] * 32768.0), long{-32768}, long{32767}));
  return out;
}

// ---- a belt plucked now and then in a room: for the pluck measurement

// Steady Gaussian noise whose RMS is `rms` (full scale = 1; 0.00316 is -50 dBFS). `seed` makes
// it repeatable.
inline std::vector<double> RoomNoise(int rate, double seconds, double rms, unsigned seed = 7) {
  std::mt19937 random(seed);
  std::normal_distribution<double> gauss(0.0, rms);
  std::vector<double> out(static_cast<std::size_t>(seconds * rate));
  for (double& v : out) v = gauss(random);
  return out;
}

// One strike on the belt: where it starts, how it rings, how it dies away.
struct Strike {
  double at_s;                    // onset, seconds from the start of the sound
  std::vector<Partial> partials;  // fundamental and harmonics, peak amplitudes after the attack
  double decay_s = 0.25;          // time constant of the exponential ring-down, seconds
  double click = 0.05;            // peak of the finger's click, broadband noise fading in 10 ms
};

// The partials of the tests' belt: the fundamental `hz` at peak `amplitude` with a 2nd and a 3rd
// harmonic at 0.35 and 0.15 of it.
inline std::vector<Partial> BeltPartials(double hz, double amplitude) {
  return {{hz, amplitude}, {2 * hz, 0.35 * amplitude}, {3 * hz, 0.15 * amplitude}};
}

// `seconds` of `background` (or silence where it is shorter) with `strikes` added: each rises in
// 2 ms, then rings down exponentially, every partial starting at phase 0 at its own onset, plus a
// short click. Strikes add up where they overlap; the sum is not clipped (ToPcm16 clips).
inline std::vector<double> Struck(int rate, double seconds, const std::vector<Strike>& strikes,
                                  const std::vector<double>& background = {}, unsigned seed = 3) {
  std::mt19937 random(seed);
  std::normal_distribution<double> gauss(0.0, 1.0);
  std::vector<double> out(static_cast<std::size_t>(seconds * rate), 0.0);
  for (std::size_t i = 0; i < out.size() && i < background.size(); ++i) out[i] = background[i];
  constexpr double kAttackS = 0.002, kClickS = 0.01;
  for (const Strike& s : strikes) {
    const auto first = static_cast<std::size_t>(std::ceil(s.at_s * rate));
    for (std::size_t i = first; i < out.size(); ++i) {
      const double t = static_cast<double>(i) / rate - s.at_s;
      const double envelope = t < kAttackS ? t / kAttackS : std::exp(-(t - kAttackS) / s.decay_s);
      if (t > kAttackS && envelope < 1e-6) break;
      double v = 0;
      for (const Partial& p : s.partials)
        v += p.amplitude * std::sin(2 * std::numbers::pi * p.hz * t);
      const double click = t < kClickS ? s.click * (1 - t / kClickS) * gauss(random) : 0.0;
      out[i] += envelope * v + click;
    }
  }
  return out;
}

}  // namespace quorvel::testing

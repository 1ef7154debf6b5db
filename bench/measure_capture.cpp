// Measures the real window on the real capture path (PortAudio, ALSA's pulse plug-in, a PulseAudio
// server whose default input is its sink's monitor; run it through scripts/bench-capture):
//
// - pluck to reading: plucks played into the sink at a pace that walks across the block
//   boundaries; for every block that holds a pluck's onset, the time from the onset to the reading
//   that shows it. The onset's place in the block gives its capture time: the block's last sample
//   was captured `input delay` before the callback that finished the block, and the onset
//   (N - 1 - i) samples before that. The floor for that onset is the rest of the block plus one
//   tick; "over floor" is what the program and the capture path add.
// - sound lost between blocks: the samples each stream received between one finished buffer and
//   the next buffer's first sample, as a share of all received.
//
// Usage: measure_capture RATE N SECONDS   (e.g. 5512 8192 60); MEASURE_DEBUG=1 lists every block.
#include <QApplication>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "app/form_access.h"
#include "app/main_window.h"
#include "audio/capture_module.h"
#include "platform/portaudio_backend.h"
#include "platform/wave_in.h"
#include "sound/player.h"

namespace {

using Clock = std::chrono::steady_clock;
using quorvel::Form9;
namespace Module1 = quorvel::Module1;

constexpr int kPlayRate = 48000;
constexpr double kPluckHz = 124;
constexpr double kQuiet = 0.005;   // below this the input counts as silent
constexpr double kOnset = 0.05;    // a pluck's first sample above this is its onset

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

// Plucks at `hz` every `period_s` for `seconds`: a sharp attack, a short decay so the input is
// silent again before the next one, a weaker second harmonic.
std::vector<std::int16_t> Plucks(double hz, double period_s, double seconds) {
  const auto total = static_cast<std::size_t>(seconds * kPlayRate);
  const auto period = static_cast<std::size_t>(period_s * kPlayRate);
  std::vector<std::int16_t> pcm(total);
  for (std::size_t i = 0; i < total; ++i) {
    const double t = static_cast<double>(i % period) / kPlayRate;
    const double w = 2 * std::numbers::pi * hz * t;
    const double v = 0.4 * std::exp(-t / 0.06) * (std::sin(w) + 0.25 * std::sin(2 * w));
    pcm[i] = static_cast<std::int16_t>(std::lround(v * 32767));
  }
  return pcm;
}

void Pick(quorvel::ui::ComboBox* box, const char* text) {
  for (int i = 0; i < box->ListCount(); ++i)
    if (box->List(i) == QLatin1String(text)) return box->SetListIndex(i);
  std::fprintf(stderr, "no entry %s\n", text);
  std::exit(2);
}

// Runs the event loop as the program's own does (QTest::qWait would sleep between passes).
void RunFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s RATE N SECONDS\n", argv[0]);
    return 2;
  }
  const char* rate_text = argv[1];
  const char* bins_text = argv[2];
  const double seconds = std::atof(argv[3]);
  QApplication app(argc, argv);
  auto backend = quorvel::platform::CreatePortAudioBackend();
  quorvel::platform::SetWaveInBackend(backend);

  Form9 form;
  Form9::TestAccess parts(form);  // its controls and state, by name
  form.show();
  parts.FormActivate();
  Pick(parts.cboSRate, rate_text);
  Pick(parts.cboBins, bins_text);
  const int rate = parts.lngSampleRate;
  const int n = static_cast<int>(parts.dblBins);
  const double block_s = static_cast<double>(n) / rate;

  // The window's hooks, plus the moment each block was finished.
  std::atomic<std::int64_t> done_ns{0};
  Module1::SetHooks({
      .rate_text = [&] { return parts.cboSRate->Text().toStdString(); },
      .error_box = [](const std::string& text) { std::fprintf(stderr, "box: %s\n", text.c_str()); },
      .block_done =
          [&] {
            done_ns.store(NowNs(), std::memory_order_relaxed);
            parts.Timer1->Wake();
          },
  });

  // The window's tick, with a look at the block before it is read and the time the reading shows.
  struct Sample {
    double floor_s, latency_s;
  };
  std::vector<Sample> samples;
  std::vector<double> block(static_cast<std::size_t>(n));
  int wrong_readings = 0;
  std::vector<double> wake_ms, tick_ms;  // block finished -> tick begins; the tick's own time
  QObject::disconnect(parts.Timer1, &quorvel::ui::Timer::Tick, &form, nullptr);
  QObject::connect(parts.Timer1, &quorvel::ui::Timer::Tick, &form, [&] {
    const bool ready = Module1::BlockReady();
    std::int64_t finished = 0, delay = 0;
    const std::int64_t tick_ns = NowNs();
    if (ready) {
      for (int i = 0; i < n; ++i) Module1::ReadSample(i, block[static_cast<std::size_t>(i)]);
      finished = done_ns.load(std::memory_order_relaxed);
      delay = quorvel::platform::GetPortAudioStats(*backend).input_delay_ns;
    }
    parts.Timer1_Timer();
    if (!ready) return;
    const std::int64_t shown = NowNs();
    wake_ms.push_back((tick_ns - finished) / 1e6);
    tick_ms.push_back((shown - tick_ns) / 1e6);
    // An onset: the first loud sample after at least 20 ms of quiet inside this block, taken back
    // to the sample after the last quiet one (the attack rises from zero).
    const int quiet_needed = rate / 50;
    int onset = -1;
    for (int i = 0; i < n && onset < 0; ++i) {
      if (std::abs(block[static_cast<std::size_t>(i)]) < kOnset) continue;
      int start = i;
      while (start > 0 && std::abs(block[static_cast<std::size_t>(start - 1)]) >= kQuiet) --start;
      int quiet = 0;
      while (start - 1 - quiet >= 0 &&
             std::abs(block[static_cast<std::size_t>(start - 1 - quiet)]) < kQuiet)
        ++quiet;
      if (quiet >= quiet_needed) onset = start;
      else if (start == 0) break;  // the pluck began before this block
      else i = start + static_cast<int>(rate * 0.05);  // inside a pluck: look past it
    }
    if (std::getenv("MEASURE_DEBUG")) {
      double peak = 0;
      for (double v : block) peak = std::max(peak, std::abs(v));
      std::fprintf(stderr, "block: peak %.3f onset %d reading %s\n", peak, onset,
                   parts.Label12->Caption().toStdString().c_str());
    }
    if (onset < 0) return;
    const double bin = rate / parts.dblBins;
    const int reading = parts.Label12->Caption().toInt();
    if (std::abs(reading - std::floor(std::round(kPluckHz / bin) * bin)) > 1) {
      ++wrong_readings;
      return;
    }
    const double onset_captured_s =
        (finished - delay) * 1e-9 - static_cast<double>(n - 1 - onset) / rate;
    const double tick_s = parts.Timer1->Interval() / 1000.0;
    samples.push_back({static_cast<double>(n - onset) / rate + tick_s,
                       shown * 1e-9 - onset_captured_s});
  });

  // The player's buffer as when the figures in docs/performance.md were taken.
  quorvel::testing::Player player(Plucks(kPluckHz, 1.37 * block_s, seconds + 5), kPlayRate, 100);
  if (!player.Running()) {
    std::fprintf(stderr, "cannot start pacat\n");
    return 1;
  }
  RunFor(300);
  const auto before = quorvel::platform::GetPortAudioStats(*backend);
  QTest::mouseClick(parts.CmdSwitch, Qt::LeftButton);  // Start
  RunFor(static_cast<int>(seconds * 1000));
  const auto after = quorvel::platform::GetPortAudioStats(*backend);
  QTest::mouseClick(parts.CmdSwitch, Qt::LeftButton);  // Stop
  player.Stop();

  const double recorded = static_cast<double>(after.samples_recorded - before.samples_recorded);
  const double between =
      static_cast<double>(after.samples_between_buffers - before.samples_between_buffers);
  std::vector<double> over, latency;
  for (const Sample& s : samples) {
    over.push_back((s.latency_s - s.floor_s) * 1000);
    latency.push_back(s.latency_s * 1000);
  }
  std::printf("%s Hz, N = %s (block %.1f ms), %.0f s measuring\n", rate_text, bins_text,
              block_s * 1000, seconds);
  if (!over.empty()) {
    std::printf("  plucks read: %zu (wrong readings %d); onset to reading %.1f..%.1f ms\n",
                samples.size(), wrong_readings, *std::min_element(latency.begin(), latency.end()),
                *std::max_element(latency.begin(), latency.end()));
    std::printf("  over the floor (rest of block + 1 tick): min %.1f, median %.1f, max %.1f ms\n",
                *std::min_element(over.begin(), over.end()), Median(over),
                *std::max_element(over.begin(), over.end()));
    std::printf("  an onset at a block's start reads after %.1f ms (floor %.1f ms)\n",
                block_s * 1000 + 1 + Median(over), block_s * 1000 + 1);
  } else {
    std::printf("  no pluck read (wrong readings %d)\n", wrong_readings);
  }
  if (!wake_ms.empty()) {
    std::printf("  block finished to tick: median %.2f, max %.2f ms; tick: median %.2f, max %.2f ms\n",
                Median(wake_ms), *std::max_element(wake_ms.begin(), wake_ms.end()),
                Median(tick_ms), *std::max_element(tick_ms.begin(), tick_ms.end()));
  }
  std::printf("  last callback: %llu samples (%.1f ms), captured %.1f ms before it ran\n",
              static_cast<unsigned long long>(after.callback_frames),
              1000.0 * static_cast<double>(after.callback_frames) / rate,
              after.input_delay_ns / 1e6);
  std::printf("  sound lost between blocks: %.0f of %.0f samples = %.3f %%; input overflows %llu\n",
              between, recorded + between, 100 * between / std::max(1.0, recorded + between),
              static_cast<unsigned long long>(after.input_overflows - before.input_overflows));
  quorvel::platform::SetWaveInBackend(nullptr);
  return 0;
}

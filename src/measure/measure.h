// quorvel-measure: reads a recording, runs each block through the window's block path and
// reports the readings, the strongest block, the model's target and what to do about the belt.
// No Qt: it links the core and the two sound libraries only.
#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "audio/block_path.h"
#include "measure/sound_source.h"

namespace quorvel::measure {

inline constexpr const char* kProgramName = "quorvel-measure";

// The values the window's two lists offer.
inline constexpr std::int32_t kRates[] = {48000, 44100, 22050, 11025, 5512};
inline constexpr std::int32_t kLengths[] = {16384, 8192, 4096, 2048, 1024, 512, 256, 128, 64};

// The command line, with the window's start-up choices as defaults.
struct Options {
  std::string file;
  int model = 10;             // list index 0..10; the last entry is selected at start-up
  std::int16_t pos_h = 1;     // 1: "H", 0: "V"
  std::int32_t rate = 5512;   // Hz, one of kRates
  std::int32_t bins = 8192;   // FFT length, one of kLengths
  bool json = false;
  bool list_models = false;
  bool help = false;
};

// Reads `args` (without the program name). On a bad command line returns false with `error` set
// to the one-line reason naming the option or argument, and `usage_helps` when the usage lines
// should follow it.
bool ParseOptions(std::span<const std::string> args, Options& options, std::string& error,
                  bool& usage_helps);

// One measured block.
struct BlockLine {
  std::int64_t index;  // 0, 1, ... in recording order
  double start_s;      // start time in the converted recording, seconds
  BlockReading reading;
};

struct Measurement {
  std::int32_t file_rate = 0;
  std::int32_t channels = 0;
  std::int64_t file_frames = 0;    // frames read from the file
  std::int64_t samples = 0;        // samples after conversion to the measuring rate
  std::vector<BlockLine> blocks;
  std::int64_t dropped_samples = 0;  // the short last block, not measured
  std::string read_error;          // reading stopped early on damaged data
};

// Converts `source` to `rate` and measures every whole block of `bins` samples. Returns false
// with `error` set (without the file name) when not one whole block results.
bool Measure(SoundSource& source, std::int32_t rate, std::int32_t bins, Quality quality,
             Measurement& m, std::string& error);

// The block whose peak level is highest, the earliest among equals; nullptr when there is none.
const BlockLine* StrongestBlock(const std::vector<BlockLine>& blocks);

// The whole-hertz reading of a readout text ("124" -> 124).
int ReadingHz(const BlockReading& r);

// Report texts: one line per block and the summary; or one JSON document.
void WriteText(std::ostream& out, const Options& o, const Measurement& m);
void WriteJson(std::ostream& out, const Options& o, const Measurement& m);
void WriteModels(std::ostream& out);
void WriteHelp(std::ostream& out);

// The program: exit status 0 after a report, --help or --list-models; 2 after an error, whose
// one-line reason goes to `err`.
int Run(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace quorvel::measure

/*
 * Opens a sound through libsndfile, from a path or from bytes in memory served by the virtual-I/O
 * callbacks below, and reads it frame by frame mixed down to mono. Both openers build an Impl and
 * pass it to Checked, which keeps it only when the open worked and CheckInfo accepts the header.
 * ReadMono reads through a buffer held in the Impl, at most kChunkFrames frames per call, and
 * latches the first read error so that every later call returns 0. ConvertSound feeds ReadMono's
 * output to the resampler until a read gives 0 frames, and hands each chunk the resampler produces
 * to the sink.
 */
#include "measure/sound_source.h"

#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "audio/block_stream.h"

namespace quorvel::measure {
namespace {

// Frames per libsndfile read. With at most kMaxChannels channels, the interleaved buffer stays at
// or below 4096 × 1024 floats.
constexpr std::size_t kChunkFrames = 4096;
constexpr int kMaxChannels = 1024;

// Bytes in memory seen as a read-only file.
struct MemoryFile {
  std::span<const unsigned char> bytes;
  // Read cursor in bytes from the start. MemSeek keeps it in 0..size, and size itself is allowed
  // there.
  sf_count_t pos = 0;
};

sf_count_t MemLength(void* user) {
  return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size());
}

// Resolves the offset against the start, the cursor or the end, and returns -1 for any other
// whence. The test uses size - offset rather than base + offset so that the sum is never formed
// when it could overflow. For example, with size 100, pos 40 and SEEK_CUR: 70 gives 40 > 30, so
// -1; -50 gives -10, so -1; 60 lands on 100, the end, where MemRead gives 0.
sf_count_t MemSeek(sf_count_t offset, int whence, void* user) {
  auto* m = static_cast<MemoryFile*>(user);
  const auto size = static_cast<sf_count_t>(m->bytes.size());
  sf_count_t base = 0;
  if (whence == SEEK_CUR) base = m->pos;
  else if (whence == SEEK_END) base = size;
  else if (whence != SEEK_SET) return -1;
  // Damaged headers ask for wild offsets; refuse those that leave the file or overflow.
  if ((offset > 0 && base > size - offset) || base + offset < 0) return -1;
  m->pos = base + offset;
  return m->pos;
}

// Copies what is left up to count and moves the cursor by that much. For example, with size 10,
// pos 8 and count 5, it copies 2 bytes and pos becomes 10. At or past the end it returns 0, which
// libsndfile takes as end of data.
sf_count_t MemRead(void* ptr, sf_count_t count, void* user) {
  auto* m = static_cast<MemoryFile*>(user);
  const auto size = static_cast<sf_count_t>(m->bytes.size());
  if (count <= 0 || m->pos >= size) return 0;
  const sf_count_t n = std::min(count, size - m->pos);
  std::memcpy(ptr, m->bytes.data() + m->pos, static_cast<std::size_t>(n));
  m->pos += n;
  return n;
}

// Sources are opened with SFM_READ only, so every write reports 0 bytes taken.
sf_count_t MemWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t MemTell(void* user) { return static_cast<MemoryFile*>(user)->pos; }

}  // namespace

// The virtual callbacks get &memory as their user pointer, so the Impl must keep one address while
// the handle is open. It lives behind unique_ptr, and moving a SoundSource moves only the pointer.
struct SoundSource::Impl {
  SNDFILE* file = nullptr;
  SF_INFO info{};
  MemoryFile memory;
  SF_VIRTUAL_IO io{MemLength, MemSeek, MemRead, MemWrite, MemTell};
  std::vector<float> interleaved;
  // Set on the first read error; ReadMono then returns 0 without touching the handle.
  bool failed = false;
  std::string read_error;

  ~Impl() {
    // An Impl whose open failed has a null handle, and closing is skipped.
    if (file != nullptr) sf_close(file);
  }
};

SoundSource::SoundSource(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SoundSource::~SoundSource() = default;
SoundSource::SoundSource(SoundSource&&) noexcept = default;
SoundSource& SoundSource::operator=(SoundSource&&) noexcept = default;

namespace {

// What every opened sound must have before a frame is read; empty when usable.
std::string CheckInfo(const SF_INFO& info) {
  // Checks run in this order: channels, then rate, then frames, and the first failure is the only
  // one reported.
  if (info.channels < 1 || info.channels > kMaxChannels)
    return "has " + std::to_string(info.channels) + " channels (1.." +
           std::to_string(kMaxChannels) + " are read)";
  if (info.samplerate <= 0)
    return "has no usable sample rate (" + std::to_string(info.samplerate) + " Hz)";
  if (info.frames == 0) return "has no sound in it";
  return {};
}

// Takes ownership. Returning nullptr destroys the Impl, which closes any handle it holds.
std::unique_ptr<SoundSource::Impl> Checked(std::unique_ptr<SoundSource::Impl> impl,
                                           std::string& error) {
  if (impl->file == nullptr) {
    // Given a null handle, sf_strerror reports why the most recent open failed.
    error = std::string("is not a sound file libsndfile reads: ") + sf_strerror(nullptr);
    return nullptr;
  }
  error = CheckInfo(impl->info);
  if (!error.empty()) return nullptr;
  return impl;
}

}  // namespace

std::unique_ptr<SoundSource> SoundSource::OpenFile(const std::string& path, std::string& error) {
  // Tell a file that is missing, unreadable, a folder or empty from one that is not sound.
  std::FILE* probe = std::fopen(path.c_str(), "rb");
  if (probe == nullptr) {
    error = std::string("cannot be opened: ") + std::strerror(errno);
    return nullptr;
  }
  struct stat st {};
  // If fstat fails, st stays zeroed, so the stream counts as neither a folder nor a regular file,
  // and sf_open decides.
  const bool is_dir = fstat(fileno(probe), &st) == 0 && S_ISDIR(st.st_mode);
  std::fclose(probe);
  if (is_dir) {
    error = "is a folder, not a sound file";
    return nullptr;
  }
  // Only regular files are rejected for size 0. A pipe or a device reports 0 and still goes on to
  // sf_open.
  if (S_ISREG(st.st_mode) && st.st_size == 0) {
    error = "is empty";
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->file = sf_open(path.c_str(), SFM_READ, &impl->info);
  impl = Checked(std::move(impl), error);
  if (impl == nullptr) return nullptr;
  return std::unique_ptr<SoundSource>(new SoundSource(std::move(impl)));
}

std::unique_ptr<SoundSource> SoundSource::OpenMemory(std::span<const unsigned char> bytes,
                                                     std::string& error) {
  // Checked before libsndfile sees the bytes, so the empty case gets the same "is empty" reason
  // that OpenFile gives.
  if (bytes.empty()) {
    error = "is empty";
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->memory.bytes = bytes;
  impl->file = sf_open_virtual(&impl->io, SFM_READ, &impl->info, &impl->memory);
  impl = Checked(std::move(impl), error);
  if (impl == nullptr) return nullptr;
  return std::unique_ptr<SoundSource>(new SoundSource(std::move(impl)));
}

std::int32_t SoundSource::rate() const { return impl_->info.samplerate; }
std::int32_t SoundSource::channels() const { return impl_->info.channels; }
std::int64_t SoundSource::announced_frames() const { return impl_->info.frames; }
std::string SoundSource::read_error() const { return impl_->read_error; }

std::size_t SoundSource::ReadMono(float* out, std::size_t max_frames) {
  if (impl_->failed || max_frames == 0) return 0;
  const auto channels = static_cast<std::size_t>(impl_->info.channels);
  // Larger requests are cut to kChunkFrames, so a short count does not mean the end; only 0 does.
  const std::size_t want = std::min(max_frames, kChunkFrames);
  impl_->interleaved.resize(want * channels);
  const sf_count_t got =
      sf_readf_float(impl_->file, impl_->interleaved.data(), static_cast<sf_count_t>(want));
  // A 0 count with no libsndfile error is the plain end, and failed stays false.
  if (got <= 0) {
    if (sf_error(impl_->file) != SF_ERR_NO_ERROR) {
      impl_->failed = true;
      impl_->read_error = sf_strerror(impl_->file);
    }
    return 0;
  }
  const float* frame = impl_->interleaved.data();
  for (sf_count_t f = 0; f < got; ++f, frame += channels) {
    float sum = 0;
    // For example, the stereo frame (0.5, NaN) sums to 0.5 and gives 0.25. With mono, the division
    // is skipped, so a lone NaN gives 0.
    for (std::size_t c = 0; c < channels; ++c) sum += std::isnan(frame[c]) ? 0.0f : frame[c];
    out[f] = channels == 1 ? sum : sum / static_cast<float>(channels);
  }
  return static_cast<std::size_t>(got);
}

// ---------------------------------------------------------------------------------------------

Conversion ConvertSound(SoundSource& source, Resampler& resampler,
                        const std::function<void(std::span<const std::int16_t>)>& sink) {
  Conversion c;
  std::vector<float> mono(kChunkFrames);
  std::vector<std::int16_t> out;
  for (;;) {
    // mono holds kChunkFrames, the most ReadMono returns per call.
    const std::size_t got = source.ReadMono(mono.data(), mono.size());
    c.file_frames += static_cast<std::int64_t>(got);
    out.clear();
    // The third argument is true only on the last push, when got is 0 and the span is empty.
    const bool pushed = resampler.Push(std::span<const float>(mono.data(), got), got == 0, out);
    if (!out.empty()) sink(out);
    // Output from the failing push has already reached the sink before the loop stops.
    if (!pushed) {
      c.convert_error = resampler.error();
      break;
    }
    // Leaving only after the zero-length push means the end-of-input push happens once.
    if (got == 0) break;
  }
  // Stays empty after a clean end, since only a libsndfile error sets it.
  c.read_error = source.read_error();
  return c;
}

}  // namespace quorvel::measure

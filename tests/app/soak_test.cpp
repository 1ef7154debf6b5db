// A long run of the whole measurement loop at 48000 Hz with 64-point blocks on the scripted sound
// input: each block is fed, found by a tick, read, transformed, the device closed and reopened and
// the spectrum drawn. Every block must be processed exactly once, and resident memory, threads and
// file descriptors must not grow. QUORVEL_SOAK_BLOCKS sets the number of blocks (20000 unless set).
#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "app/form_fixture.h"

#if defined(__SANITIZE_ADDRESS__)
#define QUORVEL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVEL_ASAN 1
#endif
#endif

namespace quorvel::testing {
namespace {

long ResidentKiB() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

int Entries(const char* dir) {
  int n = 0;
  if (DIR* d = opendir(dir)) {
    while (const dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n;
}

std::uint64_t SoakBlocks() {
  const char* env = std::getenv("QUORVEL_SOAK_BLOCKS");
  const long long n = env ? std::atoll(env) : 0;
  return n > 0 ? static_cast<std::uint64_t>(n) : 20000;
}

// Every sample of block k is the same value, so the transform's bin 0 names the block it came from.
std::int16_t BlockLevel(std::uint64_t block) {
  return static_cast<std::int16_t>(static_cast<std::int64_t>(block % 30001) - 15000);
}

class Soak : public FormTest {};

TEST_F(Soak, ALongRunProcessesEveryBlockOnceAndHoldsItsMemory) {
  constexpr std::size_t kN = 64;
  const std::uint64_t blocks = SoakBlocks();
  backend_->SetRecording(false);
  // The signal restarts with every open, so the block being fed is named from here.
  std::uint64_t feeding = 0;
  backend_->SetSignal([&feeding](std::uint64_t, std::uint32_t) { return BlockLevel(feeding); });
  parts_->cboSRate->SetListIndex(0);  // "48000"
  parts_->cboBins->SetListIndex(8);   // "64"
  ClickStartStop();
  ASSERT_TRUE(Module1::blnCapturing);
  const std::uint64_t opens_at_start = backend_->OpenCount();

  std::uint64_t fed = 0, processed = 0, mismatched = 0;
  const std::uint64_t warm_up = std::min<std::uint64_t>(1000, blocks / 10);
  long rss_start = 0;
  int threads_start = 0, fds_start = 0;
  for (std::uint64_t k = 0; k < blocks; ++k) {
    if (k == warm_up) {
      rss_start = ResidentKiB();
      threads_start = Entries("/proc/self/task");
      fds_start = Entries("/proc/self/fd");
    }
    feeding = k;
    if (backend_->Feed(kN) == kN) ++fed;
    const std::uint64_t opens_before = backend_->OpenCount();
    Timed([&] { parts_->Timer1_Timer(); });
    if (backend_->OpenCount() == opens_before + 1) {
      ++processed;
      // Bin 0 of the transform is the sum of the block's samples.
      if (parts_->dblRe[0] != kN * (BlockLevel(k) / 32768.0)) ++mismatched;
    }
  }
  const long rss_end = ResidentKiB();
  const int threads_end = Entries("/proc/self/task");
  const int fds_end = Entries("/proc/self/fd");
  ClickStartStop();

  std::printf("[ soak     ] %llu blocks fed, %llu processed, %llu out of order; resident %ld KiB "
              "after %llu blocks, %ld KiB at the end; threads %d -> %d; fds %d -> %d\n",
              static_cast<unsigned long long>(fed), static_cast<unsigned long long>(processed),
              static_cast<unsigned long long>(mismatched), rss_start,
              static_cast<unsigned long long>(warm_up), rss_end, threads_start, threads_end,
              fds_start, fds_end);
  RecordProperty("rss_start_kib", std::to_string(rss_start));
  RecordProperty("rss_end_kib", std::to_string(rss_end));
  ReportLongestBlock("soak");

  EXPECT_EQ(fed, blocks);
  EXPECT_EQ(processed, blocks);
  EXPECT_EQ(mismatched, 0u);
  EXPECT_EQ(backend_->OpenCount() - opens_at_start, blocks);
  EXPECT_EQ(threads_end, threads_start);
  EXPECT_EQ(fds_end, fds_start);
  EXPECT_EQ(platform::GlobalLiveBlocks(), 0u);
#ifndef QUORVEL_ASAN
  // Flat: a leak of even one small allocation per block would show as megabytes here. (The
  // AddressSanitizer build holds freed memory in quarantine, so there the leak check stands in.)
  EXPECT_LT(rss_end - rss_start, 2048) << "resident memory grew";
#endif
}

}  // namespace
}  // namespace quorvel::testing

/*
 * Keeps every live block in one process-wide table, guarded by a mutex, under a handle counted up
 * from 1, so 0 never names a block. GlobalAlloc adds an entry, GlobalLock looks one up, and
 * GlobalFree removes it, then passes the block's address and size to ReleaseBuffersIn before the
 * memory is freed.
 */
#include "platform/global_memory.h"

#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <new>

#include "platform/wave_in.h"

namespace quorvel::platform {
namespace {

struct Block {
  std::unique_ptr<char[]> data;
  std::size_t size = 0;
};

struct Table {
  std::mutex mutex;
  std::map<HGLOBAL, Block> blocks;
  HGLOBAL last_handle = 0;  // handles count up and are never reused
};

Table& table() {
  static Table t;
  return t;
}

}  // namespace

HGLOBAL GlobalAlloc(std::uint32_t flags, std::size_t bytes) {
  // Zero bytes, or more than INT32_MAX, is refused with 0.
  if (bytes == 0 || bytes > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    return 0;
  // Nothrow new yields null instead of throwing; the () form zero-fills.
  std::unique_ptr<char[]> block((flags & GMEM_ZEROINIT) ? new (std::nothrow) char[bytes]()
                                                        : new (std::nothrow) char[bytes]);
  if (!block) return 0;
  Table& t = table();
  std::lock_guard lock(t.mutex);
  HGLOBAL handle = ++t.last_handle;
  t.blocks.emplace(handle, Block{std::move(block), bytes});
  return handle;
}

char* GlobalLock(HGLOBAL handle) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  auto it = t.blocks.find(handle);
  return it == t.blocks.end() ? nullptr : it->second.data.get();
}

HGLOBAL GlobalFree(HGLOBAL handle) {
  Table& t = table();
  std::unique_ptr<char[]> block;
  std::size_t size = 0;
  {
    std::lock_guard lock(t.mutex);
    auto it = t.blocks.find(handle);
    if (it == t.blocks.end()) return handle;
    // Moved out rather than freed, so the memory stays valid through ReleaseBuffersIn and goes
    // only when block leaves scope at the return.
    block = std::move(it->second.data);
    size = it->second.size;
    t.blocks.erase(it);
  }
  // Outside the table's lock: the wave input layer takes its own.
  ReleaseBuffersIn(block.get(), size);
  return 0;
}

std::size_t GlobalLiveBlocks() {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  return t.blocks.size();
}

}  // namespace quorvel::platform

// The Windows global memory calls (GlobalAlloc, GlobalLock, GlobalFree) in plain C++, for the
// capture buffer. Handles are never reused, so a stale or unknown handle is refused instead of
// freeing memory twice.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorvel::platform {

using HGLOBAL = std::uintptr_t;

inline constexpr std::uint32_t GMEM_FIXED = 0x00;
inline constexpr std::uint32_t GMEM_ZEROINIT = 0x40;

// Allocates `bytes` bytes (1..2^31-1), zero-filled with GMEM_ZEROINIT. Returns 0 on failure.
HGLOBAL GlobalAlloc(std::uint32_t flags, std::size_t bytes);

// Address of the block, or nullptr for a zero, freed or unknown handle.
char* GlobalLock(HGLOBAL handle);

// Frees the block: 0 on success, `handle` back on failure (zero, freed or unknown handle).
// A wave input buffer still queued inside the block is taken back from its device first
// (ReleaseBuffersIn), so no audio thread writes into freed memory.
HGLOBAL GlobalFree(HGLOBAL handle);

// Number of blocks allocated and not yet freed (for leak checks).
std::size_t GlobalLiveBlocks();

}  // namespace quorvel::platform

/*
 * Builds a BlockStream's block path and reserves room for one pending block.
 */
#include "audio/block_stream.h"

namespace quorvel {

BlockStream::BlockStream(std::int32_t rate, std::int32_t bins) : path_(rate, bins) {
  // Reserving N up front means Push's appends never reallocate; negative bins reserve nothing.
  pending_.reserve(static_cast<std::size_t>(bins > 0 ? bins : 0));
}

}  // namespace quorvel

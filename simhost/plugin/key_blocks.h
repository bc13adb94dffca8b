// The key store's full-size blocks, carved from large regions mapped for them
// (platform.h) whose memory is provided a large page's worth at a time, and
// handed back to the system as soon as a region holds no block: a later run
// starts on fresh memory, as a run of its own would.
#pragma once

#include <cstddef>

#include "host/hostapi.h"

namespace simhost::key_blocks {

inline constexpr std::size_t kBlockBytes = std::size_t{64} << 10;

// A block of kBlockBytes, aligned for keys, its pages provided; throws
// std::bad_alloc when the system gives no memory.
void* Take();
// Takes back a block that Take gave.
void Give(void* block) noexcept;

// The bytes of the blocks handed out and not yet given back, and of the
// regions they are carved from.
HOST_PLUGIN_API std::size_t BytesInUse();
HOST_PLUGIN_API std::size_t BytesMapped();

}  // namespace simhost::key_blocks

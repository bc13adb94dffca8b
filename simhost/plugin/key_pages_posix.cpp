// Key pages from mmap. They are not marked for transparent huge pages: on
// the machines measured, a huge page costs far more than its small pages
// whenever the system has to provide it afresh (docs/performance.md).
#include <sys/mman.h>

#include <cstdint>

#include "simhost/plugin/key_pages.h"

namespace simhost::key_pages {

void* Map(std::size_t bytes) noexcept {
    // Mapped a large page longer, then cut to an aligned region, so that a
    // system that gives huge pages to all memory can give them here.
    const std::size_t padded = bytes + kLargePageBytes;
    void* raw = ::mmap(nullptr, padded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kLargePageBytes - 1) & ~(kLargePageBytes - 1);
    const std::size_t head = aligned - start;
    if (head > 0)
        ::munmap(raw, head);
    const std::size_t tail = padded - head - bytes;
    if (tail > 0)
        ::munmap(reinterpret_cast<void*>(aligned + bytes), tail);
    return reinterpret_cast<void*>(aligned);
}

void Unmap(void* region, std::size_t bytes) noexcept {
    ::munmap(region, bytes);
}

#if defined(MADV_POPULATE_WRITE)
const bool kProvides = true;
#else
const bool kProvides = false;
#endif

void Provide(void* start, std::size_t bytes) noexcept {
#if defined(MADV_POPULATE_WRITE)
    // Older kernels refuse the request; their faults come as before.
    ::madvise(start, bytes, MADV_POPULATE_WRITE);
#else
    static_cast<void>(start);
    static_cast<void>(bytes);
#endif
}

}  // namespace simhost::key_pages

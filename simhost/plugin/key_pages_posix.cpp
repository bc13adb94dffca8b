// Key pages from mmap, marked for transparent huge pages: where the system's
// setting is "madvise", only memory marked so gets them.
#include <sys/mman.h>

#include <cstdint>

#include "simhost/plugin/key_pages.h"

namespace simhost::key_pages {

void* Map(std::size_t bytes) noexcept {
    // Mapped a large page longer, then cut to an aligned region: a huge page
    // can only sit at an address aligned to its size.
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
    void* region = reinterpret_cast<void*>(aligned);
#if defined(MADV_HUGEPAGE)
    // A system without them (or with them off) keeps its small pages.
    ::madvise(region, bytes, MADV_HUGEPAGE);
#endif
    return region;
}

void Unmap(void* region, std::size_t bytes) noexcept {
    ::munmap(region, bytes);
}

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

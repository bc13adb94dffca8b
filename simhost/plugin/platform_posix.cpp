// The Plugin library's system calls on Linux: the memory from the page
// count and the address-space limit, the key store's regions from mmap, and
// pages faulted in by madvise.
#include "simhost/plugin/platform.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace simhost::platform {
namespace {

// MADV_POPULATE_WRITE (Linux 5.14), by its number where the headers are
// older: a kernel that does not know it answers EINVAL and the pages fault
// in as they are written.
constexpr int kPopulateWrite = 23;

}  // namespace

std::size_t UsableMemory() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    std::size_t bytes = pages > 0 && pageSize > 0
                            ? static_cast<std::size_t>(pages) * static_cast<std::size_t>(pageSize)
                            : 0;
    rlimit space{};
    if (getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY)
        bytes = bytes == 0 ? space.rlim_cur : std::min<std::size_t>(bytes, space.rlim_cur);
    return bytes;
}

void FaultIn(void* block, std::size_t bytes) {
    static const auto kPage = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t first = (start + kPage - 1) / kPage * kPage;
    const std::uintptr_t end = (start + bytes) / kPage * kPage;
    if (end > first)
        ::madvise(reinterpret_cast<void*>(first), end - first, kPopulateWrite);
}

bool FaultsIn() {
    return true;
}

void* MapRegion(std::size_t bytes, std::size_t alignment) noexcept {
    // Mapped an alignment longer, then cut to an aligned region.
    const std::size_t padded = bytes + alignment;
    void* raw = ::mmap(nullptr, padded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + alignment - 1) & ~(alignment - 1);
    const std::size_t head = aligned - start;
    if (head > 0)
        ::munmap(raw, head);
    const std::size_t tail = padded - head - bytes;
    if (tail > 0)
        ::munmap(reinterpret_cast<void*>(aligned + bytes), tail);
    return reinterpret_cast<void*>(aligned);
}

void UnmapRegion(void* region, std::size_t bytes) noexcept {
    ::munmap(region, bytes);
}

}  // namespace simhost::platform

// Key pages from VirtualAlloc. Large pages on Windows need a privilege that a
// user's session seldom holds, so the regions keep the small pages, which
// Windows provides at their first writes.
#include <windows.h>

#include "simhost/plugin/key_pages.h"

namespace simhost::key_pages {

void* Map(std::size_t bytes) noexcept {
    return ::VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void Unmap(void* region, std::size_t) noexcept {
    ::VirtualFree(region, 0, MEM_RELEASE);
}

const bool kProvides = false;

void Provide(void*, std::size_t) noexcept {}

}  // namespace simhost::key_pages

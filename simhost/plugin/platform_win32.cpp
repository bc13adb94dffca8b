// The Plugin library's system calls on Windows: the memory from the
// system's memory status, the key store's regions from VirtualAlloc; pages
// fault in as they are written.
#include "simhost/plugin/platform.h"

#include <algorithm>

#include "platform/win32/system.h"

namespace simhost::platform {

std::size_t UsableMemory() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status))
        return 0;
    // In parentheses: windows.h may define min as a macro.
    return static_cast<std::size_t>((std::min)(status.ullTotalPhys, status.ullTotalVirtual));
}

void FaultIn(void* /*block*/, std::size_t /*bytes*/) {}

bool FaultsIn() {
    return false;
}

// VirtualAlloc aligns to 64 KiB; large pages need a privilege that a user's
// session seldom holds, so the region keeps the small pages.
void* MapRegion(std::size_t bytes, std::size_t /*alignment*/) noexcept {
    return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void UnmapRegion(void* region, std::size_t /*bytes*/) noexcept {
    VirtualFree(region, 0, MEM_RELEASE);
}

}  // namespace simhost::platform

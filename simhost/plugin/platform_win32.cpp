// The Plugin library's system calls on Windows: the memory from the
// system's memory status; pages fault in as they are written.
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

}  // namespace simhost::platform

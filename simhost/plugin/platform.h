// What the Plugin library asks of the operating system, behind one seam:
// each platform answers in a file of its own (platform_posix.cpp,
// platform_win32.cpp), and no other file of the library includes a system
// header or tests which system it is built for. Internal to the library.
#pragma once

#include <cstddef>

namespace simhost::platform {

// The memory this process may use, in bytes: the machine's, within the
// process's address-space limit; 0 when the system does not tell.
std::size_t UsableMemory();

// Asks for the whole pages of `bytes` at `block` to be faulted in by one
// request instead of one fault at each first write, where the system takes
// such a request; elsewhere nothing happens. Pages already there stay as
// they are.
void FaultIn(void* block, std::size_t bytes);
// Whether FaultIn does anything here.
bool FaultsIn();

// `bytes` of zeroed memory straight from the system, for the key store,
// aligned to `alignment` (a power of two) where the system allows it, so
// that a system giving huge pages to all memory can give them there; null
// when the system gives none. Not marked for transparent huge pages: on
// the machines measured, a huge page costs far more than its small pages
// whenever the system provides it afresh (docs/performance.md).
void* MapRegion(std::size_t bytes, std::size_t alignment) noexcept;
// Gives back a region that MapRegion returned, whole.
void UnmapRegion(void* region, std::size_t bytes) noexcept;

}  // namespace simhost::platform

// The system's side of the key store's memory: regions mapped straight from
// the system, aligned for its large pages, and provided a large page's worth
// at a time rather than one fault at each first write. The key store fills
// hundreds of megabytes of fresh memory in a run, and the page faults are a
// large part of what that costs.
#pragma once

#include <cstddef>

namespace simhost::key_pages {

// The size and alignment of one large page where the system has them; the
// regions asked for are multiples of it.
inline constexpr std::size_t kLargePageBytes = std::size_t{2} << 20;

// `bytes` (a multiple of kLargePageBytes) of zeroed memory, aligned to
// kLargePageBytes where the system has large pages; null when the system
// gives none.
void* Map(std::size_t bytes) noexcept;
// Gives back a region that Map returned, whole.
void Unmap(void* region, std::size_t bytes) noexcept;
// Whether Provide does anything on this system.
extern const bool kProvides;

// Asks for the pages of [start, start + bytes), inside a mapped region, to be
// provided now. Where the system cannot,
// the pages come at their first writes as usual.
void Provide(void* start, std::size_t bytes) noexcept;

}  // namespace simhost::key_pages

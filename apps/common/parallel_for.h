// Work on many independent items spread over a few cores: the writers'
// passes over millions of keys, channel by channel, where one core would
// leave the others idle.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace vibrel {

// Calls f(i) once for each i below `count`, on the calling thread and up to
// `mostHelpers` more, each taking the next item as it is done; on the
// calling thread alone where no helper can be started. Returns once every
// call has returned. f must not throw, and calls for different items must
// not touch the same data.
template <class F>
void ParallelFor(std::size_t count, unsigned mostHelpers, F&& f) {
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next++; i < count; i = next++)
            f(i);
    };
    const unsigned cores = std::thread::hardware_concurrency();
    const std::size_t wanted =
        std::min<std::size_t>({cores > 1 ? cores - 1 : 0, mostHelpers, count > 0 ? count - 1 : 0});
    std::vector<std::thread> helpers;
    try {
        helpers.reserve(wanted);
        for (std::size_t h = 0; h < wanted; ++h)
            helpers.emplace_back(work);
    } catch (const std::system_error&) {
        // Fewer helpers, or none: the calling thread takes what is left.
    } catch (const std::bad_alloc&) {
    }
    work();
    for (std::thread& helper : helpers)
        helper.join();
}

}  // namespace vibrel

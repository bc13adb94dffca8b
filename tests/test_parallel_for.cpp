// Work spread over a few cores: each item taken exactly once, whatever the
// number of items and of helpers, and done before the call returns.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

#include "apps/common/parallel_for.h"

TEST(ParallelFor, DoesEachItemOnceBeforeItReturns) {
    struct Case {
        std::size_t items;
        unsigned helpers;
    };
    for (const Case c : {Case{0, 7}, Case{1, 7}, Case{5, 0}, Case{84, 7}, Case{10000, 3}}) {
        std::vector<std::atomic<int>> calls(c.items);
        vibrel::ParallelFor(c.items, c.helpers, [&](std::size_t i) { ++calls[i]; });
        for (std::size_t i = 0; i < c.items; ++i)
            ASSERT_EQ(calls[i].load(), 1) << c.items << " items, item " << i;
    }
}

// Without helpers everything happens on the calling thread.
TEST(ParallelFor, WithoutHelpersStaysOnTheCallingThread) {
    const std::thread::id caller = std::this_thread::get_id();
    bool elsewhere = false;
    vibrel::ParallelFor(50, 0,
                        [&](std::size_t) { elsewhere |= std::this_thread::get_id() != caller; });
    EXPECT_FALSE(elsewhere);
}

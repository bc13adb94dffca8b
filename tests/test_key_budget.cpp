// The key budget of the replacement host's channels: a run too large is
// stopped at its first key when the host foresees it, and at the key past
// the limit when it does not; replaced keys cost nothing.
#include <gtest/gtest.h>

#include <cstddef>

#include "simhost/plugin/channel.h"
#include "simhost/plugin/key_budget.h"
#include "simhost/plugin/session.h"

namespace {

using simhost::KeyStop;
using simhost::VectorChannel;

Time T(std::int32_t ticks) {
    return Time::FromTicks(ticks);
}

class KeyBudget : public ::testing::Test {
protected:
    // No budget outlives its test.
    void TearDown() override {
        simhost::ResetSession();
        EXPECT_EQ(simhost::KeyStoreStop().reason, KeyStop::Reason::None);
    }
};

TEST_F(KeyBudget, ForeseenExcessStopsTheFirstKeyAndStoresNothing) {
    std::size_t asked = 0;
    simhost::SetKeyBudget({5, [&] {
                               ++asked;
                               return std::size_t{6};
                           }});
    VectorChannel c;
    EXPECT_THROW(c.StoreValue(T(0), {1, 2, 3}, 0), simhost::KeyBudgetSpent);
    EXPECT_THROW(c.StoreValue(T(1), {1, 2, 3}, 0), simhost::KeyBudgetSpent);
    EXPECT_EQ(c.KeyCount(), 0u);
    EXPECT_EQ(asked, 1u);
    const KeyStop stop = simhost::KeyStoreStop();
    EXPECT_EQ(stop.reason, KeyStop::Reason::OverLimit);
    EXPECT_TRUE(stop.foreseen);
    EXPECT_EQ(stop.figure, 6u);
    EXPECT_EQ(stop.limit, 5u);
}

TEST_F(KeyBudget, TheCountHoldsARunToTheLimitWhateverWasForeseen) {
    simhost::SetKeyBudget({3, [] { return std::size_t{2}; }});
    VectorChannel a;
    VectorChannel b;
    a.StoreValue(T(0), {}, 0);
    b.StoreValue(T(0), {}, 0);
    a.StoreValue(T(0), {1, 1, 1}, 0);  // replaced: no new key
    b.StoreValue(T(-5), {}, 0);        // inserted before the others
    EXPECT_EQ(simhost::KeysAdded(), 3u);
    EXPECT_THROW(a.StoreValue(T(7), {}, 0), simhost::KeyBudgetSpent);
    EXPECT_EQ(a.KeyCount() + b.KeyCount(), 3u);
    const KeyStop stop = simhost::KeyStoreStop();
    EXPECT_EQ(stop.reason, KeyStop::Reason::OverLimit);
    EXPECT_FALSE(stop.foreseen);
    EXPECT_EQ(stop.limit, 3u);
    // Replacing a key still works once the budget is spent.
    a.StoreValue(T(0), {2, 2, 2}, 0);
    EXPECT_EQ(a.KeyAt(0).x, 2.0f);
}

TEST_F(KeyBudget, WithoutAFigureOrABudgetEveryKeyIsTaken) {
    VectorChannel c;
    for (int i = 0; i < 10000; ++i)
        c.StoreValue(T(i), {}, 0);
    simhost::SetKeyBudget({10000, {}});
    for (int i = 10000; i < 20000; ++i)
        c.StoreValue(T(i), {}, 0);
    EXPECT_EQ(c.KeyCount(), 20000u);
    EXPECT_EQ(simhost::KeysAdded(), 10000u);
    EXPECT_EQ(simhost::KeyStoreStop().reason, KeyStop::Reason::None);
}

TEST_F(KeyBudget, TheDefaultLimitIsPositiveAndCapped) {
    EXPECT_GE(simhost::KeysFittingHalfTheMemory(1'000'000'000), 1u);
    EXPECT_LE(simhost::KeysFittingHalfTheMemory(1'000'000'000), 1'000'000'000u);
    EXPECT_EQ(simhost::KeysFittingHalfTheMemory(7), 7u);
}

}  // namespace

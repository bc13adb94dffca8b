#include <gtest/gtest.h>

#include <map>
#include <random>

#include "simhost/plugin/channel.h"
#include "simhost/plugin/key_blocks.h"

using simhost::Key;
using simhost::VectorChannel;

namespace {

Time T(std::int32_t ticks) {
    return Time::FromTicks(ticks);
}

std::vector<Key> Keys(const VectorChannel& c) {
    std::vector<Key> keys;
    c.ForEachKey([&](const Key& k) { keys.push_back(k); });
    return keys;
}

}  // namespace

TEST(VectorChannel, WithoutKeysGivesTheRestValue) {
    VectorChannel translate;
    EXPECT_EQ(translate.GetValue(T(1234)), Vector{});
    VectorChannel pivot({1, 2, 3});
    EXPECT_EQ(pivot.GetValue(), (Vector{1, 2, 3}));
    EXPECT_EQ(pivot.GetValue(T(-5)), (Vector{1, 2, 3}));
}

TEST(VectorChannel, StoreCreatesOrReplacesTheKeyAtThatTick) {
    VectorChannel c;
    c.StoreValue(T(0), {0, 1, 0}, 0);
    c.StoreValue(T(0), {0, 2, 0}, 0);
    c.StoreValue(T(0), {0, 3, 0}, 0);
    ASSERT_EQ(c.KeyCount(), 1u);
    EXPECT_EQ(c.GetValue(T(0)).y, 3.0f);
}

TEST(VectorChannel, ValueBetweenAndOutsideKeys) {
    VectorChannel c;
    c.StoreValue(T(100), {0, 10, -2}, 0);
    c.StoreValue(T(300), {4, 30, -2}, 0);
    struct Case {
        std::int32_t tick;
        Vector value;
    };
    const Case cases[] = {
        {0, {0, 10, -2}},   {100, {0, 10, -2}}, {150, {1, 15, -2}},
        {200, {2, 20, -2}}, {300, {4, 30, -2}}, {1000000, {4, 30, -2}},
    };
    for (const Case& c2 : cases)
        EXPECT_EQ(c.GetValue(T(c2.tick)), c2.value) << c2.tick;
}

// Keys stored in any order come out sorted, exactly as an ordered map of
// the same stores would hold them, across many blocks and block splits.
TEST(VectorChannel, AgreesWithAnOrderedMapUnderRandomStores) {
    std::mt19937 random(7);
    std::uniform_int_distribution<std::int32_t> tick(-50000, 50000);
    VectorChannel c;
    std::map<std::int32_t, float> model;
    for (int i = 0; i < 40000; ++i) {
        // Mostly appends, as the generator does, with inserts and replacements.
        const std::int32_t t = i % 3 == 0 ? tick(random) : 60000 + i;
        const float y = static_cast<float>(i);
        c.StoreValue(T(t), {0, y, 0}, 0);
        model[t] = y;
    }
    ASSERT_EQ(c.KeyCount(), model.size());
    const std::vector<Key> keys = Keys(c);
    std::size_t i = 0;
    for (const auto& [t, y] : model) {
        ASSERT_EQ(keys[i].tick, t);
        ASSERT_EQ(keys[i].y, y);
        EXPECT_EQ(c.KeyAt(i).tick, t);
        EXPECT_EQ(c.GetValue(T(t)).y, y);
        ++i;
    }
}

TEST(VectorChannel, AppendedKeysCostSixteenBytesOnceSettled) {
    VectorChannel c;
    constexpr std::size_t kKeys = 180001;
    for (std::size_t i = 0; i < kKeys; ++i)
        c.StoreValue(T(static_cast<std::int32_t>(i * 5400)), {0, 1, 0}, 0);
    const double before = static_cast<double>(c.BytesAllocated()) / kKeys;
    c.Compact();
    const double after = static_cast<double>(c.BytesAllocated()) / kKeys;
    EXPECT_LE(after, before);
    EXPECT_LT(after, 16.01);
    EXPECT_EQ(c.KeyCount(), kKeys);
    c.StoreValue(T(-1), {0, 5, 0}, 0);  // still writable after settling
    EXPECT_EQ(c.KeyAt(0).y, 5.0f);
}

TEST(VectorChannel, ClearForgetsTheKeys) {
    VectorChannel c({0, 7, 0});
    c.StoreValue(T(1), {0, 1, 0}, 0);
    c.Clear();
    EXPECT_EQ(c.KeyCount(), 0u);
    EXPECT_EQ(c.GetValue(T(1)).y, 7.0f);
    EXPECT_EQ(c.BytesAllocated(), 0u);
}

// The full blocks of long channels come from regions of large pages: a block
// given back is taken again before a new region is mapped, and the last
// block of a region given back returns the region to the system, so that
// a later run starts on fresh memory.
TEST(VectorChannel, FullBlocksGoBackToTheSystemWhenTheLastOneIsFreed) {
    namespace blocks = simhost::key_blocks;
    ASSERT_EQ(blocks::BytesInUse(), 0u);
    // Three full blocks and one key in a fourth, which a long channel takes
    // at full size too.
    constexpr std::int32_t kKeys = 3 * 4096 + 1;
    auto fill = [](VectorChannel& c, float y) {
        for (std::int32_t i = 0; i < kKeys; ++i)
            c.StoreValue(T(i * 10), {1, y + static_cast<float>(i), 2}, 0);
    };
    {
        VectorChannel first;
        fill(first, 0);
        EXPECT_EQ(blocks::BytesInUse(), 4 * blocks::kBlockBytes);
        const std::size_t mapped = blocks::BytesMapped();
        EXPECT_GT(mapped, 0u);

        first.Clear();
        EXPECT_EQ(blocks::BytesInUse(), 0u);
        EXPECT_EQ(blocks::BytesMapped(), 0u);

        VectorChannel second;
        VectorChannel third;
        fill(second, 100);
        fill(third, 200);
        // One region holds both, and its given-back blocks are reused.
        EXPECT_EQ(blocks::BytesMapped(), mapped);
        second.Clear();
        fill(second, 300);
        EXPECT_EQ(blocks::BytesMapped(), mapped);
        // A split of a full block takes its second half from the regions too.
        third.StoreValue(T(5), {1, -1, 2}, 0);
        EXPECT_EQ(blocks::BytesInUse(), 9 * blocks::kBlockBytes);
        for (std::int32_t i = 0; i < kKeys; i += 97) {
            EXPECT_EQ(second.GetValue(T(i * 10)), (Vector{1, 300 + static_cast<float>(i), 2}));
            EXPECT_EQ(third.GetValue(T(i * 10)), (Vector{1, 200 + static_cast<float>(i), 2}));
        }
        EXPECT_EQ(third.KeyAt(1).y, -1.0f);
        EXPECT_EQ(third.KeyCount(), static_cast<std::size_t>(kKeys) + 1);
    }
    EXPECT_EQ(blocks::BytesInUse(), 0u);
    EXPECT_EQ(blocks::BytesMapped(), 0u);
}

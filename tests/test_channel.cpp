#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <thread>
#include <vector>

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

// The channel tells the time from which its value holds still: its last
// key, wherever keys were stored; without keys, every time.
TEST(VectorChannel, HoldsStillFromItsLastKey) {
    VectorChannel c;
    Time from = T(5);
    ASSERT_NE(c.GetSteadyFrom(from), 0);
    EXPECT_EQ(from, T(Time::kMinTicks));
    for (const std::int32_t t : {300, -20, 9000, 450, 9000})
        c.StoreValue(T(t), {0, static_cast<float>(t), 0}, 0);
    ASSERT_NE(c.GetSteadyFrom(from), 0);
    EXPECT_EQ(from, T(9000));
    for (const std::int32_t after : {9000, 9001, Time::kMaxTicks})
        EXPECT_EQ(c.GetValue(T(after)), c.GetValue(from)) << after;
    c.Clear();
    ASSERT_NE(c.GetSteadyFrom(from), 0);
    EXPECT_EQ(from, T(Time::kMinTicks));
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

namespace {

// The value between keys as the straight line through the two keys around
// `t` in an ordered map, for reads checked against what the keys say.
float LineThrough(const std::map<std::int32_t, float>& keys, std::int32_t t) {
    const auto after = keys.lower_bound(t);
    if (after == keys.begin())
        return after->second;
    if (after == keys.end())
        return std::prev(after)->second;
    if (after->first == t)
        return after->second;
    const auto before = std::prev(after);
    const double f = (static_cast<double>(t) - before->first) /
                     (static_cast<double>(after->first) - before->first);
    return static_cast<float>(before->second +
                              (static_cast<double>(after->second) - before->second) * f);
}

}  // namespace

// Reads go on from where the last one ended; whatever their order, with
// stores in between and from several threads at once, each gives the line
// through the keys around it, over many blocks and block splits.
TEST(VectorChannel, ReadsInAnyOrderGiveTheLineThroughTheKeys) {
    std::mt19937 random(11);
    VectorChannel c;
    std::map<std::int32_t, float> keys;
    // Keys 1 to 15 ticks apart over three blocks and more, one in each
    // hundred inserted later into a full block, so that it splits.
    std::int32_t tick = 0;
    std::vector<std::int32_t> later;
    for (int i = 0; i < 15000; ++i) {
        tick += 1 + static_cast<std::int32_t>(random() % 15);
        const float y = static_cast<float>(random() % 2000) / 10.0f;
        if (i % 100 == 50) {
            later.push_back(tick);
            continue;
        }
        c.StoreValue(T(tick), {0, y, 0}, 0);
        keys[tick] = y;
    }
    const std::int32_t end = tick + 20;
    std::size_t stored = 0;
    std::uniform_int_distribution<std::int32_t> anywhere(-10, end);
    struct Order {
        const char* name;
        std::function<std::int32_t(int)> tickOf;  // of read n
        int reads;
    };
    const Order orders[] = {
        {"forward tick by tick", [](int n) { return n - 10; }, end + 11},
        {"backward", [end](int n) { return end - n; }, end + 11},
        {"forward in frames", [](int n) { return n * 37; }, end / 37 + 1},
        {"to and fro", [end](int n) { return n % 2 == 0 ? n : end - n; }, end},
        {"at random", [&](int) { return anywhere(random); }, 20000},
    };
    for (const Order& order : orders) {
        for (int n = 0; n < order.reads; ++n) {
            const std::int32_t t = order.tickOf(n);
            ASSERT_EQ(c.GetValue(T(t)).y, LineThrough(keys, t)) << order.name << " tick " << t;
            // Now and then a key inserted before the place just read.
            if (stored < later.size() && n % 97 == 0 && later[stored] <= t) {
                c.StoreValue(T(later[stored]), {0, -1, 0}, 0);
                keys[later[stored]] = -1;
                ++stored;
            }
        }
    }
    ASSERT_GT(stored, 100u);
    // Four threads reading at once, each in its own order.
    std::vector<std::thread> readers;
    std::atomic<int> wrong{0};
    for (int r = 0; r < 4; ++r)
        readers.emplace_back([&, r] {
            for (std::int32_t t = r == 1 ? end : 0; t >= 0 && t <= end; t += r == 1 ? -3 : 1 + r)
                if (c.GetValue(T(t)).y != LineThrough(keys, t))
                    ++wrong;
        });
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(wrong.load(), 0);
}

// The full blocks of long channels come from large regions mapped for the
// keys: a block given back is taken again before a new region is mapped,
// and the last block of a region given back returns the region to the
// system, so that a later run starts on fresh memory.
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

// A long run's regions are provided ahead by a helper; every key still lands
// in its place, and once the channels are gone nothing stays mapped, the
// regions provided ahead included.
TEST(VectorChannel, ALongRunsKeysAndItsMemoryReturned) {
    namespace blocks = simhost::key_blocks;
    constexpr std::int32_t kKeys = 700000;  // 11 MiB a channel
    {
        VectorChannel a;
        VectorChannel b;
        for (std::int32_t i = 0; i < kKeys; ++i) {
            a.StoreValue(T(i), {0, static_cast<float>(i), 0}, 0);
            b.StoreValue(T(i), {0, -static_cast<float>(i), 1}, 0);
        }
        EXPECT_GE(blocks::BytesMapped(), blocks::BytesInUse());
        std::int32_t i = 0;
        bool right = true;
        a.ForEachKey(
            [&](const Key& k) { right = right && k.tick == i && k.y == static_cast<float>(i++); });
        i = 0;
        b.ForEachKey([&](const Key& k) {
            right = right && k.tick == i && k.y == -static_cast<float>(i) && k.z == 1;
            ++i;
        });
        EXPECT_TRUE(right);
        EXPECT_EQ(a.KeyCount(), static_cast<std::size_t>(kKeys));
    }
    EXPECT_EQ(blocks::BytesInUse(), 0u);
    EXPECT_EQ(blocks::BytesMapped(), 0u);
}

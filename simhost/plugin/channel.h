// A translate channel of the replacement host: keys sorted by tick, stored in
// blocks so that appending never moves earlier keys and memory stays close to
// the 16 bytes a key needs.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "host/hostapi.h"
#include "host/scene.h"

namespace simhost {

struct Key {
    std::int32_t tick;
    float x;
    float y;
    float z;

    Vector Value() const { return {x, y, z}; }
};
static_assert(sizeof(Key) == 16);

class HOST_PLUGIN_API VectorChannel final : public HVectorProperty {
public:
    // `rest` is the static value and the animated value while there is no key.
    explicit VectorChannel(Vector rest = {});
    ~VectorChannel();
    VectorChannel(const VectorChannel&) = delete;
    VectorChannel& operator=(const VectorChannel&) = delete;

    Vector GetValue() const override { return rest_; }
    // Linear between keys, the first/last key's value outside them. Reads in
    // time order go on from where the last one ended; any order is answered
    // alike, and reads from several threads at once are safe as before.
    Vector GetValue(Time time) const override;
    void StoreValue(Time time, const Vector& value, int reserved) override;
    // The last key's tick; without keys, the earliest tick, as the value
    // never changes.
    int GetSteadyFrom(Time& from) const override;

    std::size_t KeyCount() const { return size_; }
    // The keys in tick order; `index` below KeyCount().
    Key KeyAt(std::size_t index) const;
    template <class F>
    void ForEachKey(F&& f) const {
        for (const Block& b : blocks_)
            for (std::uint32_t i = 0; i < b.count; ++i)
                f(b.keys[i]);
    }
    // The keys in tick order as runs of neighbours, run `index` below
    // RunCount(): a pass over two channels at once goes run by run.
    std::size_t RunCount() const { return blocks_.size(); }
    std::span<const Key> Run(std::size_t index) const {
        return {blocks_[index].keys.get(), blocks_[index].count};
    }
    void Clear();
    // Gives back the unused room of the last block.
    void Compact();
    // Heap bytes held for the keys and their index.
    std::size_t BytesAllocated() const;

private:
    // Frees a block's keys where they came from: full-size blocks from the
    // key pages (key_blocks.h), smaller ones from the heap.
    struct KeysRelease {
        bool pooled;
        void operator()(Key* keys) const noexcept;
    };
    struct Block {
        std::unique_ptr<Key[], KeysRelease> keys;
        std::uint32_t count = 0;
        std::uint32_t capacity = 0;
        std::int32_t LastTick() const { return keys[count - 1].tick; }
    };

    [[gnu::always_inline]] inline void Append(Block& last, std::int32_t tick, const Vector& value);
    // Every store but an append into room already there.
    [[gnu::noinline]] void StoreElsewhere(std::int32_t tick, const Vector& value);
    // Where a key lies: its block and its index in the block.
    struct Place {
        std::size_t block;
        std::uint32_t key;
    };
    // The first key at or after `tick`, which lies strictly between the
    // first key's tick and the last one's.
    Place FirstAtOrAfter(std::int32_t tick) const;
    // The tick of the key before `place`, which is not the first key.
    std::int32_t TickBefore(Place place) const;

    // A new block, or a larger last block, for the next appended key.
    void MakeRoomAtEnd();
    void InsertBefore(std::size_t block, std::uint32_t position, const Key& key);
    static void Resize(Block& block, std::uint32_t capacity);

    Vector rest_;
    std::vector<Block> blocks_;
    std::size_t size_ = 0;
    // Of the last key; without keys the largest tick, after which none can
    // come, so that the first store takes the long way.
    std::int32_t lastTick_ = kNoLastTick;
    static constexpr std::int32_t kNoLastTick = 2147483647;
    // Where the last read between keys ended (block << 32 | key): only a
    // hint, checked against the keys before it is used, so that a store in
    // between or another thread's read can make it miss but never mislead.
    mutable std::atomic<std::uint64_t> cursor_{0};
};

}  // namespace simhost

#include "simhost/plugin/channel.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "simhost/plugin/key_blocks.h"
#include "simhost/plugin/key_budget.h"

namespace simhost {
namespace {

// 64 KiB blocks: large enough that the index is negligible, small enough
// that a block split or the slack of a channel's last block stays cheap.
constexpr std::uint32_t kBlockKeys = 4096;
static_assert(kBlockKeys * sizeof(Key) == key_blocks::kBlockBytes);
// A channel that holds a few keys does not pay for a whole block.
constexpr std::uint32_t kFirstCapacity = 8;
// How far ahead of the write position a channel prefetches: two cache lines.
constexpr std::uint32_t kPrefetchKeys = 8;
// How many keys on from the last read a read looks before it searches: a
// frame's reads pass a few keys at most, even for keys at 30 Hz read at the
// thirds of each frame at 24 fps.
constexpr int kCursorSteps = 4;

// Runs an allocation for keys; a failure is recorded for the host, which
// then knows why the command ended, and goes on to the plug-in.
template <class F>
void GrowOrNote(F&& grow) {
    try {
        grow();
    } catch (const std::bad_alloc&) {
        budget::NoteOutOfMemory();
        throw;
    }
}

float Lerp(float a, float b, double f) {
    return static_cast<float>(static_cast<double>(a) + (static_cast<double>(b) - a) * f);
}

}  // namespace

VectorChannel::VectorChannel(Vector rest) : rest_(rest) {}
VectorChannel::~VectorChannel() = default;

void VectorChannel::KeysRelease::operator()(Key* keys) const noexcept {
    if (pooled)
        key_blocks::Give(keys);
    else
        delete[] keys;
}

void VectorChannel::Resize(Block& block, std::uint32_t capacity) {
    // Full-size blocks, where nearly all of a long run's keys go, come from
    // the key pages; a channel of few keys takes no more than it needs.
    const bool pooled = capacity == kBlockKeys;
    std::unique_ptr<Key[], KeysRelease> keys(
        pooled ? static_cast<Key*>(key_blocks::Take()) : new Key[capacity], KeysRelease{pooled});
    if (block.count > 0)
        std::memcpy(keys.get(), block.keys.get(), block.count * sizeof(Key));
    block.keys = std::move(keys);
    block.capacity = capacity;
}

void VectorChannel::MakeRoomAtEnd() {
    // Each step either completes or leaves the channel as it was, so that
    // a failed allocation loses no key.
    if (blocks_.empty() || blocks_.back().count == kBlockKeys) {
        Block fresh;
        Resize(fresh, blocks_.empty() ? kFirstCapacity : kBlockKeys);
        blocks_.push_back(std::move(fresh));
        return;
    }
    Block& last = blocks_.back();
    Resize(last, std::min(last.capacity * 2, kBlockKeys));
}

void VectorChannel::InsertBefore(std::size_t block, std::uint32_t position, const Key& key) {
    if (blocks_[block].count == kBlockKeys) {
        // Split the full block in halves and insert into the half that holds the spot.
        Block upper;
        Resize(upper, kBlockKeys);
        const std::uint32_t half = kBlockKeys / 2;
        std::memcpy(upper.keys.get(), blocks_[block].keys.get() + half, half * sizeof(Key));
        upper.count = half;
        blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(block) + 1, std::move(upper));
        blocks_[block].count = half;
        if (position > half) {
            ++block;
            position -= half;
        }
    }
    Block& b = blocks_[block];
    if (b.count == b.capacity)
        Resize(b, std::min(b.capacity * 2, kBlockKeys));
    std::memmove(b.keys.get() + position + 1, b.keys.get() + position,
                 (b.count - position) * sizeof(Key));
    b.keys[position] = key;
    ++b.count;
    ++size_;
}

inline void VectorChannel::Append(Block& last, std::int32_t tick, const Vector& value) {
    // A generator writes many channels in turn, too many streams for the
    // hardware prefetcher; asking for the next lines early hides the write
    // misses. A prefetch past the block's end does no harm.
    Key* k = last.keys.get() + last.count;
    __builtin_prefetch(k + kPrefetchKeys, 1);
    // Field by field into place: a key assembled elsewhere and copied whole
    // would be read back before its parts have landed.
    k->tick = tick;
    k->x = value.x;
    k->y = value.y;
    k->z = value.z;
    ++last.count;
    ++size_;
    lastTick_ = tick;
}

void VectorChannel::StoreValue(Time time, const Vector& value, int) {
    const std::int32_t tick = time.GetTicks();
    // The common case, kept short: a key after the last one, with room for
    // it in the last block and in the budget. Everything else is out of line.
    if (tick > lastTick_ && budget::keysLeft != 0) {
        Block& last = blocks_.back();
        if (last.count < last.capacity) {
            --budget::keysLeft;
            Append(last, tick, value);
            return;
        }
    }
    StoreElsewhere(tick, value);
}

void VectorChannel::StoreElsewhere(std::int32_t tick, const Vector& value) {
    if (size_ == 0 || tick > lastTick_) {
        budget::AdmitKey();
        if (blocks_.empty() || blocks_.back().count == blocks_.back().capacity)
            GrowOrNote([this] { MakeRoomAtEnd(); });
        Append(blocks_.back(), tick, value);
        return;
    }
    const Key key{tick, value.x, value.y, value.z};
    if (tick == lastTick_) {
        Block& last = blocks_.back();
        last.keys[last.count - 1] = key;
        return;
    }
    // First block whose last key is at or after the tick.
    auto it = std::lower_bound(blocks_.begin(), blocks_.end(), key.tick,
                               [](const Block& b, std::int32_t t) { return b.LastTick() < t; });
    Block& b = *it;
    Key* pos = std::lower_bound(b.keys.get(), b.keys.get() + b.count, key.tick,
                                [](const Key& k, std::int32_t t) { return k.tick < t; });
    if (pos->tick == key.tick) {
        *pos = key;
        return;
    }
    budget::AdmitKey();
    GrowOrNote([&] {
        InsertBefore(static_cast<std::size_t>(it - blocks_.begin()),
                     static_cast<std::uint32_t>(pos - b.keys.get()), key);
    });
}

std::int32_t VectorChannel::TickBefore(Place place) const {
    return place.key > 0 ? blocks_[place.block].keys[place.key - 1].tick
                         : blocks_[place.block - 1].LastTick();
}

VectorChannel::Place VectorChannel::FirstAtOrAfter(std::int32_t tick) const {
    // A host reading frame after frame asks for the key it had or one a
    // little later: a few keys on from the last read before a search.
    const std::uint64_t hint = cursor_.load(std::memory_order_relaxed);
    Place at{static_cast<std::size_t>(hint >> 32), static_cast<std::uint32_t>(hint)};
    if (at.block < blocks_.size() && at.key < blocks_[at.block].count) {
        for (int step = 0; step < kCursorSteps; ++step) {
            if (blocks_[at.block].keys[at.key].tick >= tick) {
                if ((at.block > 0 || at.key > 0) && TickBefore(at) < tick) {
                    if (step > 0)
                        cursor_.store(static_cast<std::uint64_t>(at.block) << 32 | at.key,
                                      std::memory_order_relaxed);
                    return at;
                }
                break;  // the read went back
            }
            if (++at.key == blocks_[at.block].count) {
                if (++at.block == blocks_.size())
                    break;
                at.key = 0;
            }
        }
    }
    // First block whose last key is at or after the tick, then the key in it.
    auto it = std::lower_bound(blocks_.begin(), blocks_.end(), tick,
                               [](const Block& b, std::int32_t t) { return b.LastTick() < t; });
    const Key* first = it->keys.get();
    const Key* pos = std::lower_bound(first, first + it->count, tick,
                                      [](const Key& k, std::int32_t t) { return k.tick < t; });
    at = {static_cast<std::size_t>(it - blocks_.begin()), static_cast<std::uint32_t>(pos - first)};
    cursor_.store(static_cast<std::uint64_t>(at.block) << 32 | at.key, std::memory_order_relaxed);
    return at;
}

Vector VectorChannel::GetValue(Time time) const {
    if (size_ == 0)
        return rest_;
    const std::int32_t t = time.GetTicks();
    if (t <= blocks_.front().keys[0].tick)
        return blocks_.front().keys[0].Value();
    if (t >= blocks_.back().LastTick())
        return blocks_.back().keys[blocks_.back().count - 1].Value();
    const Place at = FirstAtOrAfter(t);
    const Key& after = blocks_[at.block].keys[at.key];
    if (after.tick == t)
        return after.Value();
    const Key& before = at.key > 0 ? blocks_[at.block].keys[at.key - 1]
                                   : blocks_[at.block - 1].keys[blocks_[at.block - 1].count - 1];
    const double f =
        (static_cast<double>(t) - before.tick) / (static_cast<double>(after.tick) - before.tick);
    return {Lerp(before.x, after.x, f), Lerp(before.y, after.y, f), Lerp(before.z, after.z, f)};
}

int VectorChannel::GetSteadyFrom(Time& from) const {
    from = Time::FromTicks(size_ == 0 ? Time::kMinTicks : blocks_.back().LastTick());
    return 1;
}

Key VectorChannel::KeyAt(std::size_t index) const {
    // Every block but the last is either full or was split in half; walk them.
    for (const Block& b : blocks_) {
        if (index < b.count)
            return b.keys[index];
        index -= b.count;
    }
    return {};
}

void VectorChannel::Clear() {
    blocks_.clear();
    blocks_.shrink_to_fit();
    size_ = 0;
    lastTick_ = kNoLastTick;
}

void VectorChannel::Compact() {
    // Settling is called from the plug-in's redraw request: where the smaller
    // copy cannot be had, the larger block simply stays.
    try {
        if (!blocks_.empty() && blocks_.back().count < blocks_.back().capacity)
            Resize(blocks_.back(), blocks_.back().count);
        blocks_.shrink_to_fit();
    } catch (const std::bad_alloc&) {
    }
}

std::size_t VectorChannel::BytesAllocated() const {
    std::size_t bytes = blocks_.capacity() * sizeof(Block);
    for (const Block& b : blocks_)
        bytes += b.capacity * sizeof(Key);
    return bytes;
}

}  // namespace simhost

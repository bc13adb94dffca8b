#include "simhost/plugin/key_blocks.h"

#include <cstdint>
#include <iterator>
#include <map>
#include <mutex>
#include <new>

#include "simhost/plugin/key_pages.h"

namespace simhost::key_blocks {
namespace {

// 32 MiB: sixteen large pages, 512 blocks. Few regions for a run of a
// billion keys, and little room mapped beyond what a small run needs.
constexpr std::size_t kRegionBytes = 16 * key_pages::kLargePageBytes;

// A block given back, until it is taken again: its first bytes link it to
// the next one.
struct FreeBlock {
    FreeBlock* next;
};

struct Region {
    char* base = nullptr;
    std::size_t carved = 0;    // bytes handed out from the start, once each
    std::size_t provided = 0;  // bytes whose pages were asked for
    std::size_t live = 0;      // blocks handed out and not given back
    FreeBlock* free = nullptr;
};

class Pool {
public:
    void* Take() {
        const std::lock_guard<std::mutex> lock(mutex_);
        // A block given back first: its pages are already there.
        for (auto& [start, region] : regions_)
            if (region.free != nullptr) {
                FreeBlock* block = region.free;
                region.free = block->next;
                return Handed(region, block);
            }
        for (auto& [start, region] : regions_)
            if (region.carved < kRegionBytes)
                return Carve(region);
        void* base = key_pages::Map(kRegionBytes);
        if (base == nullptr)
            throw std::bad_alloc();
        Region& region = regions_[reinterpret_cast<std::uintptr_t>(base)];
        region.base = static_cast<char*>(base);
        return Carve(region);
    }

    void Give(void* block) noexcept {
        const std::lock_guard<std::mutex> lock(mutex_);
        auto it = regions_.upper_bound(reinterpret_cast<std::uintptr_t>(block));
        if (it == regions_.begin())
            return;  // not one of ours; cannot happen through the channels
        Region& region = std::prev(it)->second;
        inUse_ -= kBlockBytes;
        if (--region.live == 0) {
            key_pages::Unmap(region.base, kRegionBytes);
            regions_.erase(std::prev(it));
            return;
        }
        auto* freed = static_cast<FreeBlock*>(block);
        freed->next = region.free;
        region.free = freed;
    }

    std::size_t BytesInUse() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return inUse_;
    }

    std::size_t BytesMapped() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return regions_.size() * kRegionBytes;
    }

private:
    void* Handed(Region& region, void* block) {
        ++region.live;
        inUse_ += kBlockBytes;
        return block;
    }

    // The next block from the region's unused end. Its pages are asked for a
    // large page's worth at a time: one request instead of a fault at every
    // small page.
    void* Carve(Region& region) {
        if (region.carved + kBlockBytes > region.provided) {
            key_pages::Provide(region.base + region.provided, key_pages::kLargePageBytes);
            region.provided += key_pages::kLargePageBytes;
        }
        void* block = region.base + region.carved;
        region.carved += kBlockBytes;
        return Handed(region, block);
    }

    std::mutex mutex_;
    std::map<std::uintptr_t, Region> regions_;  // by base address
    std::size_t inUse_ = 0;
};

// Never destroyed: channels of a session may outlive any static object.
Pool& ThePool() {
    static Pool* pool = new Pool;
    return *pool;
}

}  // namespace

void* Take() {
    return ThePool().Take();
}

void Give(void* block) noexcept {
    ThePool().Give(block);
}

std::size_t BytesInUse() {
    return ThePool().BytesInUse();
}

std::size_t BytesMapped() {
    return ThePool().BytesMapped();
}

}  // namespace simhost::key_blocks

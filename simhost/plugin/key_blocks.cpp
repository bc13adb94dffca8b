#include "simhost/plugin/key_blocks.h"

#include <condition_variable>
#include <cstdint>
#include <iterator>
#include <map>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "simhost/plugin/platform.h"

namespace simhost::key_blocks {
namespace {

// 8 MiB: four large pages, 128 blocks. Little room mapped beyond what a run
// needs, its helper's included, and a few thousand regions for a run of a
// billion keys.
// A large page of the system, where it has them: the regions are aligned to
// it and provided a large page's worth at a time.
constexpr std::size_t kLargePageBytes = std::size_t{2} << 20;
constexpr std::size_t kRegionBytes = 4 * kLargePageBytes;
// Regions a helper thread maps and provides ahead of a long run, so that the
// system's work of providing fresh pages goes on beside the writes instead of
// between them. Only a run that has filled a region gets them: a small run
// takes no more memory than it needs, and starts no thread.
constexpr std::size_t kSpares = 2;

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
        const bool longRun = !regions_.empty();
        void* base = nullptr;
        std::size_t provided = 0;
        if (!spares_.empty()) {
            base = spares_.back();
            spares_.pop_back();
            provided = kRegionBytes;
        } else {
            base = platform::MapRegion(kRegionBytes, kLargePageBytes);
            if (base == nullptr)
                throw std::bad_alloc();
        }
        Region& region = regions_[reinterpret_cast<std::uintptr_t>(base)];
        region.base = static_cast<char*>(base);
        region.provided = provided;
        if (longRun && platform::FaultsIn())
            AskForSpares();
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
            platform::UnmapRegion(region.base, kRegionBytes);
            regions_.erase(std::prev(it));
            // The run is over: what was provided ahead goes back too, so
            // that the next one starts on fresh memory as well.
            if (regions_.empty()) {
                wanted_ = false;
                for (char* spare : spares_)
                    platform::UnmapRegion(spare, kRegionBytes);
                spares_.clear();
            }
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
        return (regions_.size() + spares_.size()) * kRegionBytes;
    }

private:
    // Under the lock: wakes the helper, started at the first long run.
    void AskForSpares() {
        wanted_ = true;
        if (!helperStarted_) {
            try {
                std::thread([this] { ProvideAhead(); }).detach();
                helperStarted_ = true;
            } catch (const std::system_error&) {
                return;  // without a thread, the regions are provided as used
            }
        }
        wake_.notify_one();
    }

    // The helper: keeps kSpares regions mapped and provided while a long
    // run goes on.
    void ProvideAhead() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return wanted_ && spares_.size() + making_ < kSpares; });
            ++making_;
            lock.unlock();
            void* base = platform::MapRegion(kRegionBytes, kLargePageBytes);
            if (base != nullptr)
                platform::FaultIn(base, kRegionBytes);
            lock.lock();
            --making_;
            if (base == nullptr) {
                wanted_ = false;  // no memory to spare: the run maps its own
                continue;
            }
            if (wanted_)
                spares_.push_back(static_cast<char*>(base));
            else
                platform::UnmapRegion(base, kRegionBytes);
        }
    }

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
            platform::FaultIn(region.base + region.provided, kLargePageBytes);
            region.provided += kLargePageBytes;
        }
        void* block = region.base + region.carved;
        region.carved += kBlockBytes;
        return Handed(region, block);
    }

    std::mutex mutex_;
    std::map<std::uintptr_t, Region> regions_;  // by base address
    std::size_t inUse_ = 0;
    std::vector<char*> spares_;  // provided ahead, not yet used
    bool wanted_ = false;        // a long run goes on
    std::size_t making_ = 0;     // spares the helper is providing
    bool helperStarted_ = false;
    std::condition_variable wake_;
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

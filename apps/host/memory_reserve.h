// Memory held back for the unwinding after the first allocation that fails.
#pragma once

#include <cstddef>
#include <new>

namespace vibrel::host {

// Memory held back from the start and given up at the first allocation
// that fails, so that the unwinding after it (destructors that allocate,
// the message) has room to run. The next failure throws as usual.
class MemoryReserve {
public:
    MemoryReserve() {
        block_ = new (std::nothrow) char[kBytes];
        std::set_new_handler(&GiveUp);
    }
    ~MemoryReserve() {
        std::set_new_handler(nullptr);
        delete[] block_;
        block_ = nullptr;
    }
    MemoryReserve(const MemoryReserve&) = delete;
    MemoryReserve& operator=(const MemoryReserve&) = delete;

private:
    static constexpr std::size_t kBytes = 64u << 20;

    static void GiveUp() {
        std::set_new_handler(nullptr);
        delete[] block_;
        block_ = nullptr;
    }

    static inline char* block_ = nullptr;
};

}  // namespace vibrel::host

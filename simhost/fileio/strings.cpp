// The host's string allocator with counters tests can watch, and the sink the
// FileIO library reports problems through.

#include <cstdlib>
#include <iostream>
#include <mutex>
#include <utility>

#include "host/strings.h"
#include "simhost/fileio/fileio.h"
#include "simhost/fileio/messages.h"

namespace {

struct Allocator {
    std::mutex mutex;
    simhost::StringStats stats;
    std::size_t failuresPending = 0;
};

Allocator& TheAllocator() {
    static Allocator allocator;
    return allocator;
}

struct Messages {
    std::mutex mutex;
    simhost::MessageSink sink;
};

Messages& TheMessages() {
    static Messages messages;
    return messages;
}

}  // namespace

// A request for zero bytes still gets a real buffer (one byte, holding a
// terminator), so null always means "no memory" and never "empty".
void* AllocString(unsigned size) {
    Allocator& allocator = TheAllocator();
    std::lock_guard lock(allocator.mutex);
    if (allocator.failuresPending > 0) {
        --allocator.failuresPending;
        ++allocator.stats.failedAllocations;
        return nullptr;
    }
    const std::size_t bytes = size == 0 ? 1 : static_cast<std::size_t>(size);
    void* buffer = std::malloc(bytes);
    if (buffer == nullptr) {
        ++allocator.stats.failedAllocations;
        return nullptr;
    }
    if (size == 0)
        *static_cast<char*>(buffer) = '\0';
    ++allocator.stats.allocations;
    ++allocator.stats.liveBuffers;
    return buffer;
}

void FreeString(void* buffer) {
    if (buffer == nullptr)
        return;
    std::free(buffer);
    Allocator& allocator = TheAllocator();
    std::lock_guard lock(allocator.mutex);
    --allocator.stats.liveBuffers;
}

namespace simhost {

StringStats GetStringStats() {
    Allocator& allocator = TheAllocator();
    std::lock_guard lock(allocator.mutex);
    return allocator.stats;
}

// The live count is a fact about memory, not a tally, so it survives; so do
// failures already asked for, which only FailNextStringAllocations(0) cancels.
void ResetStringStats() {
    Allocator& allocator = TheAllocator();
    std::lock_guard lock(allocator.mutex);
    allocator.stats.allocations = 0;
    allocator.stats.failedAllocations = 0;
    allocator.stats.textlessRegistryCalls = 0;
}

void FailNextStringAllocations(std::size_t count) {
    Allocator& allocator = TheAllocator();
    std::lock_guard lock(allocator.mutex);
    allocator.failuresPending = count;
}

// An empty sink brings back the default, so nobody can switch reports off by
// accident.
void SetMessageSink(MessageSink sink) {
    Messages& messages = TheMessages();
    std::lock_guard lock(messages.mutex);
    messages.sink = std::move(sink);
}

namespace detail {

void NoteTextlessRegistryCall() {
    Allocator& allocator = TheAllocator();
    std::lock_guard lock(allocator.mutex);
    ++allocator.stats.textlessRegistryCalls;
}

void ReportMessage(const std::string& message) {
    MessageSink sink;
    {
        Messages& messages = TheMessages();
        std::lock_guard lock(messages.mutex);
        sink = messages.sink;
    }
    // Called outside the lock: a sink may well set another sink.
    if (sink) {
        sink(message);
    } else {
        std::cerr << message << '\n';
    }
}

}  // namespace detail
}  // namespace simhost

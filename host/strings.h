// Host strings (the FileIO library): texts that cross into the host live in
// buffers from the host's allocator.
#pragma once

#include <cstring>
#include <utility>

#include "host/hostapi.h"

// A buffer of that many bytes from the host's allocator, or null.
HOST_FILEIO_API void* AllocString(unsigned size);
// Gives such a buffer back; null is ignored.
HOST_FILEIO_API void FreeString(void* buffer);

// Holder of one text in a host buffer. Made from a text it copies it with its
// terminator; for a null text or a failed allocation it holds null.
class String {
public:
    String() = default;
    explicit String(const char* text) { Assign(text); }
    ~String() { FreeString(text_); }

    String(const String&) = delete;
    String& operator=(const String&) = delete;
    String(String&& other) noexcept : text_(std::exchange(other.text_, nullptr)) {}
    String& operator=(String&& other) noexcept {
        if (this != &other) {
            FreeString(text_);
            text_ = std::exchange(other.text_, nullptr);
        }
        return *this;
    }

    // The text, or null.
    const char* Get() const { return text_; }

    // Gives the previous text back and copies the new one; null when the
    // allocation fails.
    void Assign(const char* text) {
        FreeString(std::exchange(text_, nullptr));
        if (text == nullptr)
            return;
        const std::size_t length = std::strlen(text);
        void* buffer = AllocString(static_cast<unsigned>(length + 1));
        if (buffer == nullptr)
            return;
        std::memcpy(buffer, text, length + 1);
        text_ = static_cast<char*>(buffer);
    }

    // Takes ownership of a buffer from AllocString (or null), giving back the
    // text held before.
    void Adopt(char* buffer) { FreeString(std::exchange(text_, buffer)); }
    // Hands the buffer to the caller, who must give it back with FreeString.
    char* Release() { return std::exchange(text_, nullptr); }

private:
    char* text_ = nullptr;
};

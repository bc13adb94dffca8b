// The one buffer between a stream and where its bytes go: the host
// programs' file and standard-output streams are made of it. A writer
// defines Put, which takes the buffer's bytes in large pieces; a write
// larger than the buffer goes to Put whole.
#pragma once

#include <array>
#include <cstddef>
#include <streambuf>

namespace vibrel::files {

class WriteBuffer : public std::streambuf {
public:
    WriteBuffer() { setp(buffer_.data(), buffer_.data() + buffer_.size()); }

protected:
    // Takes `size` bytes; false when they could not all go out, which turns
    // the stream bad. The derived class's owner flushes the stream (or calls
    // pubsync) before it is destroyed: Put cannot be called from here then.
    virtual bool Put(const char* data, std::size_t size) = 0;

    int_type overflow(int_type c) override {
        if (!Drain())
            return traits_type::eof();
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
        return c;
    }

    std::streamsize xsputn(const char* data, std::streamsize size) override {
        const auto n = static_cast<std::size_t>(size);
        const auto room = static_cast<std::size_t>(epptr() - pptr());
        if (n <= room) {
            traits_type::copy(pptr(), data, n);
            pbump(static_cast<int>(n));
            return size;
        }
        if (!Drain())
            return 0;
        if (n >= buffer_.size())
            return Put(data, n) ? size : 0;
        traits_type::copy(pptr(), data, n);
        pbump(static_cast<int>(n));
        return size;
    }

    int sync() override { return Drain() ? 0 : -1; }

private:
    static constexpr std::size_t kBufferBytes = 64 * 1024;

    // Hands the buffered bytes to Put and empties the buffer.
    bool Drain() {
        const auto used = static_cast<std::size_t>(pptr() - pbase());
        setp(buffer_.data(), buffer_.data() + buffer_.size());
        return used == 0 || Put(buffer_.data(), used);
    }

    std::array<char, kBufferBytes> buffer_{};
};

}  // namespace vibrel::files

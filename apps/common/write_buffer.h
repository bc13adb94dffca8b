// A stream buffer without a buffer of its own: every byte a stream writes
// goes straight to one Put, which a writer defines. The host programs' file
// and standard-output streams are made of it.
#pragma once

#include <cstddef>
#include <streambuf>

namespace vibrel::files {

class WriteBuffer : public std::streambuf {
protected:
    // Takes `size` bytes; false when they could not all go out, which turns
    // the stream bad.
    virtual bool Put(const char* data, std::size_t size) = 0;

    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        const char byte = traits_type::to_char_type(c);
        return Put(&byte, 1) ? c : traits_type::eof();
    }
    std::streamsize xsputn(const char* data, std::streamsize size) override {
        return Put(data, static_cast<std::size_t>(size)) ? size : 0;
    }
};

}  // namespace vibrel::files

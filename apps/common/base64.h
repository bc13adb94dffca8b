// Base64 (the standard alphabet, padded with '='), as glTF data URIs carry
// buffers: whole for a buffer held in memory, and as a stream for bytes that
// are made while the file is written, so that they are never held whole.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace vibrel::base64 {

// How a glTF buffer's URI starts when the URI holds the buffer as base64.
inline constexpr std::string_view kBufferUriPrefix = "data:application/octet-stream;base64,";

// The number of characters `bytes` bytes encode to, padding included.
std::uint64_t EncodedLength(std::uint64_t bytes);

// `bytes` encoded, EncodedLength(bytes.size()) characters.
std::string Encode(std::span<const unsigned char> bytes);

// The bytes of `text`, which must be whole padded groups of the standard
// alphabet ('=' only at the end), written to `out`; `out` must have room
// for DecodedLength(text) bytes. False for any other text.
std::size_t DecodedLength(std::string_view text);
bool Decode(std::string_view text, unsigned char* out);

// Encodes bytes as they come and hands the text to `emit` in pieces of at
// most 64 KiB; up to two bytes wait between calls of Write for the rest of
// their group. Finish writes the last, padded group; the text emitted in all
// is then exactly what Encode gives for all the bytes written. Exceptions
// from `emit` pass through.
class Encoder {
public:
    using Emit = std::function<void(const char* text, std::size_t size)>;

    explicit Encoder(Emit emit) : emit_(std::move(emit)) {}

    void Write(const unsigned char* data, std::size_t size);
    void Finish();

private:
    void EncodeGroups(const unsigned char* data, std::size_t size);

    Emit emit_;
    std::array<unsigned char, 3> pending_{};
    std::size_t pendingCount_ = 0;
};

}  // namespace vibrel::base64

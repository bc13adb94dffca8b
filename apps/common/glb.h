// The framing of binary glTF (.glb): a 12-byte header, a JSON chunk padded
// with spaces, and an optional BIN chunk padded with zeros, every number a
// little-endian 32-bit word and every chunk a multiple of 4 bytes long. The
// reader checks the framing before anything looks inside a chunk; the
// writers put the bytes in themselves, so that a large BIN chunk can stream.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>

namespace vibrel::glb {

inline constexpr std::uint32_t kMagic = 0x46546C67;  // "glTF"
inline constexpr std::uint32_t kVersion = 2;
inline constexpr std::uint32_t kChunkJson = 0x4E4F534A;  // "JSON"
inline constexpr std::uint32_t kChunkBin = 0x004E4942;   // "BIN\0"
inline constexpr std::size_t kHeaderBytes = 12;
inline constexpr std::size_t kChunkHeaderBytes = 8;
inline constexpr std::size_t kAlignment = 4;
inline constexpr char kJsonPadding = ' ';

// `size` rounded up to a whole number of 4-byte words.
std::uint64_t Aligned(std::uint64_t size);

// The sizes of a GLB file whose JSON text and BIN data have the given
// lengths; a BIN chunk only when there is BIN data.
struct Layout {
    std::uint64_t jsonChunk = 0;  // the text's length, padded
    std::uint64_t binChunk = 0;   // the data's length, padded; 0 without BIN
    bool hasBin = false;
    std::uint64_t total = 0;      // the whole file
    std::uint64_t jsonBytes = 0;  // the text's length
    std::uint64_t binBytes = 0;   // the data's length

    // Whether the file's length fits the header's 32 bits (4 GiB).
    bool Fits() const;
};
Layout LayoutFor(std::uint64_t jsonBytes, std::uint64_t binBytes);

// The file's header and the JSON chunk's header, which the JSON text and
// its padding follow. `layout` must fit.
std::array<unsigned char, kHeaderBytes + kChunkHeaderBytes> FileHead(const Layout& layout);

// The BIN chunk's header, which its data and padding follow. `layout` must
// fit and have BIN.
std::array<unsigned char, kChunkHeaderBytes> BinHead(const Layout& layout);

// Writes the whole file of `layout` in order through `write(data, size)`:
// the header, the JSON text that `json()` writes through it, its padding,
// and with BIN the chunk's header, the data that `bin()` writes and its
// padding. Each must write exactly the length the layout was made for.
// `layout` must fit.
void WriteFile(const Layout& layout, const std::function<void(const void*, std::size_t)>& write,
               const std::function<void()>& json, const std::function<void()>& bin);

// Framing that is no GLB file; what() says what is wrong with it, ready to
// follow "bad GLB header: ".
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Whether `bytes` start as a GLB file does.
bool HasMagic(std::span<const unsigned char> bytes);

// The framing of a GLB file read piece by piece, so that each chunk can go
// straight where it is kept: first the header and the JSON chunk's header
// (kHeaderBytes + kChunkHeaderBytes), then the JSON text together with the
// next chunk's header, if the file goes on, then the BIN data.
struct Frame {
    std::uint64_t jsonLength = 0;
    bool hasBin = false;
    std::uint64_t binLength = 0;  // the BIN chunk's data, padding included
};

// The JSON chunk's length, after checking the file's `head` (its first
// kHeaderBytes + kChunkHeaderBytes) against its `fileSize`. Throws FormatError.
std::uint64_t JsonLength(std::span<const unsigned char> head, std::uint64_t fileSize);

// The frame, once the JSON chunk of `jsonLength` bytes is known and
// `nextHead` holds the kChunkHeaderBytes after it (fewer where the file
// ends). Throws FormatError.
Frame FrameAfterJson(std::uint64_t jsonLength, std::span<const unsigned char> nextHead,
                     std::uint64_t fileSize);

// The JSON chunk of the GLB file `bytes`, after checking the header's magic,
// version and length and that both chunks lie within the file, the first as
// JSON and a second, if any, as BIN. Throws FormatError.
std::span<const unsigned char> JsonChunk(std::span<const unsigned char> bytes);

}  // namespace vibrel::glb

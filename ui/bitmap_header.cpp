/*
 * Decodes little-endian header fields byte by byte, so neither the host's byte order nor alignment
 * matters. The file reader checks the signature, drops the file header and leaves all other checks
 * to the info-header reader.
 */
#include "ui/bitmap_header.h"

#include <cstddef>
#include <cstdint>

namespace ui::detail {

namespace {

// BITMAPFILEHEADER and BITMAPINFOHEADER.
constexpr std::size_t kFileHeader = 14;
constexpr std::size_t kInfoHeader = 40;

// Does no bounds check, so callers test the length first. Bytes 18 00 (hex) are read last to
// first: 0x00, then 0x0018, giving 24.
std::uint32_t ReadLe(std::string_view bytes, std::size_t at, std::size_t size) {
    std::uint32_t value = 0;
    for (std::size_t i = size; i > 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i - 1]);
    return value;
}

}  // namespace

std::optional<BitmapShape> ReadInfoHeader(std::string_view bytes) {
    if (bytes.size() < kInfoHeader || ReadLe(bytes, 0, 4) < kInfoHeader)
        return std::nullopt;
    const auto width = static_cast<std::int32_t>(ReadLe(bytes, 4, 4));
    const auto height = static_cast<std::int32_t>(ReadLe(bytes, 8, 4));
    const auto bits = static_cast<int>(ReadLe(bytes, 14, 2));
    if (width <= 0 || height == 0 || bits <= 0)
        return std::nullopt;
    return BitmapShape{width, height < 0 ? -height : height, bits};
}

std::optional<BitmapShape> ReadBmpFileHeader(std::string_view bytes) {
    if (bytes.size() < kFileHeader || bytes[0] != 'B' || bytes[1] != 'M')
        return std::nullopt;
    return ReadInfoHeader(bytes.substr(kFileHeader));
}

}  // namespace ui::detail

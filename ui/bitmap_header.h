// The size and depth of a bitmap, read from its BMP headers: the headless
// backend reads them from the BMP files a script names, the Win32 backend
// from the bitmap resources, which hold the same headers less the file's.
// Only the backends include this.
#pragma once

#include <optional>
#include <string_view>

namespace ui::detail {

struct BitmapShape {
    int width;
    int height;  // rows, whichever way they run
    int bitsPerPixel;
};

// From a BITMAPINFOHEADER (or a later, longer header) at the start of
// `bytes`; nullopt when it is cut short or holds no pixels.
std::optional<BitmapShape> ReadInfoHeader(std::string_view bytes);

// From a BMP file: "BM", the file header, then the info header.
std::optional<BitmapShape> ReadBmpFileHeader(std::string_view bytes);

}  // namespace ui::detail

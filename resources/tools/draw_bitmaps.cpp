// Draws the settings dialog's four bitmaps (the two spring pictures and the two
// direction arrows) and writes them as Windows BMP files, so that the committed
// pictures can always be rebuilt from source.
// Usage: vibrel-draw-bitmaps <output directory>
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <span>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

// A picture of palette indices, rows top-down. Drawing outside it is clipped.
class Canvas {
public:
    Canvas(int width, int height, std::uint8_t background)
        : width_(width),
          height_(height),
          pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), background) {}

    int Width() const { return width_; }
    int Height() const { return height_; }

    bool Contains(int x, int y) const { return x >= 0 && x < width_ && y >= 0 && y < height_; }

    std::uint8_t At(int x, int y) const { return pixels_[Offset(x, y)]; }

    void Set(int x, int y, std::uint8_t index) {
        if (Contains(x, y))
            pixels_[Offset(x, y)] = index;
    }

    // Corners inclusive.
    void FillRect(int left, int top, int right, int bottom, std::uint8_t index) {
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x)
                Set(x, y, index);
    }

private:
    std::size_t Offset(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
               static_cast<std::size_t>(x);
    }

    int width_;
    int height_;
    std::vector<std::uint8_t> pixels_;
};

// Calls plot(x, y) for every pixel of the line from (x0, y0) to (x1, y1).
// Integer steps only, so the pictures come out the same on every compiler.
template <class Plot>
void ForEachLinePixel(int x0, int y0, int x1, int y1, Plot plot) {
    const int dx = x1 > x0 ? x1 - x0 : x0 - x1;
    const int dy = y1 > y0 ? y0 - y1 : y1 - y0;  // negative
    const int stepX = x0 < x1 ? 1 : -1;
    const int stepY = y0 < y1 ? 1 : -1;
    int error = dx + dy;
    for (;;) {
        plot(x0, y0);
        if (x0 == x1 && y0 == y1)
            return;
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x0 += stepX;
        }
        if (twice <= dx) {
            error += dx;
            y0 += stepY;
        }
    }
}

// ---------------------------------------------------------------------------
// BMP encoding

constexpr std::uint16_t kBmpSignature = 0x4D42;  // "BM"
constexpr std::uint32_t kFileHeaderSize = 14;    // BITMAPFILEHEADER
constexpr std::uint32_t kInfoHeaderSize = 40;    // BITMAPINFOHEADER
constexpr std::uint32_t kPaletteEntrySize = 4;   // RGBQUAD
constexpr std::uint16_t kPlanes = 1;
constexpr std::uint32_t kUncompressed = 0;      // BI_RGB
constexpr std::int32_t kPixelsPerMeter = 3780;  // 96 dpi, the dialog's usual resolution
constexpr int kRowAlignmentBits = 32;
constexpr int kBitsPerByte = 8;

class LittleEndianWriter {
public:
    explicit LittleEndianWriter(std::vector<std::uint8_t>& out) : out_(out) {}

    void U8(std::uint8_t value) { out_.push_back(value); }
    void U16(std::uint16_t value) {
        U8(static_cast<std::uint8_t>(value & 0xFFu));
        U8(static_cast<std::uint8_t>(value >> 8));
    }
    void U32(std::uint32_t value) {
        U16(static_cast<std::uint16_t>(value & 0xFFFFu));
        U16(static_cast<std::uint16_t>(value >> 16));
    }
    void I32(std::int32_t value) { U32(static_cast<std::uint32_t>(value)); }

private:
    std::vector<std::uint8_t>& out_;
};

// A complete paletted BMP file: headers, palette, then bottom-up rows padded
// to whole 32-bit words.
std::vector<std::uint8_t> EncodeBmp(const Canvas& canvas, std::span<const Rgb> palette,
                                    int bitsPerPixel) {
    if (bitsPerPixel != 4 && bitsPerPixel != 8)
        throw std::logic_error("only 4 and 8 bits per pixel are drawn");
    const std::size_t paletteSize = std::size_t{1} << bitsPerPixel;
    if (palette.size() != paletteSize)
        throw std::logic_error("palette size does not match the colour depth");

    const int width = canvas.Width();
    const int height = canvas.Height();
    const int rowBits = width * bitsPerPixel;
    const int stride =
        (rowBits + kRowAlignmentBits - 1) / kRowAlignmentBits * (kRowAlignmentBits / kBitsPerByte);
    const auto imageSize = static_cast<std::uint32_t>(stride * height);
    const auto offBits = static_cast<std::uint32_t>(kFileHeaderSize + kInfoHeaderSize +
                                                    paletteSize * kPaletteEntrySize);
    const std::uint32_t fileSize = offBits + imageSize;

    std::vector<std::uint8_t> bytes;
    bytes.reserve(fileSize);
    LittleEndianWriter out(bytes);

    out.U16(kBmpSignature);
    out.U32(fileSize);
    out.U16(0);  // reserved
    out.U16(0);
    out.U32(offBits);

    out.U32(kInfoHeaderSize);
    out.I32(width);
    out.I32(height);  // positive: rows bottom-up
    out.U16(kPlanes);
    out.U16(static_cast<std::uint16_t>(bitsPerPixel));
    out.U32(kUncompressed);
    out.U32(imageSize);
    out.I32(kPixelsPerMeter);
    out.I32(kPixelsPerMeter);
    out.U32(static_cast<std::uint32_t>(paletteSize));  // colours used
    out.U32(0);                                        // all colours important

    for (const Rgb& colour : palette) {
        out.U8(colour.blue);
        out.U8(colour.green);
        out.U8(colour.red);
        out.U8(0);
    }

    const int pixelsPerByte = kBitsPerByte / bitsPerPixel;
    const auto pixelMask = static_cast<unsigned>(paletteSize - 1);
    for (int y = height - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(static_cast<std::size_t>(stride), 0);
        for (int x = 0; x < width; ++x) {
            const unsigned index = canvas.At(x, y);
            if (index > pixelMask)
                throw std::logic_error("pixel outside the palette");
            // The leftmost pixel sits in the byte's high bits.
            const int shift = kBitsPerByte - bitsPerPixel * (x % pixelsPerByte + 1);
            auto& cell = row[static_cast<std::size_t>(x / pixelsPerByte)];
            cell = static_cast<std::uint8_t>(cell | (index << shift));
        }
        bytes.insert(bytes.end(), row.begin(), row.end());
    }
    if (bytes.size() != fileSize)
        throw std::logic_error("encoded size does not match the header");
    return bytes;
}

// ---------------------------------------------------------------------------
// The spring pictures: 256 colours, a grey ramp, so an index is its brightness.

constexpr int kSpringWidth = 36;
constexpr int kSpringHeight = 60;
constexpr int kGreyLevels = 256;

constexpr std::uint8_t kSpringFace = 192;  // button face
constexpr std::uint8_t kBlockFill = 160;
constexpr std::uint8_t kBlockHighlight = 240;
constexpr std::uint8_t kBlockShadow = 128;
constexpr std::uint8_t kBlockDarkShadow = 64;
// The wire is lit from above: the upper pixel of a strand is the lighter one.
// Strands at the back are paler than those in front.
constexpr std::uint8_t kFrontLit = 96;
constexpr std::uint8_t kFrontDark = 32;
constexpr std::uint8_t kBackLit = 144;
constexpr std::uint8_t kBackDark = 112;

constexpr int kSpringMargin = 2;  // rows left free at the far edges
constexpr int kBlockLeft = 4;
constexpr int kBlockRight = kSpringWidth - 1 - kBlockLeft;
constexpr int kBlockThickness = 9;
constexpr int kCoilLeft = 10;
constexpr int kCoilRight = kSpringWidth - 1 - kCoilLeft;
constexpr int kLeadLeft = kSpringWidth / 2 - 1;  // the straight ends are two pixels wide
constexpr int kLeadRight = kSpringWidth / 2;
constexpr int kLeadLength = 3;
constexpr int kTurns = 5;
constexpr int kPitch = 8;
// Distance of the free end from the block.
constexpr int kSpringLength = 2 * kLeadLength + kTurns * kPitch;

enum class BlockSide { Bottom, Top };

std::array<Rgb, kGreyLevels> GreyRamp() {
    std::array<Rgb, kGreyLevels> ramp{};
    for (std::size_t i = 0; i < ramp.size(); ++i) {
        const auto level = static_cast<std::uint8_t>(i);
        ramp[i] = Rgb{level, level, level};
    }
    return ramp;
}

// A block with a raised three-dimensional edge, like a dialog button.
void DrawBlock(Canvas& canvas, int top, int bottom) {
    canvas.FillRect(kBlockLeft, top, kBlockRight, bottom, kBlockFill);
    canvas.FillRect(kBlockLeft, top, kBlockRight, top, kBlockHighlight);
    canvas.FillRect(kBlockLeft, top, kBlockLeft, bottom, kBlockHighlight);
    canvas.FillRect(kBlockLeft + 1, bottom - 1, kBlockRight - 1, bottom - 1, kBlockShadow);
    canvas.FillRect(kBlockRight - 1, top + 1, kBlockRight - 1, bottom - 1, kBlockShadow);
    canvas.FillRect(kBlockLeft, bottom, kBlockRight, bottom, kBlockDarkShadow);
    canvas.FillRect(kBlockRight, top, kBlockRight, bottom, kBlockDarkShadow);
}

Canvas DrawSpring(BlockSide side) {
    Canvas canvas(kSpringWidth, kSpringHeight, kSpringFace);
    const int blockTop =
        side == BlockSide::Bottom ? kSpringHeight - kSpringMargin - kBlockThickness : kSpringMargin;
    const int blockBottom = blockTop + kBlockThickness - 1;
    // Row of the pixel `distance` rows away from the block.
    const auto row = [&](int distance) {
        return side == BlockSide::Bottom ? blockTop - 1 - distance : blockBottom + 1 + distance;
    };

    struct Point {
        int x;
        int distance;
    };
    // Side view of the coil: the wire runs left to right in front and back
    // again behind, rising half a pitch each way. It leaves and rejoins the
    // axis with a quarter turn.
    std::vector<Point> path;
    const int coilStart = kLeadLength;
    path.push_back({kLeadRight, coilStart});
    path.push_back({kCoilRight, coilStart + kPitch / 4});
    for (int half = 1; half < 2 * kTurns; ++half)
        path.push_back(
            {half % 2 == 1 ? kCoilLeft : kCoilRight, coilStart + kPitch / 4 + half * kPitch / 2});
    path.push_back({kLeadLeft, coilStart + kTurns * kPitch});

    const auto strand = [&](const Point& from, const Point& to, std::uint8_t lit,
                            std::uint8_t dark) {
        ForEachLinePixel(from.x, row(from.distance), to.x, row(to.distance), [&](int x, int y) {
            canvas.Set(x, y, lit);
            canvas.Set(x, y + 1, dark);
        });
    };
    // Back strands first, so that the front ones cross over them.
    for (std::size_t i = 1; i + 1 < path.size(); i += 2)
        strand(path[i], path[i + 1], kBackLit, kBackDark);
    for (std::size_t i = 0; i + 1 < path.size(); i += 2)
        strand(path[i], path[i + 1], kFrontLit, kFrontDark);

    const auto lead = [&](int from, int to) {
        for (int distance = from; distance <= to; ++distance) {
            canvas.Set(kLeadLeft, row(distance), kFrontLit);
            canvas.Set(kLeadRight, row(distance), kFrontDark);
        }
    };
    lead(0, coilStart);
    lead(coilStart + kTurns * kPitch, kSpringLength);

    DrawBlock(canvas, blockTop, blockBottom);
    return canvas;
}

// ---------------------------------------------------------------------------
// The arrows: 16 colours, the standard Windows palette.

constexpr int kArrowSize = 24;
constexpr int kArrowColours = 16;

constexpr std::uint8_t kMaroon = 1;
constexpr std::uint8_t kSilver = 7;  // button face
constexpr std::uint8_t kGrey = 8;    // button shadow
constexpr std::uint8_t kRed = 9;
constexpr std::uint8_t kWhite = 15;

constexpr std::array<Rgb, kArrowColours> kWindowsPalette = {{
    {0, 0, 0},
    {128, 0, 0},
    {0, 128, 0},
    {128, 128, 0},
    {0, 0, 128},
    {128, 0, 128},
    {0, 128, 128},
    {192, 192, 192},
    {128, 128, 128},
    {255, 0, 0},
    {0, 255, 0},
    {255, 255, 0},
    {0, 0, 255},
    {255, 0, 255},
    {0, 255, 255},
    {255, 255, 255},
}};

// A triangle's tip is the two middle columns; it widens by one pixel on each
// side per row, so its edges run at 45 degrees.
constexpr int kTipLeft = kArrowSize / 2 - 1;
constexpr int kTipRight = kArrowSize / 2;
constexpr int kTriangleRows = 9;
constexpr int kArrowMargin = 1;  // the positive arrow's tips stop one pixel short of the edge

enum class Direction { Negative, Positive };

// A red triangle with a dark red rim, from the tip row to the base row.
void DrawTriangle(Canvas& canvas, int tipRow, int baseRow) {
    Canvas mask(canvas.Width(), canvas.Height(), 0);
    const int step = baseRow > tipRow ? 1 : -1;
    for (int widening = 0, y = tipRow; widening < kTriangleRows; ++widening, y += step)
        mask.FillRect(kTipLeft - widening, y, kTipRight + widening, y, 1);

    const auto inside = [&](int x, int y) { return mask.Contains(x, y) && mask.At(x, y) != 0; };
    for (int y = 0; y < canvas.Height(); ++y) {
        for (int x = 0; x < canvas.Width(); ++x) {
            if (!inside(x, y))
                continue;
            const bool rim =
                !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1);
            canvas.Set(x, y, rim ? kMaroon : kRed);
        }
    }
}

Canvas DrawArrow(Direction direction) {
    Canvas canvas(kArrowSize, kArrowSize, kSilver);
    const int middle = kArrowSize / 2;  // first row of the lower half
    if (direction == Direction::Negative) {
        // Pointing at each other: the tips meet in the middle.
        DrawTriangle(canvas, middle - 1, middle - kTriangleRows);
        DrawTriangle(canvas, middle, middle + kTriangleRows - 1);
    } else {
        // Pointing apart from an etched line in the middle.
        const int top = kArrowMargin;
        const int bottom = kArrowSize - 1 - kArrowMargin;
        DrawTriangle(canvas, top, top + kTriangleRows - 1);
        DrawTriangle(canvas, bottom, bottom - kTriangleRows + 1);
        const int left = kTipLeft - (kTriangleRows - 1);
        const int right = kTipRight + (kTriangleRows - 1);
        canvas.FillRect(left, middle - 1, right, middle - 1, kGrey);
        canvas.FillRect(left, middle, right, middle, kWhite);
    }
    return canvas;
}

// ---------------------------------------------------------------------------
// Output

// Writes next to the target and renames, so that a reader never sees half a
// file and a failed run leaves the old file in place.
void WriteFileAtomically(const fs::path& target, std::span<const std::uint8_t> bytes) {
    fs::path temporary = target;
    temporary += ".tmp";
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::runtime_error("cannot create " + temporary.string());
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    std::error_code ignored;
    if (!out) {
        fs::remove(temporary, ignored);
        throw std::runtime_error("cannot write " + temporary.string());
    }
    std::error_code error;
    fs::rename(temporary, target, error);
    if (error) {
        fs::remove(temporary, ignored);
        throw std::runtime_error("cannot rename " + temporary.string() + " to " + target.string() +
                                 ": " + error.message());
    }
}

void PrepareDirectory(const fs::path& directory) {
    std::error_code error;
    if (fs::is_directory(directory, error))
        return;
    if (fs::exists(directory, error))
        throw std::runtime_error(directory.string() + " exists and is not a directory");
    if (!fs::create_directories(directory, error) && error)
        throw std::runtime_error("cannot create directory " + directory.string() + ": " +
                                 error.message());
}

struct Picture {
    const char* fileName;
    std::vector<std::uint8_t> bytes;
};

std::vector<Picture> DrawAll() {
    const std::array<Rgb, kGreyLevels> greys = GreyRamp();
    constexpr int kSpringBits = 8;
    constexpr int kArrowBits = 4;
    std::vector<Picture> pictures;
    pictures.push_back(
        {"spring_bottom.bmp", EncodeBmp(DrawSpring(BlockSide::Bottom), greys, kSpringBits)});
    pictures.push_back(
        {"spring_top.bmp", EncodeBmp(DrawSpring(BlockSide::Top), greys, kSpringBits)});
    pictures.push_back({"arrow_negative.bmp",
                        EncodeBmp(DrawArrow(Direction::Negative), kWindowsPalette, kArrowBits)});
    pictures.push_back({"arrow_positive.bmp",
                        EncodeBmp(DrawArrow(Direction::Positive), kWindowsPalette, kArrowBits)});
    return pictures;
}

}  // namespace

int main(int argc, char** argv) {
    const std::span<char*> args(argv, static_cast<std::size_t>(std::max(argc, 0)));
    if (args.size() != 2 || args[1][0] == '\0') {
        std::cerr << "usage: vibrel-draw-bitmaps <output directory>\n";
        return kExitUsage;
    }
    try {
        const fs::path directory(args[1]);
        PrepareDirectory(directory);
        // Everything is drawn before the first file is written.
        for (const Picture& picture : DrawAll())
            WriteFileAtomically(directory / picture.fileName, picture.bytes);
    } catch (const std::exception& e) {
        std::cerr << "vibrel-draw-bitmaps: " << e.what() << '\n';
        return kExitFailure;
    }
    return 0;
}

// The committed dialog bitmaps: well-formed paletted BMP files of the sizes and
// colour depths the dialog expects, showing the pictures they are named for.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

// Checks four bitmap files against a table of expectations held in Cases(). Load reads a file
// whole into a Bitmap, which decodes header fields, palette entries and single pixels from the raw
// bytes on demand. The first test compares the headers with the table and with the file's length;
// the others look at colours through Bitmap::At, by fixed probe points, by mirroring, or row by
// row. The pixel tests first make sure that the file is as long as its header says, and only then
// decode pixels.
constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::size_t kPaletteEntrySize = 4;

struct Rgb {
    int red = 0;
    int green = 0;
    int blue = 0;
    // The != used on colours further down is derived by the compiler from this defaulted ==.
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

constexpr Rgb kButtonFace{192, 192, 192};
constexpr Rgb kButtonShadow{128, 128, 128};

// What a pixel should look like, loosely enough to survive a redraw in
// another shade.
enum class Look {
    Face,    // the dialog background
    Red,     // any red: the arrows' fill or rim
    Shadow,  // the etched line's dark half
    NotRed,  // anything but red
    Grey,    // a neutral grey other than the background: block or wire
};

// The looks overlap, so a colour can match several. {128, 0, 0} is Red; {128, 128, 128} is both
// Shadow and Grey; black is Grey and NotRed but not Red, because Red needs a red part above zero.
bool Matches(const Rgb& c, Look look) {
    const bool red = c.red > 0 && c.green == 0 && c.blue == 0;
    switch (look) {
        case Look::Face:
            return c == kButtonFace;
        case Look::Red:
            return red;
        case Look::Shadow:
            return c == kButtonShadow;
        case Look::NotRed:
            return !red;
        case Look::Grey:
            return c.red == c.green && c.green == c.blue && c != kButtonFace;
    }
    // Reached only by a value outside the enumerators, since each of them returns from the switch.
    return false;
}

const char* Name(Look look) {
    switch (look) {
        case Look::Face:
            return "button face";
        case Look::Red:
            return "red";
        case Look::Shadow:
            return "shadow grey";
        case Look::NotRed:
            return "not red";
        case Look::Grey:
            return "grey";
    }
    return "?";
}

// BMP numbers are little-endian: bytes 0x42, 0x4D give 0x4D42. The shift binds tighter than the |,
// so no brackets are needed. at() throws std::out_of_range when a file is too short, which ends
// the test as a failure instead of reading past the buffer.
std::uint32_t U16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b.at(at) | b.at(at + 1) << 8);
}

std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return U16(b, at) | U16(b, at + 2) << 16;
}

// Width and height are signed in the format. A top-down file has a negative height, which must
// show up as such and not as a huge positive number.
std::int32_t I32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::int32_t>(U32(b, at));
}

// A BMP file read back, with pixel lookup in top-down coordinates.
class Bitmap {
public:
    explicit Bitmap(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
    std::uint32_t Signature() const { return U16(bytes_, 0); }
    std::uint32_t FileSize() const { return U32(bytes_, 2); }
    std::uint32_t Reserved() const { return U32(bytes_, 6); }
    std::uint32_t OffBits() const { return U32(bytes_, 10); }
    std::uint32_t InfoSize() const { return U32(bytes_, 14); }
    std::int32_t Width() const { return I32(bytes_, 18); }
    std::int32_t Height() const { return I32(bytes_, 22); }
    std::uint32_t Planes() const { return U16(bytes_, 26); }
    std::uint32_t BitCount() const { return U16(bytes_, 28); }
    std::uint32_t Compression() const { return U32(bytes_, 30); }
    std::uint32_t SizeImage() const { return U32(bytes_, 34); }
    std::uint32_t ColoursUsed() const { return U32(bytes_, 46); }

    // Rows are padded to whole 32-bit units. 36 pixels of 8 bits: (288 + 31) / 32 = 9 units, 36
    // bytes. 24 pixels of 4 bits: (96 + 31) / 32 = 3 units, 12 bytes.
    std::size_t Stride() const {
        return (static_cast<std::size_t>(Width()) * BitCount() + 31) / 32 * 4;
    }

    Rgb PaletteEntry(std::size_t index) const {
        const std::size_t at = kFileHeaderSize + kInfoHeaderSize + index * kPaletteEntrySize;
        // An entry is stored as blue, green, red, reserved, hence the reversed offsets.
        return Rgb{bytes_.at(at + 2), bytes_.at(at + 1), bytes_.at(at)};
    }

    // Needs x and y inside the picture, a positive height and at most 8 bits per pixel; a wider
    // pixel would not fit in the one byte fetched here.
    std::size_t Index(int x, int y) const {
        // Rows are stored bottom-up.
        const std::size_t row = static_cast<std::size_t>(Height() - 1 - y);
        const std::size_t bit = static_cast<std::size_t>(x) * BitCount();
        const std::uint8_t cell = bytes_.at(OffBits() + row * Stride() + bit / 8);
        // The leftmost pixel sits in the highest bits of a byte. With 4 bits, x = 10 starts at bit
        // 40, so byte 5 is shifted by 4 for its high half; x = 11 starts at bit 44 and is shifted
        // by 0 for the low half.
        const std::size_t shift = 8 - BitCount() - bit % 8;
        return (cell >> shift) & ((1u << BitCount()) - 1);
    }

    Rgb At(int x, int y) const { return PaletteEntry(Index(x, y)); }

private:
    std::vector<std::uint8_t> bytes_;
};

// A file that does not open is reported and then gives an empty Bitmap. The check is an EXPECT
// because a fatal ASSERT only works in functions returning void; callers therefore have to check
// the size themselves.
Bitmap Load(const std::string& fileName) {
    const std::filesystem::path path =
        std::filesystem::path(VIBREL_RESOURCES_DIR) / "bitmaps" / fileName;
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "cannot open " << path;
    // The empty braces stand for the end-of-stream iterator, so everything up to the end of the
    // file is copied.
    return Bitmap(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}));
}

struct Probe {
    int x;
    int y;  // from the top
    Look look;
};

enum class Block { None, Bottom, Top };

struct Case {
    const char* fileName;
    int width;
    int height;
    unsigned bitsPerPixel;
    unsigned paletteSize;
    // None keeps a picture out of the spring test; Bottom and Top say from which edge that test
    // starts walking.
    Block block;
    std::vector<Probe> probes;
};

// Ids 1005, 1006, 1008 and 1009 of the resource script.
const std::vector<Case>& Cases() {
    // Built on the first call and shared by the tests that loop over it.
    static const std::vector<Case> cases = {
        {"spring_bottom.bmp",
         36,
         60,
         8,
         256,
         Block::Bottom,
         {{0, 0, Look::Face},
          {35, 0, Look::Face},
          {0, 59, Look::Face},
          {35, 59, Look::Face},
          {17, 53, Look::Grey},
          {4, 6, Look::Face}}},
        {"spring_top.bmp",
         36,
         60,
         8,
         256,
         Block::Top,
         {{0, 0, Look::Face},
          {35, 0, Look::Face},
          {0, 59, Look::Face},
          {35, 59, Look::Face},
          {17, 6, Look::Grey},
          {4, 53, Look::Face}}},
        // Tips meeting in the middle, bases at the top and bottom.
        {"arrow_negative.bmp",
         24,
         24,
         4,
         16,
         Block::None,
         {{0, 0, Look::Face},
          {23, 23, Look::Face},
          {11, 11, Look::Red},
          {12, 11, Look::Red},
          {11, 12, Look::Red},
          {12, 12, Look::Red},
          {9, 11, Look::Face},
          {14, 12, Look::Face},
          {5, 3, Look::Red},
          {18, 20, Look::Red},
          {0, 12, Look::Face},
          {23, 11, Look::Face}}},
        // Tips at the top and bottom, bases on either side of a middle line.
        {"arrow_positive.bmp",
         24,
         24,
         4,
         16,
         Block::None,
         {{0, 0, Look::Face},
          {23, 23, Look::Face},
          {11, 1, Look::Red},
          {12, 1, Look::Red},
          {11, 22, Look::Red},
          {12, 22, Look::Red},
          {11, 0, Look::Face},
          {12, 23, Look::Face},
          {12, 11, Look::Shadow},
          {11, 11, Look::Shadow},
          {12, 12, Look::NotRed},
          {5, 9, Look::Red},
          {18, 14, Look::Red}}},
    };
    return cases;
}

TEST(Bitmaps, AreWellFormedPalettedBmpFiles) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.fileName);
        const Bitmap bmp = Load(c.fileName);
        const std::size_t paletteBytes = c.paletteSize * kPaletteEntrySize;
        // Fatal, because the reads below need the headers and palette to be there: 14 + 40 + 64 =
        // 118 bytes with 16 colours, 14 + 40 + 1024 = 1078 with 256.
        ASSERT_GE(bmp.Bytes().size(), kFileHeaderSize + kInfoHeaderSize + paletteBytes);

        EXPECT_EQ(bmp.Signature(), 0x4D42u);  // "BM"
        EXPECT_EQ(bmp.Reserved(), 0u);
        EXPECT_EQ(bmp.InfoSize(), kInfoHeaderSize);
        EXPECT_EQ(bmp.Width(), c.width);
        EXPECT_EQ(bmp.Height(), c.height);  // positive: bottom-up
        EXPECT_EQ(bmp.Planes(), 1u);
        EXPECT_EQ(bmp.BitCount(), c.bitsPerPixel);
        EXPECT_EQ(bmp.Compression(), 0u);  // BI_RGB
        EXPECT_EQ(bmp.ColoursUsed(), c.paletteSize);

        // The palette follows the headers directly and the pixels the palette;
        // the sizes in the header add up to the file.
        EXPECT_EQ(bmp.OffBits(), kFileHeaderSize + kInfoHeaderSize + paletteBytes);
        const std::size_t stride = bmp.Stride();
        EXPECT_EQ(stride % 4, 0u);
        // For a spring this is 36 * 60 = 2160 bytes, making a file of 1078 + 2160 = 3238; for an
        // arrow 12 * 24 = 288, making 406.
        EXPECT_EQ(bmp.SizeImage(), stride * static_cast<std::size_t>(c.height));
        EXPECT_EQ(bmp.FileSize(), bmp.Bytes().size());
        EXPECT_EQ(bmp.FileSize(), bmp.OffBits() + bmp.SizeImage());

        // The fourth byte of a palette entry is reserved and has to be zero.
        for (std::size_t i = 0; i < c.paletteSize; ++i) {
            const std::size_t reserved =
                kFileHeaderSize + kInfoHeaderSize + i * kPaletteEntrySize + 3;
            EXPECT_EQ(bmp.Bytes().at(reserved), 0u) << "palette entry " << i;
        }
    }
}

TEST(Bitmaps, ShowTheirPictures) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.fileName);
        const Bitmap bmp = Load(c.fileName);
        // A file cut short stops here with one clear message, before pixels are looked up in data
        // that is not there.
        ASSERT_EQ(bmp.FileSize(), bmp.Bytes().size());
        for (const Probe& p : c.probes) {
            const Rgb colour = bmp.At(p.x, p.y);
            EXPECT_TRUE(Matches(colour, p.look))
                << "pixel (" << p.x << ", " << p.y << ") is " << colour.red << ',' << colour.green
                << ',' << colour.blue << ", expected " << Name(p.look);
        }
    }
}

TEST(Bitmaps, ArrowsAreMirrorSymmetric) {
    for (const char* fileName : {"arrow_negative.bmp", "arrow_positive.bmp"}) {
        SCOPED_TRACE(fileName);
        const Bitmap bmp = Load(fileName);
        ASSERT_EQ(bmp.FileSize(), bmp.Bytes().size());
        const int w = bmp.Width();
        const int h = bmp.Height();
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // Left and right must agree in the exact colour, while top and bottom are compared
                // below only in whether a pixel is red.
                EXPECT_EQ(bmp.At(x, y), bmp.At(w - 1 - x, y)) << x << ',' << y;
                // Top and bottom differ only in the etched line's light half.
                const bool red = Matches(bmp.At(x, y), Look::Red);
                EXPECT_EQ(red, Matches(bmp.At(x, h - 1 - y), Look::Red)) << x << ',' << y;
            }
        }
    }
}

// Rows that are mostly drawn on, not background: the block's rows.
bool IsSolidRow(const Bitmap& bmp, int y) {
    int drawn = 0;
    for (int x = 0; x < bmp.Width(); ++x)
        drawn += bmp.At(x, y) != kButtonFace;
    // Half the width is enough: 18 drawn pixels in a row of 36. Doubling the count avoids rounding
    // for odd widths.
    return 2 * drawn >= bmp.Width();
}

bool IsBlankRow(const Bitmap& bmp, int y) {
    for (int x = 0; x < bmp.Width(); ++x) {
        if (bmp.At(x, y) != kButtonFace)
            return false;
    }
    return true;
}

// Expects, from the block's edge inward, optional blank rows, the block, the wire and then nothing
// but blank rows. One counter, step, runs through all four loops, so each phase starts at the row
// where the previous one ended.
TEST(Bitmaps, SpringsRiseFromOrHangBelowTheirBlock) {
    for (const Case& c : Cases()) {
        if (c.block == Block::None)
            continue;
        SCOPED_TRACE(c.fileName);
        const Bitmap bmp = Load(c.fileName);
        ASSERT_EQ(bmp.FileSize(), bmp.Bytes().size());
        const int h = bmp.Height();
        const bool bottom = c.block == Block::Bottom;
        // Walk from the block's edge of the picture toward the spring's end.
        const auto rowAt = [&](int fromBlockEdge) {
            // With 60 rows, step 0 is row 59 for a bottom block and row 0 for a top one.
            return bottom ? h - 1 - fromBlockEdge : fromBlockEdge;
        };

        int step = 0;
        // The bound is tested first in each loop because rowAt(h) lies outside the picture.
        while (step < h && IsBlankRow(bmp, rowAt(step)))
            ++step;
        int blockRows = 0;
        while (step < h && IsSolidRow(bmp, rowAt(step))) {
            ++step;
            ++blockRows;
        }
        EXPECT_GT(blockRows, 2);
        // step now counts the blank margin and the block together; in 60 rows they must end within
        // the first 15.
        EXPECT_LE(step, h / 4) << "block not at the " << (bottom ? "bottom" : "top");

        // The wire carries on without a gap and reaches far across the picture.
        int wireRows = 0;
        bool dark = false;
        while (step < h && !IsBlankRow(bmp, rowAt(step))) {
            EXPECT_FALSE(IsSolidRow(bmp, rowAt(step))) << "second block at row " << rowAt(step);
            for (int x = 0; x < bmp.Width(); ++x) {
                const Rgb colour = bmp.At(x, rowAt(step));
                EXPECT_TRUE(Matches(colour, Look::Grey) || colour == kButtonFace);
                // Looking at red alone is enough, as the line above demands equal parts. One pixel
                // darker than 128 anywhere in the wire sets the flag for good.
                dark = dark || colour.red < kButtonShadow.red;
            }
            ++step;
            ++wireRows;
        }
        // At least 40 of 60 rows. A gap in the wire would end the loop early, leaving this count
        // short or the rest reported as stray pixels.
        EXPECT_GE(wireRows, h * 2 / 3);
        EXPECT_TRUE(dark) << "the wire should be dark";
        while (step < h) {
            EXPECT_TRUE(IsBlankRow(bmp, rowAt(step))) << "stray pixels in row " << rowAt(step);
            ++step;
        }
    }
}

}  // namespace

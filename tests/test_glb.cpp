// The GLB framing: the sizes and headers the writers put down, and the
// reader's checks of a file's framing before it looks inside a chunk.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "apps/common/glb.h"

namespace {

namespace glb = vibrel::glb;

using Bytes = std::vector<unsigned char>;

// Low byte first, whatever the byte order of the machine: 0x46546C67 goes out as 67 6C 54 46, the
// letters "glTF". The tests build their expected bytes with this and not with the writers under
// test.
void PutWord(Bytes& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<unsigned char>(value >> shift));
}

// Byte by byte: GCC 12 warns falsely (-Warray-bounds) on inserting ranges.
template <class Range>
void Append(Bytes& out, const Range& bytes) {
    for (const auto byte : bytes)
        out.push_back(static_cast<unsigned char>(byte));
}

// A whole file as the writers lay it out.
Bytes Frame(const std::string& json, const Bytes& bin) {
    const glb::Layout layout = glb::LayoutFor(json.size(), bin.size());
    Bytes file;
    Append(file, glb::FileHead(layout));
    Append(file, json);
    // The layout holds the padded size, so the difference is the filler needed: "{}" in a chunk of
    // 4 gets two bytes. The JSON must already be in the file, as the new size is counted from the
    // current one.
    file.resize(file.size() + layout.jsonChunk - json.size(), glb::kJsonPadding);
    // With no binary data the file ends after the JSON chunk; not even an empty BIN header is
    // written.
    if (layout.hasBin) {
        Append(file, glb::BinHead(layout));
        Append(file, bin);
        file.resize(file.size() + layout.binChunk - bin.size(), 0);
    }
    return file;
}

// The first two fields are the unpadded sizes given to LayoutFor, the rest is what it must answer.
struct LayoutCase {
    std::uint64_t json;
    std::uint64_t bin;
    std::uint64_t jsonChunk;
    std::uint64_t binChunk;
    bool hasBin;
    std::uint64_t total;
};

// The smallest total, 20, is the 12-byte file header and the 8-byte header of the JSON chunk. For
// 7 and 13 bytes the chunks grow to 8 and 16, and a second chunk header joins them: 12 + 8 + 8 + 8
// + 16 = 52.
TEST(Glb, ChunksArePaddedToWholeWordsAndBinOnlyWithData) {
    const LayoutCase cases[] = {{0, 0, 0, 0, false, 20},
                                {2, 0, 4, 0, false, 24},
                                {4, 1, 4, 4, true, 36},
                                {5, 8, 8, 8, true, 44},
                                {7, 13, 8, 16, true, 52}};
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.json) + " + " + std::to_string(c.bin));
        const glb::Layout layout = glb::LayoutFor(c.json, c.bin);
        EXPECT_EQ(layout.jsonChunk, c.jsonChunk);
        EXPECT_EQ(layout.binChunk, c.binChunk);
        EXPECT_EQ(layout.hasBin, c.hasBin);
        EXPECT_EQ(layout.total, c.total);
        EXPECT_TRUE(layout.Fits());
    }
    const std::uint64_t most = std::numeric_limits<std::uint32_t>::max();
    // The last size that fits: 4294967272 is already a multiple of four, and 20 more make
    // 4294967292. One byte more is padded to 4294967276, and the total is then 2^32, one beyond
    // what the 32-bit length field can hold.
    EXPECT_TRUE(glb::LayoutFor(most - 20 - 3, 0).Fits());
    EXPECT_FALSE(glb::LayoutFor(most - 20 - 2, 0).Fits());
    EXPECT_FALSE(glb::LayoutFor(8, most).Fits());
}

TEST(Glb, HeadersAreLittleEndianWords) {
    // Three bytes of data make both kinds of padding visible, two spaces after the JSON and one
    // zero after the data. The total is 12 + 8 + 4 + 8 + 4 = 36.
    const Bytes file = Frame("{}", Bytes{1, 2, 3});
    Bytes expected;
    PutWord(expected, 0x46546C67);  // "glTF"
    PutWord(expected, 2);
    PutWord(expected, 36);
    PutWord(expected, 4);
    PutWord(expected, 0x4E4F534A);  // "JSON"
    expected.insert(expected.end(), {'{', '}', ' ', ' '});
    PutWord(expected, 4);
    PutWord(expected, 0x004E4942);  // "BIN\0"
    expected.insert(expected.end(), {1, 2, 3, 0});
    EXPECT_EQ(file, expected);
}

TEST(Glb, TheReaderFindsTheJsonChunkOfWhatTheWritersFrame) {
    for (const Bytes& bin : {Bytes{}, Bytes{9, 8, 7, 6, 5}}) {
        const Bytes file = Frame(R"({"asset":1})", bin);
        ASSERT_TRUE(glb::HasMagic(file));
        const std::span<const unsigned char> json = glb::JsonChunk(file);
        // The 11 characters of JSON are padded to 12, and the reader hands back the whole chunk,
        // so the trailing space belongs to the result.
        EXPECT_EQ(std::string(json.begin(), json.end()), R"({"asset":1} )");
    }
    // The right letters but one too few: a file shorter than the four-byte magic has to be
    // answered with false, not read past its end.
    EXPECT_FALSE(glb::HasMagic(Bytes{'g', 'l', 'T'}));
    EXPECT_FALSE(glb::HasMagic(Bytes{'{', '"', 'a', '"'}));
}

struct BadFraming {
    const char* name;
    Bytes file;
    const char* reason;
};

// A file of "{}" whose second chunk has the given header and `size` bytes.
Bytes WithSecondChunk(std::uint32_t length, std::uint32_t type, std::size_t size) {
    Bytes file = Frame("{}", {});
    PutWord(file, length);
    PutWord(file, type);
    file.insert(file.end(), size, 0);
    // The length at offset 8 was written for a file of one chunk. It is rewritten low byte first
    // to match the longer file, which leaves the second chunk as the only thing amiss.
    const auto total = static_cast<std::uint32_t>(file.size());
    for (std::size_t i = 0; i < 4; ++i)
        file[8 + i] = static_cast<unsigned char>(total >> (8 * i));
    return file;
}

Bytes CutSecondChunkHeader() {
    Bytes file = WithSecondChunk(0, glb::kChunkBin, 0);
    // Takes the file from 32 bytes to 28, so that the second chunk has its length word but no
    // type. Setting the lowest length byte alone is enough because 28 fits in it and the others
    // are already zero.
    file.resize(file.size() - 4);
    file[8] = static_cast<unsigned char>(file.size());
    return file;
}

TEST(Glb, FramingOfNoGlbFileIsRefusedSayingWhy) {
    // BinPastTheEnd announces 8 bytes and supplies 4. TooShort has 19 bytes, one fewer than the
    // file header and first chunk header need.
    const BadFraming cases[] = {
        {"SecondChunkNotBin", WithSecondChunk(4, glb::kChunkJson, 4),
         "the second chunk is not BIN"},
        {"BinPastTheEnd", WithSecondChunk(8, glb::kChunkBin, 4),
         "the BIN chunk runs past the end of the file"},
        {"ChunkHeaderCutOff", CutSecondChunkHeader(), "a chunk header is cut off"},
        {"TooShort", Bytes(19, 0), "the file is too short"},
    };
    for (const BadFraming& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // Only the JSON is asked for, yet faults in the second chunk must be reported too.
            // Getting past this call means nothing was thrown, which the next line records as a
            // failure.
            glb::JsonChunk(c.file);
            ADD_FAILURE() << "no error";
        } catch (const glb::FormatError& error) {
            EXPECT_STREQ(error.what(), c.reason);
        }
    }
}

}  // namespace

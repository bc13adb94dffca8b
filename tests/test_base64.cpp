// Base64 as glTF data URIs carry it: the standard alphabet with padding,
// whole or streamed in pieces of any size, and decoded back.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "apps/common/base64.h"

namespace {

namespace base64 = vibrel::base64;

// Checks the encoder and decoder against fixed pairs and against each other. The one-call Encode
// is first held to known texts and then serves as the reference for the streaming Encoder, whose
// pieces are collected through a callback. Noise supplies longer input for the streaming and
// round-trip tests, and malformed texts check that Decode refuses them.
std::vector<unsigned char> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// Pseudo-random bytes, every value among them.
std::vector<unsigned char> Noise(std::size_t size) {
    std::vector<unsigned char> bytes(size);
    unsigned state = 12345u;
    // The fixed seed and the wrapping unsigned arithmetic give the same bytes on each run, so a
    // failure can be repeated; a shorter result is the beginning of a longer one.
    for (unsigned char& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<unsigned char>(state >> 16);
    }
    return bytes;
}

struct Vector {
    std::string_view bytes;
    std::string_view text;
};

TEST(Base64, EncodesTheStandardVectorsWithPadding) {
    using namespace std::string_view_literals;  // a vector that starts with a zero byte
    // The lengths cover all three endings: one byte left over gives two padding signs, two give
    // one, none gives none. FB FF BF splits into the six-bit values 62, 63, 62, 63, the alphabet's
    // last two characters.
    const Vector vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xFB\xFF\xBF", "+/+/"},
        // Long enough for the encoder's steps of two groups.
        {"foobarfoobar", "Zm9vYmFyZm9vYmFy"},
        {"\x00\x05\x0A\x0F\x14\x19\x1E\x23\x28\x2D\x32\x37\x3C\x41\x46"
         "\x4B\x50\x55\x5A\x5F\x64\x69\x6E\x73\x78\x7D\x82\x87\x8C\x91"
         "\x96\x9B\xA0\xA5\xAA\xAF\xB4\xB9\xBE\xC3\xC8\xCD\xD2\xD7\xDC"
         "\xE1\xE6\xEB\xF0\xF5\xFA\xFF\xFB\xFF\xBF\xFB\xFF"sv,
         "AAUKDxQZHiMoLTI3PEFGS1BVWl9kaW5zeH2Ch4yRlpugpaqvtLm+w8jN0tfc4ebr8PX6//v/v/v/"}};
    for (const Vector& v : vectors) {
        SCOPED_TRACE(std::string(v.bytes));
        EXPECT_EQ(base64::Encode(Bytes(v.bytes)), v.text);
        EXPECT_EQ(base64::EncodedLength(v.bytes.size()), v.text.size());
    }
}

TEST(Base64, StreamedInAnyPiecesGivesTheWholeEncoding) {
    // Longer than one piece of text, so that the encoder hands on several.
    const std::vector<unsigned char> bytes = Noise(200'003);
    const std::string whole = base64::Encode(bytes);
    ASSERT_EQ(whole.size(), base64::EncodedLength(bytes.size()));
    // No step is a multiple of three, so groups straddle the borders between writes; the last step
    // passes everything at once.
    for (const std::size_t step : {std::size_t{1}, std::size_t{2}, std::size_t{4}, std::size_t{7},
                                   std::size_t{65'536}, bytes.size()}) {
        SCOPED_TRACE(step);
        std::string text;
        std::size_t largest = 0;
        base64::Encoder encoder([&](const char* data, std::size_t size) {
            text.append(data, size);
            largest = std::max(largest, size);
        });
        // The last piece may be short: with step 7, 28,571 full pieces leave 6 bytes.
        for (std::size_t at = 0; at < bytes.size(); at += step)
            encoder.Write(bytes.data() + at, std::min(step, bytes.size() - at));
        // The padding of the last group depends on knowing that no more bytes come, so the text is
        // compared only after this call.
        encoder.Finish();
        EXPECT_EQ(text, whole);
        EXPECT_LE(largest, 64u * 1024u);
    }
}

TEST(Base64, NothingWrittenEmitsNothing) {
    std::size_t calls = 0;
    base64::Encoder encoder([&](const char*, std::size_t) { ++calls; });
    // A null pointer is allowed with size 0, and not even an empty piece may reach the callback.
    encoder.Write(nullptr, 0);
    encoder.Finish();
    EXPECT_EQ(calls, 0u);
}

TEST(Base64, DecodesWhatItEncodesAndRefusesOtherText) {
    std::vector<std::size_t> sizes;
    for (std::size_t size = 0; size < 40; ++size)
        sizes.push_back(size);
    sizes.push_back(200'003);  // many pieces of the encoder's text
    for (const std::size_t size : sizes) {
        const std::vector<unsigned char> bytes = Noise(size);
        const std::string text = base64::Encode(bytes);
        // Must stop the test on a mismatch: Decode gets a bare pointer without a size, and the
        // buffer below has room for `size` bytes only.
        ASSERT_EQ(base64::DecodedLength(text), size);
        std::vector<unsigned char> decoded(size);
        ASSERT_TRUE(base64::Decode(text, decoded.data())) << size;
        EXPECT_EQ(decoded, bytes) << size;
    }
    // Wrong lengths, too much padding, padding at the front, data after padding, a character
    // outside the alphabet, and padding before the last group. Eight characters stand for at most
    // 6 bytes, so the room of 8 suffices.
    for (const std::string_view bad : {"A", "AB=", "A===", "=AAA", "AB=C", "AB*=", "Zg==Zg=="}) {
        std::vector<unsigned char> room(8);
        EXPECT_FALSE(base64::Decode(bad, room.data())) << bad;
    }
}

}  // namespace

/*
 * Turns bytes into base64 text and back. Encode feeds an Encoder, whose Write completes the group
 * left over from the call before, passes whole groups to EncodeGroups and keeps the remainder,
 * which Finish pads. EncodeGroups fills a buffer on the stack in up to three loops, from the
 * widest step to the narrowest, and emits it when full. Decode looks characters up in the inverse
 * of the same alphabet and expects an output buffer sized by DecodedLength.
 */
#include "apps/common/base64.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vibrel::base64 {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr unsigned kSixBits = 63u;
constexpr std::size_t kGroupBytes = 3;
constexpr std::size_t kGroupChars = 4;
// Text is handed on in pieces of this size: whole groups, and small enough
// to sit on the stack.
constexpr std::size_t kPieceChars = 64 * 1024;

// The two characters of every 12 bits: half a group in one look-up.
constexpr unsigned kPairBits = 12;
constexpr unsigned kPairMask = (1u << kPairBits) - 1;
using PairTable = std::array<std::array<char, 2>, std::size_t{1} << kPairBits>;

// Indexed by two 6-bit values side by side: 0x4D6 is 19 and 22, so its entry is "TW".
PairTable MakePairTable() {
    PairTable table{};
    for (unsigned v = 0; v <= kPairMask; ++v)
        table[v] = {kAlphabet[v >> 6], kAlphabet[v & kSixBits]};
    return table;
}

#if defined(__x86_64__)
#define VIBREL_BASE64_BLOCKS 1
// Sixteen characters from twelve bytes a step, in vector registers: the
// bytes are spread into 6-bit indices, and each index is turned into its
// character by adding the offset of its range of the alphabet. Reads four
// bytes past the last block.
__attribute__((target("ssse3"))) void EncodeBlocks(const unsigned char* data, std::size_t blocks,
                                                   char* out) {
    // Bytes a, b, c of a group become b, a, c, b in a 32-bit lane (the arguments run from the top
    // byte down). The lane's little-endian 16-bit halves are then a:b and b:c, so no 6-bit index
    // straddles two halves.
    const __m128i spread = _mm_set_epi8(10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1);
    const __m128i offsets =
        _mm_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                      '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
    for (std::size_t b = 0; b < blocks; ++b, data += 12, out += 16) {
        const __m128i in =
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data)), spread);
        // The multiplications stand in for shifts that differ between 16-bit halves. This one
        // shifts right, by 10 and 6, and leaves the first and third index in bytes 0 and 2; the
        // next shifts left, by 4 and 8, for the second and fourth in bytes 1 and 3.
        const __m128i high = _mm_mulhi_epu16(_mm_and_si128(in, _mm_set1_epi32(0x0fc0fc00)),
                                             _mm_set1_epi32(0x04000040));
        const __m128i low = _mm_mullo_epi16(_mm_and_si128(in, _mm_set1_epi32(0x003f03f0)),
                                            _mm_set1_epi32(0x01000010));
        const __m128i indices = _mm_or_si128(high, low);
        // 0-25 pick 13 ('A'), 26-51 pick 0, 52-63 pick 1 to 12.
        __m128i range = _mm_subs_epu8(indices, _mm_set1_epi8(51));
        range = _mm_or_si128(
            range, _mm_and_si128(_mm_cmpgt_epi8(_mm_set1_epi8(26), indices), _mm_set1_epi8(13)));
        const __m128i text = _mm_add_epi8(indices, _mm_shuffle_epi8(offsets, range));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), text);
    }
}

// SSSE3 is not part of baseline x86-64, so EncodeBlocks may run only after this test; the answer
// is kept from the first call.
bool HasBlocks() {
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif

}  // namespace

// Rounds up to whole groups before multiplying: 4 bytes give 6 / 3 * 4 = 8 characters.
std::uint64_t EncodedLength(std::uint64_t bytes) {
    return (bytes + kGroupBytes - 1) / kGroupBytes * kGroupChars;
}

std::string Encode(std::span<const unsigned char> bytes) {
    std::string text;
    text.reserve(EncodedLength(bytes.size()));
    Encoder encoder([&](const char* data, std::size_t size) { text.append(data, size); });
    encoder.Write(bytes.data(), bytes.size());
    encoder.Finish();
    return text;
}

void Encoder::Write(const unsigned char* data, std::size_t size) {
    // Once the started group is full the count drops to 0 and the loop ends, so the rest is
    // encoded straight from the caller's memory. With 1 byte pending, a Write of 7 uses 2 here,
    // encodes 3 below and keeps 2.
    while (size > 0 && pendingCount_ > 0) {
        pending_[pendingCount_++] = *data++;
        --size;
        if (pendingCount_ == kGroupBytes) {
            EncodeGroups(pending_.data(), kGroupBytes);
            pendingCount_ = 0;
        }
    }
    const std::size_t whole = size / kGroupBytes * kGroupBytes;
    EncodeGroups(data, whole);
    for (std::size_t i = whole; i < size; ++i)
        pending_[pendingCount_++] = data[i];
}

void Encoder::Finish() {
    if (pendingCount_ == 0)
        return;
    // The missing bytes count as zero bits: the lone byte 0x4D gives indices 19 and 16, "TQ==",
    // and 0x4D 0x61 give 19, 22 and 4, "TWE=".
    const unsigned a = pending_[0];
    const unsigned b = pendingCount_ > 1 ? pending_[1] : 0u;
    const std::array<char, kGroupChars> group{
        kAlphabet[a >> 2], kAlphabet[((a & 3u) << 4) | (b >> 4)],
        pendingCount_ > 1 ? kAlphabet[(b & 15u) << 2] : '=', '='};
    emit_(group.data(), group.size());
    // A second Finish then emits nothing, and the encoder can take a new text.
    pendingCount_ = 0;
}

void Encoder::EncodeGroups(const unsigned char* data, std::size_t size) {
    static const PairTable kPairs = MakePairTable();
    std::array<char, kPieceChars> text;
    std::size_t used = 0;
    std::size_t i = 0;
    auto putPair = [&](unsigned bits) {
        std::memcpy(text.data() + used, kPairs[bits & kPairMask].data(), 2);
        used += 2;
    };
    // Two groups a step, read as one big-endian word (of which the last two
    // bytes are the next step's); a piece ends on whole steps.
    static_assert(kPieceChars % (2 * kGroupChars) == 0);
    constexpr std::size_t kWordBytes = sizeof(std::uint64_t);
#ifdef VIBREL_BASE64_BLOCKS
    constexpr std::size_t kBlockBytes = 12;
    constexpr std::size_t kBlockChars = 16;
    static_assert(kPieceChars % kBlockChars == 0);
    // A load takes 16 bytes for the 12 it encodes, so 4 more must lie within the input: of 30
    // bytes, (30 - 4) / 12 = 2 blocks go here and 6 bytes are left to the loops below.
    if (HasBlocks())
        while (i + kBlockBytes + 4 <= size) {
            const std::size_t room = (text.size() - used) / kBlockChars;
            if (room == 0) {
                emit_(text.data(), used);
                used = 0;
                continue;
            }
            const std::size_t blocks = std::min(room, (size - i - 4) / kBlockBytes);
            EncodeBlocks(data + i, blocks, text.data() + used);
            i += blocks * kBlockBytes;
            used += blocks * kBlockChars;
        }
    // The next loop tests for a full buffer after it has written, so it must not start with one.
    if (used == text.size()) {
        emit_(text.data(), used);
        used = 0;
    }
#endif
    for (; i + kWordBytes <= size; i += 2 * kGroupBytes) {
        std::uint64_t word = 0;
        std::memcpy(&word, data + i, kWordBytes);
        if constexpr (std::endian::native == std::endian::little)
            word = __builtin_bswap64(word);
        for (const unsigned shift : {52u, 40u, 28u, 16u})
            putPair(static_cast<unsigned>(word >> shift));
        if (used == text.size()) {
            emit_(text.data(), used);
            used = 0;
        }
    }
    for (; i + kGroupBytes <= size; i += kGroupBytes) {
        if (text.size() - used < kGroupChars) {
            emit_(text.data(), used);
            used = 0;
        }
        const unsigned v = (static_cast<unsigned>(data[i]) << 16) |
                           (static_cast<unsigned>(data[i + 1]) << 8) | data[i + 2];
        putPair(v >> kPairBits);
        putPair(v);
    }
    if (used > 0)
        emit_(text.data(), used);
}

namespace {

constexpr unsigned kNoValue = 0xFFu;

// '=' is not in the alphabet and so gets kNoValue too: padding anywhere but at the end makes
// Decode fail.
constexpr std::array<unsigned char, 256> DecodingTable() {
    std::array<unsigned char, 256> table{};
    table.fill(kNoValue);
    for (std::size_t i = 0; i < kAlphabet.size(); ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<unsigned char>(i);
    return table;
}
constexpr std::array<unsigned char, 256> kDecoding = DecodingTable();

std::size_t Padding(std::string_view text) {
    if (text.empty() || text.back() != '=')
        return 0;
    return text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
}

}  // namespace

std::size_t DecodedLength(std::string_view text) {
    return text.size() / kGroupChars * kGroupBytes - Padding(text);
}

bool Decode(std::string_view text, unsigned char* out) {
    if (text.size() % kGroupChars != 0)
        return false;
    const std::size_t padding = Padding(text);
    // The size is a multiple of 4 and the padding at most 2, so the loop ends with 0, 2 or 3
    // characters held, not 1. "TWE=" ends with 3 and value 79236: shifted by 10 that is 0x4D, and
    // by 2 its low byte is 0x61.
    const std::size_t length = text.size() - padding;
    unsigned value = 0;
    std::size_t held = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned six = kDecoding[static_cast<unsigned char>(text[i])];
        if (six == kNoValue)
            return false;
        value = (value << 6) | six;
        if (++held == kGroupChars) {
            *out++ = static_cast<unsigned char>(value >> 16);
            *out++ = static_cast<unsigned char>(value >> 8);
            *out++ = static_cast<unsigned char>(value);
            value = 0;
            held = 0;
        }
    }
    // The last group's 2 or 3 characters carry 1 or 2 bytes.
    if (held == 2) {
        *out = static_cast<unsigned char>(value >> 4);
    } else if (held == 3) {
        *out++ = static_cast<unsigned char>(value >> 10);
        *out = static_cast<unsigned char>(value >> 2);
    }
    return true;
}

}  // namespace vibrel::base64

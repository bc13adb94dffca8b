/*
 * Works out, writes and checks the framing of GLB files, and keeps no state between calls. For
 * writing, LayoutFor gives the sizes, and WriteFile puts the headers and padding around what the
 * two callbacks write. For reading, JsonLength checks the first 20 bytes, and its result goes into
 * FrameAfterJson, which checks the chunk that follows; JsonChunk runs both over a file held in
 * memory. Bad framing is reported by throwing FormatError.
 */
#include "apps/common/glb.h"

#include <algorithm>
#include <limits>
#include <string>

namespace vibrel::glb {
namespace {

constexpr std::size_t kWordBytes = 4;
constexpr unsigned kByteBits = 8;

// Built from the highest byte down, so the result does not depend on the machine's byte order: 14
// 00 00 00 (hex) is 20. The range is not checked here; callers make sure that four bytes follow
// `at`.
std::uint32_t WordAt(std::span<const unsigned char> bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = kWordBytes; i-- > 0;)
        value = (value << kByteBits) | bytes[at + i];
    return value;
}

// Stores the low 32 bits and drops the rest without notice, which is why a layout must fit before
// its headers are made.
template <std::size_t N>
void PutWord(std::array<unsigned char, N>& out, std::size_t at, std::uint64_t value) {
    for (std::size_t i = 0; i < kWordBytes; ++i)
        out[at + i] = static_cast<unsigned char>((value >> (kByteBits * i)) & 0xFFu);
}

}  // namespace

std::uint64_t Aligned(std::uint64_t size) {
    return (size + kAlignment - 1) / kAlignment * kAlignment;
}

// The chunk lengths are parts of the total, so this one test covers their header words too.
bool Layout::Fits() const {
    return total <= std::numeric_limits<std::uint32_t>::max();
}

Layout LayoutFor(std::uint64_t jsonBytes, std::uint64_t binBytes) {
    Layout layout;
    layout.jsonChunk = Aligned(jsonBytes);
    layout.hasBin = binBytes > 0;
    layout.binChunk = Aligned(binBytes);
    // 10 bytes of JSON and 6 of BIN give chunks of 12 and 8 and a total of 12 + 8 + 12 + 8 + 8 =
    // 48; without BIN its header goes too, and the total is 32.
    layout.total = kHeaderBytes + kChunkHeaderBytes + layout.jsonChunk +
                   (layout.hasBin ? kChunkHeaderBytes + layout.binChunk : 0);
    layout.jsonBytes = jsonBytes;
    layout.binBytes = binBytes;
    return layout;
}

std::array<unsigned char, kHeaderBytes + kChunkHeaderBytes> FileHead(const Layout& layout) {
    std::array<unsigned char, kHeaderBytes + kChunkHeaderBytes> head{};
    PutWord(head, 0, kMagic);
    PutWord(head, kWordBytes, kVersion);
    PutWord(head, 2 * kWordBytes, layout.total);
    PutWord(head, kHeaderBytes, layout.jsonChunk);
    PutWord(head, kHeaderBytes + kWordBytes, kChunkJson);
    return head;
}

std::array<unsigned char, kChunkHeaderBytes> BinHead(const Layout& layout) {
    std::array<unsigned char, kChunkHeaderBytes> head{};
    PutWord(head, 0, layout.binChunk);
    PutWord(head, kWordBytes, kChunkBin);
    return head;
}

void WriteFile(const Layout& layout, const std::function<void(const void*, std::size_t)>& write,
               const std::function<void()>& json, const std::function<void()>& bin) {
    const auto head = FileHead(layout);
    write(head.data(), head.size());
    json();
    constexpr std::array<char, kAlignment> kSpaces = {kJsonPadding, kJsonPadding, kJsonPadding,
                                                      kJsonPadding};
    // The padding is 0 to 3 bytes, so the array of 4 suffices, and `write` may be called with a
    // size of 0. Spaces are legal after JSON text, so a parser can be given the padded chunk.
    write(kSpaces.data(), static_cast<std::size_t>(layout.jsonChunk - layout.jsonBytes));
    if (!layout.hasBin)
        return;
    const auto binHead = BinHead(layout);
    write(binHead.data(), binHead.size());
    bin();
    constexpr std::array<char, kAlignment> kZeros{};
    write(kZeros.data(), static_cast<std::size_t>(layout.binChunk - layout.binBytes));
}

bool HasMagic(std::span<const unsigned char> bytes) {
    return bytes.size() >= kWordBytes && WordAt(bytes, 0) == kMagic;
}

std::uint64_t JsonLength(std::span<const unsigned char> head, std::uint64_t fileSize) {
    if (fileSize < kHeaderBytes + kChunkHeaderBytes ||
        head.size() < kHeaderBytes + kChunkHeaderBytes)
        throw FormatError("the file is too short");
    if (WordAt(head, 0) != kMagic)
        throw FormatError("it does not start with \"glTF\"");
    const std::uint32_t version = WordAt(head, kWordBytes);
    if (version != kVersion)
        throw FormatError("version " + std::to_string(version) + ", not 2");
    const std::uint32_t length = WordAt(head, 2 * kWordBytes);
    if (length != fileSize)
        throw FormatError("it gives a length of " + std::to_string(length) +
                          " bytes, but the file has " + std::to_string(fileSize));
    const std::uint64_t jsonLength = WordAt(head, kHeaderBytes);
    if (WordAt(head, kHeaderBytes + kWordBytes) != kChunkJson)
        throw FormatError("the first chunk is not JSON");
    // The subtraction cannot wrap, as a file shorter than both headers was refused at the start.
    if (jsonLength > fileSize - kHeaderBytes - kChunkHeaderBytes)
        throw FormatError("the JSON chunk runs past the end of the file");
    return jsonLength;
}

Frame FrameAfterJson(std::uint64_t jsonLength, std::span<const unsigned char> nextHead,
                     std::uint64_t fileSize) {
    Frame frame;
    frame.jsonLength = jsonLength;
    const std::uint64_t next = kHeaderBytes + kChunkHeaderBytes + jsonLength;
    // The file ends with its JSON chunk, which is valid: the frame then has no BIN.
    if (next >= fileSize)
        return frame;
    if (fileSize - next < kChunkHeaderBytes || nextHead.size() < kChunkHeaderBytes)
        throw FormatError("a chunk header is cut off");
    const std::uint64_t binLength = WordAt(nextHead, 0);
    if (WordAt(nextHead, kWordBytes) != kChunkBin)
        throw FormatError("the second chunk is not BIN");
    // In a 48-byte file with 12 bytes of JSON, the second chunk starts at 32 and may hold up to 48
    // - 32 - 8 = 8 bytes. A smaller length passes too.
    if (binLength > fileSize - next - kChunkHeaderBytes)
        throw FormatError("the BIN chunk runs past the end of the file");
    frame.hasBin = true;
    frame.binLength = binLength;
    return frame;
}

std::span<const unsigned char> JsonChunk(std::span<const unsigned char> bytes) {
    const std::uint64_t jsonLength = JsonLength(bytes, bytes.size());
    const std::size_t jsonStart = kHeaderBytes + kChunkHeaderBytes;
    const std::size_t next = jsonStart + static_cast<std::size_t>(jsonLength);
    // Called for its checks alone; the frame is dropped. JsonLength has already made sure that
    // `next` is not past the end, so the subspan may be short or empty but stays in range.
    FrameAfterJson(jsonLength,
                   bytes.subspan(next, std::min(kChunkHeaderBytes, bytes.size() - next)),
                   bytes.size());
    return bytes.subspan(jsonStart, static_cast<std::size_t>(jsonLength));
}

}  // namespace vibrel::glb

// The key arrays: one bone's columns at a time, so that no more than one
// bone's keys are held besides the channels.
#include "apps/host/key_arrays.h"

#include <bit>
#include <iterator>
#include <string>
#include <type_traits>
#include <vector>

namespace vibrel::host {
namespace {

// Four bytes, least significant first, whatever the machine's order.
void AppendWord(std::vector<char>& bytes, std::uint32_t word) {
    // The lowest byte goes first: 1 becomes the bytes 01 00 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<char>((word >> shift) & 0xFFu));
}

// The 32 bits of a column value, ready for AppendWord. A float keeps its exact bit pattern, so
// nothing is rounded; a signed tick wraps modulo 2^32, so -1 becomes 0xFFFFFFFF, which a reader of
// i32 takes back as -1.
template <typename T>
std::uint32_t Bits(T value) {
    static_assert(sizeof(T) == 4);
    if constexpr (std::is_floating_point_v<T>)
        return std::bit_cast<std::uint32_t>(value);
    else
        return static_cast<std::uint32_t>(value);
}

void WriteBytes(std::ostream& out, const std::vector<char>& bytes) {
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// `bytes` is the caller's scratch buffer: clearing it keeps its capacity, so later bones seldom
// allocate.
void WriteBone(const simhost::Bone& bone, std::vector<char>& bytes, std::ostream& out) {
    const simhost::VectorChannel& keys = bone.Translate();
    const std::string& name = bone.Name();
    const std::size_t n = keys.KeyCount();
    bytes.clear();
    // Two count words, the name, and four columns of four bytes a key: a 5-byte name with 10 keys
    // takes 8 + 5 + 160 = 173 bytes.
    bytes.reserve(8 + name.size() + 16 * n);
    AppendWord(bytes, static_cast<std::uint32_t>(name.size()));
    bytes.insert(bytes.end(), name.begin(), name.end());
    AppendWord(bytes, static_cast<std::uint32_t>(n));
    // One pass over the keys per column, in the order the format fixes.
    keys.ForEachKey([&](const simhost::Key& k) { AppendWord(bytes, Bits(k.tick)); });
    keys.ForEachKey([&](const simhost::Key& k) { AppendWord(bytes, Bits(k.x)); });
    keys.ForEachKey([&](const simhost::Key& k) { AppendWord(bytes, Bits(k.y)); });
    keys.ForEachKey([&](const simhost::Key& k) { AppendWord(bytes, Bits(k.z)); });
    WriteBytes(out, bytes);
}

}  // namespace

void WriteKeyArrays(const simhost::Model& model, std::ostream& out) {
    // The count precedes the bones in the stream, so it is taken in a pass of its own. Its test
    // must stay the same as the one in the writing loop, or a reader would expect the wrong number
    // of bones.
    std::uint32_t keyed = 0;
    for (const auto& bone : model.Bones())
        keyed += bone->Translate().KeyCount() > 0 ? 1u : 0u;
    std::vector<char> bytes(std::begin(kKeyArraysMagic), std::end(kKeyArraysMagic));
    AppendWord(bytes, kKeyArraysFormat);
    AppendWord(bytes, keyed);
    WriteBytes(out, bytes);
    for (const auto& bone : model.Bones()) {
        if (!out.good())
            return;
        if (bone->Translate().KeyCount() > 0)
            WriteBone(*bone, bytes, out);
    }
}

}  // namespace vibrel::host

// The key arrays vibrel-host writes for scripts: the layout byte by byte, and
// every tick and float back to its bits.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "apps/host/key_arrays.h"
#include "simhost/plugin/scene.h"

namespace {

void Key(simhost::Bone& bone, std::int32_t tick, Vector v) {
    bone.Translate().StoreValue(Time::FromTicks(tick), v, 0);
}

std::string Arrays(const simhost::Model& model) {
    std::ostringstream out;
    vibrel::host::WriteKeyArrays(model, out);
    return out.str();
}

// Reads the file back as a script does.
class Reader {
public:
    explicit Reader(std::string bytes) : bytes_(std::move(bytes)) {}
    // Builds the word by shifts, lowest byte first, so the result does not depend on the byte
    // order of the machine: 4, 3, 2, 1 gives 0x01020304. The cast to unsigned char keeps a byte
    // such as 0x80 from being sign-extended over the higher bits. Past the end, at() throws.
    std::uint32_t Word() {
        std::uint32_t w = 0;
        for (int i = 0; i < 4; ++i)
            w |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes_.at(at_++)))
                 << (8 * i);
        return w;
    }
    // A text cut short comes back shorter, but the position still moves by n, so AtEnd() is then
    // false and the next Word() throws.
    std::string Text(std::size_t n) {
        std::string s = bytes_.substr(at_, n);
        at_ += n;
        return s;
    }
    bool AtEnd() const { return at_ == bytes_.size(); }

private:
    std::string bytes_;
    std::size_t at_ = 0;
};

// Index i in ticks, x, y and z belongs to the same key.
struct BoneColumns {
    std::string name;
    std::vector<std::int32_t> ticks;
    std::vector<float> x, y, z;
};

// Walks the whole layout: the 8-byte mark, a word of 1, the bone count, then for each bone its
// name with the length before it, its key count and its columns. The checks are EXPECT because
// ASSERT cannot be used in a function that returns a value.
std::vector<BoneColumns> ReadAll(const std::string& bytes) {
    Reader r(bytes);
    EXPECT_EQ(r.Text(8), "VIBRELKA");
    EXPECT_EQ(r.Word(), 1u);
    const std::uint32_t bones = r.Word();
    std::vector<BoneColumns> all(bones);
    for (BoneColumns& bone : all) {
        bone.name = r.Text(r.Word());
        const std::uint32_t n = r.Word();
        for (std::uint32_t i = 0; i < n; ++i)
            bone.ticks.push_back(static_cast<std::int32_t>(r.Word()));
        // The columns follow one another whole, all x before the first y, rather than key by key.
        for (std::vector<float>* column : {&bone.x, &bone.y, &bone.z})
            for (std::uint32_t i = 0; i < n; ++i)
                column->push_back(std::bit_cast<float>(r.Word()));
    }
    // Bytes left over would mean that a count in the file is smaller than what was written.
    EXPECT_TRUE(r.AtEnd());
    return all;
}

TEST(KeyArrays, KeyedBonesInModelOrderColumnsInTickOrder) {
    simhost::Model model("Rig");
    simhost::Bone& master = model.AddBone("FMaster_1");
    simhost::Bone& upper = model.AddBone("FAttach_o_1", &master);
    simhost::Bone& segment = model.AddBone("FS_0001_1", &master);
    // The later tick is stored first, so the order expected below cannot come from the order of
    // storing. The master gets no key and must be left out, which leaves two of the three bones.
    Key(upper, 5400, {1, 2, 3});
    Key(upper, 0, {0.5f, -2, 0});
    Key(segment, 0, {0, 1.25f, 0});
    const std::vector<BoneColumns> bones = ReadAll(Arrays(model));
    ASSERT_EQ(bones.size(), 2u);
    EXPECT_EQ(bones[0].name, "FAttach_o_1");
    EXPECT_EQ(bones[0].ticks, (std::vector<std::int32_t>{0, 5400}));
    EXPECT_EQ(bones[0].x, (std::vector<float>{0.5f, 1}));
    EXPECT_EQ(bones[0].y, (std::vector<float>{-2, 2}));
    EXPECT_EQ(bones[0].z, (std::vector<float>{0, 3}));
    EXPECT_EQ(bones[1].name, "FS_0001_1");
    EXPECT_EQ(bones[1].y, (std::vector<float>{1.25f}));
}

TEST(KeyArrays, TheBytesAreLittleEndian) {
    simhost::Model model("Rig");
    Key(model.AddBone("B"), 0x01020304, {1.0f, 0, 0});
    const std::string bytes = Arrays(model);
    // The pieces with zero bytes are given their lengths, since a string built from a bare literal
    // ends at its first zero. 1.0f has the bits 0x3f800000, hence 00 00 80 3f; the last eight
    // zeros are y and z.
    const std::string want = std::string("VIBRELKA") + std::string("\1\0\0\0", 4) +
                             std::string("\1\0\0\0", 4) + std::string("\1\0\0\0B", 5) +
                             std::string("\1\0\0\0", 4) + std::string("\4\3\2\1", 4) +
                             std::string("\0\0\x80\x3f", 4) + std::string(8, '\0');
    EXPECT_EQ(bytes, want);
}

TEST(KeyArrays, ModelWithoutKeysGivesTheHeaderAlone) {
    simhost::Model model("Rig");
    model.AddBone("FMaster_1");
    EXPECT_TRUE(ReadAll(Arrays(model)).empty());
}

TEST(KeyArrays, NamesAndValuesArriveToTheBit) {
    const float values[] = {-0.0f, std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::max(), -9.80665f};
    simhost::Model model("Rig");
    // The name is stored by length, so a line break, quotes and bytes beyond ASCII must come back
    // unescaped.
    const std::string odd = "line\nbreak, \"quoted\" \xC3\xA9";
    simhost::Bone& bone = model.AddBone(odd);
    std::int32_t tick = 0;
    for (float v : values)
        Key(bone, tick++ * 5400, {v, -v, v});
    // The largest tick sorts last, so the keys before it keep the indices of values.
    Key(bone, std::numeric_limits<std::int32_t>::max(), {0, 0, 0});
    const std::vector<BoneColumns> bones = ReadAll(Arrays(model));
    ASSERT_EQ(bones.size(), 1u);
    EXPECT_EQ(bones[0].name, odd);
    EXPECT_EQ(bones[0].ticks.back(), std::numeric_limits<std::int32_t>::max());
    for (std::size_t i = 0; i < std::size(values); ++i) {
        // Bits are compared because -0.0f == 0.0f holds, and a lost sign would pass as equal:
        // 0x80000000 is expected in x and 0 in y.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(bones[0].x[i]),
                  std::bit_cast<std::uint32_t>(values[i]));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(bones[0].y[i]),
                  std::bit_cast<std::uint32_t>(-values[i]));
    }
}

}  // namespace

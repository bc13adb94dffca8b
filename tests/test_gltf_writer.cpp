// Writing scenes back with the baked keys as one animation: the input scene
// unchanged beside it, valid glTF and GLB, and bad output refused with the
// old file left as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <tiny_gltf.h>
#include <nlohmann/json.hpp>

#include "apps/gltf/gltf_scene.h"
#include "gltf_fixture.h"
#include "gltf_validator.h"

namespace {

namespace fs = std::filesystem;
using fixture::AppendU32;
using fixture::Document;
using fixture::ErrorOf;
using fixture::GltfTest;
using fixture::kHierarchy;
using fixture::MakeGlb;
using nlohmann::json;
using vibrel::gltf::ExportAnimated;
using vibrel::gltf::GltfError;
using vibrel::gltf::ImportModel;
using vibrel::gltf::SceneFile;

// At this rate one frame of 5400 ticks is 0.04 s, so the key of frame 2 lies at tick 10800 and
// 0.08 s.
constexpr double kTicksPerSecond = 135000.0;
constexpr int kFrameTicks = 5400;  // 25 frames per second

// Reads in binary mode so that GLB bytes and line ends arrive unchanged. Opening is not checked: a
// file that can't be opened gives an empty string, which then fails the caller's comparison.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Ignores case, so "OUT.GLB" counts as a GLB too. The lambda takes an unsigned char because
// std::tolower is undefined for a negative char.
bool IsGlb(const fs::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".glb";
}

// The JSON of a written .gltf or .glb.
json OutputDocument(const fs::path& path) {
    const std::string bytes = ReadText(path);
    if (!IsGlb(path))
        return json::parse(bytes);
    // A GLB has a 12-byte header, then the JSON chunk's length at byte 12 and its type at byte 16,
    // so the JSON text starts at byte 20. Copying the length straight into an integer relies on a
    // little-endian host. Spaces that pad the chunk do no harm to the parser.
    std::uint32_t length = 0;
    std::memcpy(&length, bytes.data() + 12, sizeof length);
    return json::parse(bytes.substr(20, length));
}

// Reads the output through a second library, apart from the validator and from OutputDocument. A
// failed load is recorded with the loader's error text but doesn't stop the test, so a caller must
// assert list sizes before it indexes into the returned model.
tinygltf::Model LoadWithTinygltf(const fs::path& path) {
    tinygltf::TinyGLTF loader;
    tinygltf::Model model;
    std::string err;
    std::string warn;
    const bool loaded = IsGlb(path) ? loader.LoadBinaryFromFile(&model, &err, &warn, path.string())
                                    : loader.LoadASCIIFromFile(&model, &err, &warn, path.string());
    EXPECT_TRUE(loaded) << err;
    return model;
}

// Follows accessor to buffer view to buffer and copies the floats out. The at() calls throw on a
// bad index, including a buffer view of -1, which the cast turns into a huge number.
std::vector<float> AccessorFloats(const tinygltf::Model& model, int index) {
    const tinygltf::Accessor& accessor = model.accessors.at(static_cast<std::size_t>(index));
    const tinygltf::BufferView& view =
        model.bufferViews.at(static_cast<std::size_t>(accessor.bufferView));
    const tinygltf::Buffer& buffer = model.buffers.at(static_cast<std::size_t>(view.buffer));
    EXPECT_EQ(accessor.componentType, TINYGLTF_COMPONENT_TYPE_FLOAT);
    // A stride of 0 means tightly packed values, which the single memcpy below depends on.
    EXPECT_EQ(view.byteStride, 0u);
    // Tells just two shapes apart: three floats for VEC3 and one for whatever else, enough for
    // translations and times.
    const std::size_t components = accessor.type == TINYGLTF_TYPE_VEC3 ? 3 : 1;
    std::vector<float> values(accessor.count * components);
    const std::size_t start = view.byteOffset + accessor.byteOffset;
    // Checked before the copy so that a wrong offset or count can't read past the buffer. The
    // empty result then also fails the caller's check on size or contents.
    if (start + values.size() * sizeof(float) > buffer.data.size()) {
        ADD_FAILURE() << "accessor " << index << " runs past its buffer";
        return {};
    }
    std::memcpy(values.data(), buffer.data.data() + start, values.size() * sizeof(float));
    return values;
}

void ExpectValid(const fs::path& path) {
    fixture::ExpectValidGltf(path);
}

// A spring rig with a mesh, a material with an extension, extras, and two
// buffers; the upper attach bone is placed by a matrix (a quarter turn
// round x, scale 2).
json SpringDocument() {
    // The matrix is column-major: its columns are (2,0,0), (0,0,2), (0,-2,0) and the translation
    // (0,0.5,0), so y turns to z and z to -y, each doubled. The buffers have no uri yet;
    // ImportSpring adds one where the input kind needs it. Node order matters, as the export test
    // names the keyed nodes by index: 1, 2, 4 and 5.
    return json::parse(R"({
      "asset": {"version": "2.0", "generator": "vibrel tests"},
      "extensionsUsed": ["KHR_materials_emissive_strength"],
      "extras": {"note": "kept as it was"},
      "scene": 0,
      "scenes": [{"name": "Scene", "nodes": [0]}],
      "nodes": [
        {"name": "FMaster_1", "translation": [0, 1, 0], "children": [1, 2, 3], "mesh": 0,
         "extras": {"role": "master"}},
        {"name": "FAttach_u_1"},
        {"name": "FAttach_o_1", "matrix": [2, 0, 0, 0, 0, 0, 2, 0, 0, -2, 0, 0, 0, 0.5, 0, 1]},
        {"name": "FSDummy_1", "translation": [0, 0.125, 0], "children": [4, 5]},
        {"name": "FS_0001_1", "translation": [0, 0.25, 0]},
        {"name": "FS_0002_1", "translation": [0.1, 0.375, 0]}
      ],
      "meshes": [{"name": "Coil", "primitives": [{"attributes": {"POSITION": 0}, "material": 0}]}],
      "materials": [{"name": "Steel", "emissiveFactor": [1, 1, 1],
                     "extensions": {"KHR_materials_emissive_strength": {"emissiveStrength": 2}}}],
      "accessors": [
        {"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
         "min": [0, 0, 0], "max": [1, 1, 0]},
        {"bufferView": 1, "componentType": 5126, "count": 2, "type": "SCALAR",
         "min": [0.5], "max": [2]}
      ],
      "bufferViews": [{"buffer": 0, "byteLength": 36, "target": 34962},
                      {"buffer": 1, "byteLength": 8}],
      "buffers": [{"name": "coil", "byteLength": 36}, {"byteLength": 8}]
    })");
}

// Copies the floats in the host's byte order, which has to be little-endian to be valid glTF data.
std::vector<unsigned char> FloatBytes(const std::vector<float>& values) {
    std::vector<unsigned char> bytes(values.size() * sizeof(float));
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// Three corners of a triangle, 9 floats or 36 bytes. They must agree with accessor 0 and buffer 0
// of SpringDocument: count 3, min (0,0,0), max (1,1,0).
const std::vector<unsigned char> kCoilBytes = FloatBytes({0, 0, 0, 1, 0, 0, 0, 1, 0});
// Two scalars, 8 bytes, agreeing with accessor 1 and its bounds 0.5 and 2.
const std::vector<unsigned char> kExtraBytes = FloatBytes({0.5f, 2});

// Turns each group of three bytes into four characters. The coil's 36 bytes give 48 characters
// without padding; the 8 extra bytes end in a group of two and give 12 characters, the last one
// "=".
std::string Base64(const std::vector<unsigned char>& bytes) {
    static const char* const kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // Packs up to three bytes into 24 bits, first byte highest. Bytes missing from the last
        // group stay zero, as Base64 requires for the bits left over.
        unsigned v = static_cast<unsigned>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            v |= static_cast<unsigned>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size())
            v |= bytes[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        // The third character needs a second input byte and the fourth needs a third one; without
        // it the place is filled with "=".
        out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kAlphabet[v & 63] : '=';
    }
    return out;
}

// The order counts: RoundTripName uses the value as an index into its own list of names.
enum class InputKind { GltfWithFiles, GltfWithDataUris, Glb };

// One case of the export test: how the spring rig is stored on disk, and the file to write, whose
// extension picks the format.
struct RoundTrip {
    InputKind input;
    const char* output;  // file name
};

// GoogleTest takes only letters, digits and underscores in a parameter's name, hence the dot is
// replaced: files to "out.gltf" becomes "GltfWithFiles_to_out_gltf".
std::string RoundTripName(const ::testing::TestParamInfo<RoundTrip>& info) {
    const char* input[] = {"GltfWithFiles", "GltfWithDataUris", "Glb"};
    std::string out = info.param.output;
    std::replace(out.begin(), out.end(), '.', '_');
    return std::string(input[static_cast<int>(info.param.input)]) + "_to_" + out;
}

// Runs the same rig through each pairing of input kind and output name. ImportSpring must come
// first in a test, since it fills the model, input_ and inputBytes_.
class Export : public GltfTest, public ::testing::WithParamInterface<RoundTrip> {
protected:
    // Writes the spring rig as the parameter asks and imports it.
    SceneFile ImportSpring(json document, InputKind kind) {
        // The document was passed by value, so the uris added through this reference don't reach
        // the caller's copy. The caller compares with scene.document instead, which has them.
        auto& buffers = document["buffers"];
        switch (kind) {
            case InputKind::GltfWithFiles:
                Write("coil.bin", std::string(kCoilBytes.begin(), kCoilBytes.end()));
                Write("extra.bin", std::string(kExtraBytes.begin(), kExtraBytes.end()));
                buffers[0]["uri"] = "coil.bin";
                buffers[1]["uri"] = "extra.bin";
                input_ = Write("rig.gltf", document.dump(2));
                break;
            // The two buffers use the two media types glTF allows for embedded buffers, so reading
            // is tried with both.
            case InputKind::GltfWithDataUris:
                buffers[0]["uri"] = "data:application/octet-stream;base64," + Base64(kCoilBytes);
                buffers[1]["uri"] = "data:application/gltf-buffer;base64," + Base64(kExtraBytes);
                input_ = Write("rig.gltf", document.dump(2));
                break;
            // Buffer 0 is left without a uri, which in a GLB means the BIN chunk, while buffer 1
            // stays in a file of its own. The case thus mixes both kinds of storage.
            case InputKind::Glb:
                buffers[1]["uri"] = "extra.bin";
                Write("extra.bin", std::string(kExtraBytes.begin(), kExtraBytes.end()));
                input_ = Write("rig.glb", MakeGlb(document.dump(), std::string(kCoilBytes.begin(),
                                                                               kCoilBytes.end())));
                break;
        }
        // Taken before the import, so that a later comparison covers both the import and the
        // export.
        inputBytes_ = ReadText(input_);
        return ImportModel(input_, model_);
    }

    fs::path input_;
    std::string inputBytes_;
};

// Stores keys at ticks 0, step, 2 * step and so on; a count of 1 gives one key at tick 0. The
// value comes from a plain function pointer, so a lambda passed here can't capture anything.
void AddKeys(simhost::Bone& bone, int count, int step, Vector (*value)(int frame)) {
    for (int frame = 0; frame < count; ++frame)
        bone.Translate().StoreValue(Time::FromTicks(frame * step), value(frame), 0);
}

// The translation expected in the file: the node's rest position in metres plus the key in
// centimetres. A rest of 0.25 and a key of 1 give 0.26. The sum is made in double and rounded to
// float once, because the tests compare for exact equality; adding in float could differ in the
// last bit.
float Sample(float restMetres, float keyCentimetres) {
    return static_cast<float>(static_cast<double>(restMetres) +
                              static_cast<double>(keyCentimetres) / 100.0);
}

TEST_P(Export, WritesTheInputSceneWithOneAnimationOfTheKeys) {
    const RoundTrip& param = GetParam();
    const json original = SpringDocument();
    const SceneFile scene = ImportSpring(original, param.input);
    // Compared against below in place of the original, as it also holds the uris that ImportSpring
    // added.
    const json input = scene.document;

    // Enough keys to cross the channels' blocks and the writer's buffers.
    constexpr int kFrames = 5000;
    // Repeats every 7 frames between about 9.8 and 15.8 cm. The periods of the three long channels
    // are 7, 5 and 3, so samples mixed up between bones would show.
    auto bounce = [](int f) { return Vector{0, 9.80700016f + static_cast<float>(f % 7), 0}; };
    // A single key gives this bone a tick list unlike the others', which the check on shared
    // inputs below needs.
    AddKeys(*model_.Find("FAttach_u_1"), 1, kFrameTicks, [](int) { return Vector{}; });
    AddKeys(*model_.Find("FAttach_o_1"), kFrames, kFrameTicks, bounce);
    AddKeys(*model_.Find("FS_0001_1"), kFrames, kFrameTicks, [](int f) {
        return Vector{0.5f, 18.493f * static_cast<float>(f % 5), -0.25f};
    });
    AddKeys(*model_.Find("FS_0002_1"), kFrames, kFrameTicks, [](int f) {
        return Vector{0, 28.026001f - static_cast<float>(f % 3), 0};
    });

    const fs::path out = dir_ / param.output;
    ExportAnimated(scene, model_, out);
    ExpectValid(out);
    EXPECT_EQ(ReadText(input_), inputBytes_);
    EXPECT_EQ(FilesInDir().count(out.filename().string()), 1u);

    // The animation: one LINEAR translation channel per keyed bone, in model order.
    const tinygltf::Model written = LoadWithTinygltf(out);
    ASSERT_EQ(written.animations.size(), 1u);
    const tinygltf::Animation& animation = written.animations[0];
    EXPECT_EQ(animation.name, "Vibrel");
    const std::vector<std::string> keyed{"FAttach_u_1", "FAttach_o_1", "FS_0001_1", "FS_0002_1"};
    // Indices into SpringDocument's nodes, in step with the names above. Nodes 0 and 3 get no keys
    // and so must have no channel.
    const std::vector<int> nodes{1, 2, 4, 5};
    ASSERT_EQ(animation.channels.size(), keyed.size());
    ASSERT_EQ(animation.samplers.size(), keyed.size());
    for (std::size_t c = 0; c < keyed.size(); ++c) {
        SCOPED_TRACE(keyed[c]);
        const tinygltf::AnimationChannel& channel = animation.channels[c];
        EXPECT_EQ(channel.target_node, nodes[c]);
        EXPECT_EQ(channel.target_path, "translation");
        const tinygltf::AnimationSampler& sampler =
            animation.samplers.at(static_cast<std::size_t>(channel.sampler));
        EXPECT_EQ(sampler.interpolation, "LINEAR");
        const std::vector<float> times = AccessorFloats(written, sampler.input);
        const std::vector<float> values = AccessorFloats(written, sampler.output);
        const simhost::VectorChannel& keys = model_.Find(keyed[c])->Translate();
        // Indexed by node, not by channel, so it is looked up through the node list.
        const Vector rest = scene.restTranslation[static_cast<std::size_t>(nodes[c])];
        // These two are assertions because the callback below indexes both lists by key number
        // without a check.
        ASSERT_EQ(times.size(), keys.KeyCount());
        ASSERT_EQ(values.size(), 3 * keys.KeyCount());
        std::size_t i = 0;
        keys.ForEachKey([&](const simhost::Key& key) {
            // Exact equality holds because the division is done in double and narrowed once: tick
            // 5400 becomes the float nearest to 0.04.
            EXPECT_EQ(times[i], static_cast<float>(key.tick / kTicksPerSecond)) << i;
            EXPECT_EQ(values[3 * i], Sample(rest.x, key.x)) << i;
            EXPECT_EQ(values[3 * i + 1], Sample(rest.y, key.y)) << i;
            EXPECT_EQ(values[3 * i + 2], Sample(rest.z, key.z)) << i;
            ++i;
        });
    }
    // Equal ticks share one input accessor.
    EXPECT_NE(animation.samplers[0].input, animation.samplers[1].input);
    // The three bones with 5000 keys on the same ticks refer to one list of times, while the bone
    // with one key has its own.
    EXPECT_EQ(animation.samplers[1].input, animation.samplers[2].input);
    EXPECT_EQ(animation.samplers[2].input, animation.samplers[3].input);
    // Rest values: the matrix's translation, the node's own, and none.
    EXPECT_EQ(scene.restTranslation[2], (Vector{0, 0.5f, 0}));
    EXPECT_EQ(scene.restTranslation[5], (Vector{0.1f, 0.375f, 0}));
    EXPECT_EQ(scene.restTranslation[1], (Vector{}));

    // The input scene is still there as it was.
    const json document = OutputDocument(out);
    // The four lists left out here may grow or change and are checked separately below. The other
    // members, such as extras, materials and extensionsUsed, must come back equal.
    for (const auto& [key, value] : input.items()) {
        if (key == "nodes" || key == "accessors" || key == "bufferViews" || key == "buffers")
            continue;
        EXPECT_EQ(document.at(key), value) << key;
    }
    // Old entries must keep their index as well as their contents, since meshes and other
    // accessors refer to them by number. New entries may only follow them.
    for (const char* list : {"accessors", "bufferViews"})
        for (std::size_t i = 0; i < input[list].size(); ++i)
            EXPECT_EQ(document[list].at(i), input[list][i]) << list << " " << i;
    ASSERT_EQ(document["nodes"].size(), input["nodes"].size());
    for (std::size_t i = 0; i < input["nodes"].size(); ++i) {
        // Node 2 is the one with both a matrix and keys. glTF doesn't allow a matrix on an
        // animated node, so its change is checked on its own below.
        if (i != 2) {
            EXPECT_EQ(document["nodes"][i], input["nodes"][i]) << "node " << i;
        }
    }
    // The keyed matrix node now holds the same transform as translation,
    // rotation and scale.
    const json& attach = document["nodes"][2];
    EXPECT_EQ(attach.count("matrix"), 0u);
    EXPECT_EQ(attach["name"], "FAttach_o_1");
    EXPECT_EQ(attach["translation"], json::parse("[0, 0.5, 0]"));
    EXPECT_EQ(attach["scale"], json::parse("[2.0, 2.0, 2.0]"));
    ASSERT_EQ(attach["rotation"].size(), 4u);
    // A quarter turn round x is the quaternion (sin 45°, 0, 0, cos 45°), and both sine and cosine
    // are the square root of 0.5. The order in glTF is x, y, z, w.
    const double half = std::sqrt(0.5);
    EXPECT_NEAR(attach["rotation"][0].get<double>(), half, 1e-15);
    EXPECT_EQ(attach["rotation"][1].get<double>(), 0);
    EXPECT_EQ(attach["rotation"][2].get<double>(), 0);
    EXPECT_NEAR(attach["rotation"][3].get<double>(), half, 1e-15);

    // The input's buffers keep their bytes, index and members.
    ASSERT_GE(written.buffers.size(), 2u);
    const auto& coil = written.buffers[0].data;
    // May be longer than the input's 36 bytes, because a GLB output puts the animation into the
    // same buffer. Hence only the beginning is compared.
    ASSERT_GE(coil.size(), kCoilBytes.size());
    EXPECT_TRUE(std::equal(kCoilBytes.begin(), kCoilBytes.end(), coil.begin()));
    EXPECT_EQ(written.buffers[1].data, kExtraBytes);
    EXPECT_EQ(document["buffers"][0]["name"], "coil");
    // An output must stand on its own: buffers that were read from files are embedded, and no uri
    // may name a file.
    for (const json& buffer : document["buffers"]) {
        if (buffer.contains("uri")) {
            EXPECT_TRUE(buffer["uri"].get<std::string>().starts_with("data:")) << buffer.dump();
        }
    }
    // Buffer 1 was a data URI already, so its text must stay the same, media type included. Buffer
    // 0 isn't compared here because a GLB output moves it into the BIN chunk.
    if (param.input == InputKind::GltfWithDataUris) {
        EXPECT_EQ(document["buffers"][1]["uri"], input["buffers"][1]["uri"]);
    }
    if (IsGlb(out)) {
        // The animation follows the input's bytes in the BIN buffer.
        EXPECT_EQ(written.buffers.size(), 2u);
        // Having no uri is what ties the first buffer to the BIN chunk.
        EXPECT_EQ(document["buffers"][0].count("uri"), 0u);
        for (std::size_t v = input["bufferViews"].size(); v < written.bufferViews.size(); ++v)
            EXPECT_EQ(written.bufferViews[v].buffer, 0);
    } else {
        // For .gltf the animation gets a third buffer after the input's two, and the first must
        // not have grown.
        EXPECT_EQ(written.buffers.size(), 3u);
        EXPECT_EQ(written.buffers[0].data, kCoilBytes);
    }
}

// Each input kind is written to both formats. The upper-case name checks that the extension's case
// doesn't matter to the writer.
INSTANTIATE_TEST_SUITE_P(Gltf, Export,
                         ::testing::Values(RoundTrip{InputKind::GltfWithFiles, "out.gltf"},
                                           RoundTrip{InputKind::GltfWithFiles, "out.glb"},
                                           RoundTrip{InputKind::GltfWithDataUris, "out.gltf"},
                                           RoundTrip{InputKind::GltfWithDataUris, "out.glb"},
                                           RoundTrip{InputKind::Glb, "out.gltf"},
                                           RoundTrip{InputKind::Glb, "OUT.GLB"}),
                         RoundTripName);

// Comparing the whole document also proves that no empty "animations" list is added, which glTF
// would not allow.
TEST_F(GltfTest, WithoutKeysTheOutputIsTheInputDocument) {
    const std::string text = kHierarchy;
    const SceneFile scene = ImportModel(Write("rig.gltf", text), model_);
    for (const char* name : {"out.gltf", "out.glb"}) {
        SCOPED_TRACE(name);
        ExportAnimated(scene, model_, dir_ / name);
        ExpectValid(dir_ / name);
        EXPECT_EQ(OutputDocument(dir_ / name), json::parse(text));
    }
    // Without any buffer a GLB has no BIN chunk.
    std::uint32_t length = 0;
    const std::string glb = ReadText(dir_ / "out.glb");
    std::memcpy(&length, glb.data() + 12, sizeof length);
    // 12 bytes of file header and 8 of chunk header, then the JSON; any BIN chunk would make the
    // file longer.
    EXPECT_EQ(glb.size(), 20u + length);
}

TEST_F(GltfTest, ABufferIsMadeForTheAnimationWhenTheInputHasNone) {
    const SceneFile scene = ImportModel(Write("rig.gltf", kHierarchy), model_);
    AddKeys(*model_.Find("Hand"), 3, kFrameTicks, [](int f) {
        return Vector{static_cast<float>(f), 0, 0};
    });
    for (const char* name : {"out.gltf", "out.glb"}) {
        SCOPED_TRACE(name);
        ExportAnimated(scene, model_, dir_ / name);
        ExpectValid(dir_ / name);
        const tinygltf::Model written = LoadWithTinygltf(dir_ / name);
        ASSERT_EQ(written.buffers.size(), 1u);
        ASSERT_EQ(written.animations.size(), 1u);
        const tinygltf::AnimationSampler& sampler = written.animations[0].samplers.at(0);
        // Frames 0, 1 and 2 at 0.04 s each: 0, 0.04 and 0.08 s.
        EXPECT_EQ(AccessorFloats(written, sampler.input),
                  (std::vector<float>{0, static_cast<float>(kFrameTicks / kTicksPerSecond),
                                      static_cast<float>(2 * kFrameTicks / kTicksPerSecond)}));
        // Hand rests at (0.25, 0.5, 0.125). Keys of 0, 1 and 2 cm on x give 0.25, 0.26 and 0.27,
        // while y and z stay at rest but are still written for each key.
        EXPECT_EQ(AccessorFloats(written, sampler.output),
                  (std::vector<float>{0.25f, 0.5f, 0.125f, Sample(0.25f, 1), 0.5f, 0.125f,
                                      Sample(0.25f, 2), 0.5f, 0.125f}));
    }
}

// A channel shares the input of the first with the same ticks, whether it
// follows that channel or another one.
TEST_F(GltfTest, ChannelsShareTheInputOfTheirTicksInAnyOrder) {
    const SceneFile scene = ImportModel(Write("rig.gltf", kHierarchy), model_);
    auto key = [](int) { return Vector{1, 2, 3}; };
    // Four tick lists would be one too many: Root, Hand and Tip have 0, 5400, 10800, 16200; Arm
    // and Loose have 0, 10800, 21600, 32400; Leaf has the first three of Root's.
    AddKeys(*model_.Find("Root"), 4, kFrameTicks, key);
    AddKeys(*model_.Find("Arm"), 4, 2 * kFrameTicks, key);  // as many keys, other ticks
    AddKeys(*model_.Find("Hand"), 4, kFrameTicks, key);
    AddKeys(*model_.Find("Tip"), 4, kFrameTicks, key);
    AddKeys(*model_.Find("Leaf"), 3, kFrameTicks, key);  // the same ticks but fewer
    AddKeys(*model_.Find("Loose"), 4, 2 * kFrameTicks, key);
    ExportAnimated(scene, model_, dir_ / "out.glb");
    ExpectValid(dir_ / "out.glb");
    const tinygltf::Model written = LoadWithTinygltf(dir_ / "out.glb");
    ASSERT_EQ(written.animations.size(), 1u);
    std::vector<int> inputs;
    for (const tinygltf::AnimationSampler& sampler : written.animations[0].samplers)
        inputs.push_back(sampler.input);
    ASSERT_EQ(inputs.size(), 6u);
    // Hand comes after Arm, so a writer that compared a channel just with the one before it would
    // fail here, and again at Loose.
    EXPECT_EQ(inputs[2], inputs[0]);
    EXPECT_EQ(inputs[3], inputs[0]);
    EXPECT_EQ(inputs[5], inputs[1]);
    // A set drops duplicates, so a size of 3 proves the three inputs differ from one another.
    EXPECT_EQ((std::set<int>{inputs[0], inputs[1], inputs[4]}).size(), 3u);
}

// A small rig whose export fails; the output folder holds an older output.
struct BadExport {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    std::string nodes;
    // Called after the import and before the export, so it can also add bones that the input file
    // doesn't have.
    std::function<void(simhost::Model&)> keys;
    const char* output;
    // Just the beginning of the expected message; the text after it is not checked.
    std::string message;
};

// Each case goes wrong in one way, apart from the one about which fault is told first. Of the two
// matrices, the sheared one has first columns with a dot product of 0.5, so they aren't
// perpendicular, and the mirroring one has a determinant of -1, which no rotation with positive
// scale can give.
const BadExport kBadExports[] = {
    {"KeyBeforeTimeZero", R"([{"name":"A"}])",
     [](simhost::Model& m) {
         m.Find("A")->Translate().StoreValue(Time::FromTicks(-5400), {1, 0, 0}, 0);
     },
     "out.gltf", "out.gltf: bone \"A\" has a key before time 0 (tick -5400)"},
    {"TicksOnOneFloatTime", R"([{"name":"A"}])",
     [](simhost::Model& m) {
         // Near 14815 s neighbouring floats are 1/1024 s apart, about 132 ticks, so keys one tick
         // apart can't be told apart in the file. glTF needs strictly increasing times.
         m.Find("A")->Translate().StoreValue(Time::FromTicks(2000000000), {}, 0);
         m.Find("A")->Translate().StoreValue(Time::FromTicks(2000000001), {}, 0);
     },
     "out.glb",
     "out.glb: bone \"A\"'s keys at ticks 2000000000 and 2000000001 fall on the same time"},
    // A hundred ticks apart, after a key far from both: still one float.
    {"DistantTicksOnOneFloatTime", R"([{"name":"A"}])",
     [](simhost::Model& m) {
         // Counted in steps of 1/1024 s, the last two ticks lie at about 15170370.51 and
         // 15170371.27. Both round to 15170371, although they are 100 ticks apart.
         for (const std::int32_t tick : {0, 2000000018, 2000000118})
             m.Find("A")->Translate().StoreValue(Time::FromTicks(tick), {}, 0);
     },
     "out.gltf",
     "out.gltf: bone \"A\"'s keys at ticks 2000000018 and 2000000118 fall on the same time"},
    {"NotANumberKey", R"([{"name":"A","translation":[1,0,0]}])",
     [](simhost::Model& m) {
         // A sound key comes first, so the message has to name the tick of the second one and not
         // merely the bone.
         m.Find("A")->Translate().StoreValue(Time::FromTicks(0), {}, 0);
         m.Find("A")->Translate().StoreValue(Time::FromTicks(kFrameTicks),
                                             {0, std::numeric_limits<float>::quiet_NaN(), 0}, 0);
     },
     "out.gltf",
     "out.gltf: bone \"A\"'s key at tick 5400 gives a translation that is no finite float"},
    // The first fault in key order is the one told.
    {"SampleFaultBeforeTimeFault", R"([{"name":"A"}])",
     [](simhost::Model& m) {
         const float infinite = std::numeric_limits<float>::infinity();
         m.Find("A")->Translate().StoreValue(Time::FromTicks(0), {}, 0);
         // The infinite key at this tick and the time clash with the next one are both faults. The
         // sample's comes first in key order, so the message must be about that.
         m.Find("A")->Translate().StoreValue(Time::FromTicks(2000000018), {infinite, 0, 0}, 0);
         m.Find("A")->Translate().StoreValue(Time::FromTicks(2000000118), {}, 0);
     },
     "out.gltf",
     "out.gltf: bone \"A\"'s key at tick 2000000018 gives a translation that is no finite"},
    {"InfiniteKey", R"([{"name":"A"}])",
     [](simhost::Model& m) {
         m.Find("A")->Translate().StoreValue(Time::FromTicks(0),
                                             {0, 0, -std::numeric_limits<float>::infinity()}, 0);
     },
     "out.glb", "out.glb: bone \"A\"'s key at tick 0 gives a translation that is no finite float"},
    {"ShearedMatrix", R"([{"name":"A","matrix":[1,0,0,0, 0.5,1,0,0, 0,0,1,0, 0,0,0,1]}])",
     [](simhost::Model& m) { m.Find("A")->Translate().StoreValue(Time::FromTicks(0), {}, 0); },
     "out.gltf",
     "out.gltf: bone \"A\" has keys, but its node's matrix is no translation, rotation and scale"},
    {"MirroringMatrix", R"([{"name":"A","matrix":[-1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1]}])",
     [](simhost::Model& m) { m.Find("A")->Translate().StoreValue(Time::FromTicks(0), {}, 0); },
     "out.glb", "out.glb: bone \"A\" has keys, but its node's matrix is no translation"},
    {"KeyedBoneFromElsewhere", R"([{"name":"A"}])",
     [](simhost::Model& m) {
         // The bone is added after the import, so no node of the input stands behind it.
         m.AddBone("Extra").Translate().StoreValue(Time::FromTicks(0), {}, 0);
     },
     "out.gltf", "out.gltf: bone \"Extra\" has keys but is no node of rig.gltf"},
    {"UnsupportedExtension", R"([{"name":"A"}])", [](simhost::Model&) {}, "out.obj",
     "out.obj: unsupported file type \".obj\"; write .gltf or .glb"},
    {"NoExtension", R"([{"name":"A"}])", [](simhost::Model&) {}, "out",
     "out: unsupported file type \"\"; write .gltf or .glb"},
};

// GoogleTest finds this by its name and argument type and prints the case's name in place of the
// struct's raw bytes.
void PrintTo(const BadExport& bad, std::ostream* os) {
    *os << bad.name;
}

class BadExports : public GltfTest, public ::testing::WithParamInterface<BadExport> {};

TEST_P(BadExports, AreRefusedAndLeaveTheOldOutputAsItWas) {
    const BadExport& bad = GetParam();
    const fs::path input = Write("rig.gltf", Document(bad.nodes));
    const SceneFile scene = ImportModel(input, model_);
    bad.keys(model_);
    // Written before the export, so that a refusal can be shown to leave an existing file alone.
    // In the cases with a wrong extension, too, the file is there beforehand.
    const fs::path out = Write(bad.output, "an older output");
    const std::string message = ErrorOf([&] { ExportAnimated(scene, model_, out); });
    // Cuts the message to the expected length before comparing; a shorter message is kept whole
    // and so fails.
    EXPECT_EQ(message.substr(0, bad.message.size()), bad.message) << message;
    EXPECT_EQ(ReadText(out), "an older output");
    EXPECT_EQ(ReadText(input), Document(bad.nodes));
    // The exact set of names also shows that a failed export leaves no temporary file behind.
    EXPECT_EQ(FilesInDir(), (std::set<std::string>{"rig.gltf", bad.output}));
}

INSTANTIATE_TEST_SUITE_P(Gltf, BadExports, ::testing::ValuesIn(kBadExports),
                         [](const auto& test) { return std::string(test.param.name); });

// An output accessor's bounds are its samples' smallest and largest, the
// first met among equal ones: that decides the sign of a zero bound.
struct Bounds {
    const char* name;
    float rest;               // on every axis
    std::vector<float> keys;  // in tick order, on every axis
    float min;
    float max;
};

// A hundredth of it is about -1e-46, less than half the smallest float above zero (about 1.4e-45),
// so it rounds to zero and keeps its minus sign.
const float kTinyNegative = -1e-44f;  // its sample on a rest of 0 is -0

// In "Plain" the samples run from 0.5 - 0.04 = 0.46 to 0.5 + 0.025 = 0.525. On a rest of -0 a key
// of +0 gives +0 and a key of -0 gives -0; the two compare equal, so the first sample sets the
// sign of both bounds. The largest keys stay finite because they are divided by 100 before the
// rest is added.
const Bounds kBounds[] = {
    {"Plain", 0.5f, {1, -4, 2.5f, 0}, Sample(0.5f, -4), Sample(0.5f, 2.5f)},
    {"SmallKeysOnZeroRest", 0, {-1e-20f, 0, 1e-20f}, Sample(0, -1e-20f), Sample(0, 1e-20f)},
    {"ZeroFirstOnNegativeZeroRest", -0.0f, {0.0f, -0.0f}, 0.0f, 0.0f},
    {"NegativeZeroFirstOnNegativeZeroRest", -0.0f, {-0.0f, 0.0f}, -0.0f, -0.0f},
    {"ZeroFirstThenTinyNegative", 0, {0, kTinyNegative}, 0.0f, 0.0f},
    {"TinyNegativeFirst", 0, {kTinyNegative, 0}, -0.0f, -0.0f},
    {"TinyRest", 1e-25f, {-1e-23f, 0, 3}, Sample(1e-25f, -1e-23f), Sample(1e-25f, 3)},
    {"NearTheLargestFloat", 1e36f, {3e38f, -3e38f}, Sample(1e36f, -3e38f), Sample(1e36f, 3e38f)},
};

class AccessorBounds : public GltfTest, public ::testing::WithParamInterface<Bounds> {};

TEST_P(AccessorBounds, AreThoseOfTheSamples) {
    const Bounds& bounds = GetParam();
    // Written by the JSON library so that tiny values keep their precision and -0 keeps its sign
    // in the input file.
    const std::string rest = json(bounds.rest).dump();
    const SceneFile scene = ImportModel(
        Write("rig.gltf",
              Document(R"([{"name":"A","translation":[)" + rest + "," + rest + "," + rest + "]}]")),
        model_);
    for (std::size_t i = 0; i < bounds.keys.size(); ++i) {
        const float k = bounds.keys[i];
        model_.Find("A")->Translate().StoreValue(
            Time::FromTicks(static_cast<std::int32_t>(i) * kFrameTicks), {k, k, k}, 0);
    }
    ExportAnimated(scene, model_, dir_ / "out.gltf");
    const json document = OutputDocument(dir_ / "out.gltf");
    // One bone is keyed, and the last accessor is taken to be its translations, which come after
    // the times. An accessor added behind it would break this test.
    const json& accessor = document["accessors"].back();
    for (std::size_t axis = 0; axis < 3; ++axis) {
        SCOPED_TRACE(axis);
        const auto min = accessor["min"][axis].get<float>();
        const auto max = accessor["max"][axis].get<float>();
        EXPECT_EQ(min, bounds.min);
        // The equality above treats 0 and -0 as the same, so the sign needs a check of its own.
        EXPECT_EQ(std::signbit(min), std::signbit(bounds.min));
        EXPECT_EQ(max, bounds.max);
        EXPECT_EQ(std::signbit(max), std::signbit(bounds.max));
    }
}

INSTANTIATE_TEST_SUITE_P(Gltf, AccessorBounds, ::testing::ValuesIn(kBounds),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(GltfTest, OutputInAMissingFolderIsRefusedNamingTheFolder) {
    const SceneFile scene = ImportModel(Write("rig.gltf", kHierarchy), model_);
    const fs::path folder = dir_ / "nowhere";
    EXPECT_EQ(ErrorOf([&] { ExportAnimated(scene, model_, folder / "out.gltf"); }),
              "out.gltf: the folder \"" + folder.string() + "\" does not exist");
    // The export must refuse and not create the folder itself.
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(GltfTest, TheInputIsNeverTheOutput) {
    const fs::path input = Write("rig.gltf", kHierarchy);
    const SceneFile scene = ImportModel(input, model_);
    AddKeys(*model_.Find("Hand"), 2, kFrameTicks, [](int) { return Vector{1, 2, 3}; });
    // The extra "." spells the same file in another way, so comparing the two paths as plain text
    // would not be enough to protect the input.
    EXPECT_EQ(ErrorOf([&] { ExportAnimated(scene, model_, dir_ / "." / "rig.gltf"); }),
              "rig.gltf: is the model it was read from; choose another file to write");
    EXPECT_EQ(ReadText(input), kHierarchy);
    // No second file may appear either, such as a half-written temporary one.
    EXPECT_EQ(FilesInDir(), (std::set<std::string>{"rig.gltf"}));
}

TEST_F(GltfTest, AnOutputThatIsNoRegularFileIsNeverReplaced) {
    const SceneFile scene = ImportModel(Write("rig.gltf", kHierarchy), model_);
    AddKeys(*model_.Find("Hand"), 2, kFrameTicks, [](int) { return Vector{1, 2, 3}; });
    // A folder with something in it takes the output's name. The check at the end that "inside" is
    // still there shows that the folder was neither replaced nor emptied.
    fs::create_directories(dir_ / "taken.gltf" / "inside");
    const std::string message =
        ErrorOf([&] { ExportAnimated(scene, model_, dir_ / "taken.gltf"); });
    // Named with its folder, as every failure to write the file is.
    EXPECT_EQ(message,
              (dir_ / "taken.gltf").string() + ": is not a regular file; it is never replaced");
    // Names the folder's own entry and the input, so a temporary file left by the refused export
    // would fail here.
    EXPECT_EQ(FilesInDir(), (std::set<std::string>{"rig.gltf", "taken.gltf"}));
    EXPECT_TRUE(fs::is_directory(dir_ / "taken.gltf" / "inside"));
}

}  // namespace

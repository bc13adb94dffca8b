// Reading rigs from glTF and GLB: nodes become bones, buffers come only from
// below the model's folder, and bad input is refused with the model left as
// it was.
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

#include <nlohmann/json.hpp>

#include "apps/gltf/gltf_scene.h"
#include "gltf_fixture.h"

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

// `levels` nodes, each the only child of the one before.
std::string Chain(std::size_t levels) {
    // The nodes refer to each other by index in one flat list, so the JSON itself stays shallow
    // however long the chain is. A deep chain thus meets the limit on tree levels and not the one
    // on JSON nesting.
    std::string nodes = "[";
    for (std::size_t i = 0; i < levels; ++i) {
        nodes += (i > 0 ? "," : "") + std::string(R"({"name":"n)") + std::to_string(i) + '"';
        // The last node gets no children, as the index after it would name no node.
        if (i + 1 < levels)
            nodes += R"(,"children":[)" + std::to_string(i + 1) + "]";
        nodes += "}";
    }
    return Document(nodes + "]");
}

TEST_F(GltfTest, NodesBecomeBonesParentsFirstWithWorldPivotsInCentimetres) {
    const fs::path file = Write("rig.gltf", kHierarchy);
    const SceneFile scene = ImportModel(file, model_);

    // Depth first: Hand, the child of Arm, comes before Arm's sibling Tip. A parent therefore
    // always stands before its children.
    const std::vector<std::string> order{"Root", "Arm", "Hand", "Tip", "Leaf", "Loose", "Bare"};
    ASSERT_EQ(model_.Bones().size(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(model_.Bones()[i]->Name(), order[i]);

    simhost::Bone* root = model_.Find("Root");
    simhost::Bone* arm = model_.Find("Arm");
    simhost::Bone* tip = model_.Find("Tip");
    EXPECT_EQ(root->Parent(), nullptr);
    EXPECT_EQ(root->FirstChild(), arm);
    EXPECT_EQ(arm->NextSibling(), tip);
    EXPECT_EQ(tip->NextSibling(), nullptr);
    EXPECT_EQ(model_.Find("Hand")->Parent(), arm);
    EXPECT_EQ(model_.Find("Leaf")->Parent(), tip);
    // Listed in no scene and nobody's child: a root all the same.
    EXPECT_EQ(model_.Find("Loose")->Parent(), nullptr);
    EXPECT_EQ(model_.Find("Bare")->Parent(), model_.Find("Loose"));

    // Positions are metres in the file and centimetres in the model. Arm's own translation of
    // (0.5, 0.25, 0) adds 50 and 25 to Root's pivot, giving (150, 225, 300).
    EXPECT_EQ(root->Pivot(), (Vector{100, 200, 300}));
    EXPECT_EQ(arm->Pivot(), (Vector{150, 225, 300}));
    EXPECT_EQ(model_.Find("Hand")->Pivot(), (Vector{100, 125, 325}));
    EXPECT_EQ(tip->Pivot(), (Vector{175, 200, 250}));
    EXPECT_EQ(model_.Find("Leaf")->Pivot(), (Vector{175, 200, 350}));
    // 1.5625 cm is 0.015625 m, a power of two, so the comparison can be exact. Bare has no offset
    // of its own and sits on its parent.
    EXPECT_EQ(model_.Find("Loose")->Pivot(), (Vector{1.5625f, 0, 0}));
    EXPECT_EQ(model_.Find("Bare")->Pivot(), (Vector{1.5625f, 0, 0}));

    EXPECT_FALSE(scene.binary);
    EXPECT_EQ(scene.path, file);
    EXPECT_EQ(scene.document, json::parse(kHierarchy));
    EXPECT_TRUE(scene.buffers.empty());
    // Both lists are indexed by the node's place in the file. The rest translations stay as the
    // file has them, in metres and relative to the parent, and are zero for a node that moves
    // nowhere.
    ASSERT_EQ(scene.boneOfNode.size(), 7u);
    EXPECT_EQ(scene.boneOfNode[3], tip);
    EXPECT_EQ(scene.boneOfNode[6], model_.Find("Bare"));
    ASSERT_EQ(scene.restTranslation.size(), 7u);
    EXPECT_EQ(scene.restTranslation[1], (Vector{0.5f, 0.25f, 0}));
    EXPECT_EQ(scene.restTranslation[3], (Vector{0.75f, 0, -0.5f}));
    EXPECT_EQ(scene.restTranslation[6], (Vector{}));
}

TEST_F(GltfTest, WorldPositionsComposeInDoublePrecision) {
    // 1 + 1e-7 is not the float sum of the two, and a tenth is no binary fraction.
    const fs::path file =
        Write("rig.gltf", Document(R"([{"name":"A","translation":[1,0,0.1],"children":[1]},
                                      {"name":"B","translation":[1e-7,0,0.2]}])"));
    ImportModel(file, model_);
    // Near 1 the step between floats is about 1.19e-7, so a float sum would round 1 + 1e-7 up to
    // the next float, and the error would still show after the factor of 100. The reader has to
    // add and scale in double and narrow once, at the end.
    EXPECT_EQ(model_.Find("B")->Pivot().x, static_cast<float>((1.0 + 1e-7) * 100.0));
    EXPECT_EQ(model_.Find("B")->Pivot().z, static_cast<float>((0.2 + 0.1) * 100.0));
}

TEST_F(GltfTest, GlbKeepsItsJsonChunkAndBinaryBuffer) {
    const std::string document =
        Document(R"([{"name":"Root","translation":[0,0.5,0]}])",
                 R"(,"buffers":[{"byteLength":6}],"bufferViews":[{"buffer":0,"byteLength":6}])");
    // Six bytes are no whole number of words, so the chunk in the file is longer than the buffer.
    // What the scene keeps must have the buffer's byteLength, without the padding.
    const fs::path file = Write("rig.glb", MakeGlb(document, std::string("\1\2\3\4\5\6", 6)));
    const SceneFile scene = ImportModel(file, model_);
    EXPECT_TRUE(scene.binary);
    EXPECT_EQ(scene.document, json::parse(document));
    ASSERT_EQ(scene.buffers.size(), 1u);
    EXPECT_EQ(scene.buffers[0], (std::vector<unsigned char>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(model_.Find("Root")->Pivot(), (Vector{0, 50, 0}));
}

TEST_F(GltfTest, BuffersComeFromDataUrisAndFilesInsideTheFolder) {
    Write("data/mesh one.bin", "ABCD");
    // The first buffer travels inside the URI as base64. The second needs its "%20" turned back
    // into a space before the file "mesh one.bin" can be found.
    const fs::path file = Write("rig.gltf", Document(R"([{"name":"Root"}])", R"(,"buffers":[
        {"byteLength":4,"uri":"data:application/octet-stream;base64,AAECAw=="},
        {"byteLength":4,"uri":"data/mesh%20one.bin"}])"));
    const SceneFile scene = ImportModel(file, model_);
    ASSERT_EQ(scene.buffers.size(), 2u);
    EXPECT_EQ(scene.buffers[0], (std::vector<unsigned char>{0, 1, 2, 3}));
    EXPECT_EQ(scene.buffers[1], (std::vector<unsigned char>{'A', 'B', 'C', 'D'}));
}

TEST_F(GltfTest, ImagesAreNeitherDecodedNorFetchedFromOutside) {
    Write("skin.png", "not a picture at all");
    // One path climbs out of the folder and one is absolute. A buffer with such a URI is refused,
    // but images are not loaded, so these must not stop the import.
    const fs::path file = Write("model/rig.gltf", Document(R"([{"name":"Root"}])", R"(,
        "images":[{"uri":"../skin.png"},{"uri":"/etc/hostname"}])"));
    Write("model/inside.png", "not a picture either");
    EXPECT_NO_THROW(ImportModel(file, model_));
    // A model of its own for the second import, since model_ holds the bone Root from the first.
    simhost::Model other("Other");
    const fs::path inside = Write("model/inside.gltf", Document(R"([{"name":"Root"}])", R"(,
        "images":[{"uri":"inside.png"}])"));
    // Here the image does lie inside the folder, and its contents are plain text. An attempt to
    // decode it would fail and show up as an exception.
    EXPECT_NO_THROW(ImportModel(inside, other));
}

TEST_F(GltfTest, LinkOutOfTheFolderIsRefused) {
    Write("secret.bin", "SECRET!!");
    const fs::path file = Write(
        "model/rig.gltf",
        Document(R"([{"name":"Root"}])", R"(,"buffers":[{"byteLength":8,"uri":"link.bin"}])"));
    // The URI is a plain name inside the folder and passes any check of its text; only following
    // the link shows that the file lies one level above.
    fs::create_symlink(dir_ / "secret.bin", dir_ / "model" / "link.bin");
    EXPECT_EQ(ErrorOf([&] { ImportModel(file, model_); }),
              "rig.gltf: buffer 0 refers to a file outside the model's folder (\"link.bin\")");
    // The refusal must come before the first bone is added, or the caller would be left with half
    // a rig.
    EXPECT_EQ(model_.CountBones(), 0);
}

TEST_F(GltfTest, TreesUpToAThousandLevelsAreRead) {
    // Exactly the limit. Chain(1001), among the bad inputs below, is the first depth to be
    // refused.
    ImportModel(Write("rig.gltf", Chain(1000)), model_);
    ASSERT_EQ(model_.CountBones(), 1000);
    std::size_t levels = 0;
    // Counts the levels by climbing from the deepest bone to the root, which also shows that each
    // parent link was set.
    for (const simhost::Bone* b = model_.Find("n999"); b != nullptr; b = b->Parent())
        ++levels;
    EXPECT_EQ(levels, 1000u);
}

// While the model is read again and again, another thread swaps the buffer
// file with a link to a file outside the folder: every import gets the
// inside bytes or refuses, never the outside ones.
TEST_F(GltfTest, ABufferSwappedForALinkNeverBringsInOutsideBytes) {
    // Both files are eight bytes long, so a length check cannot tell them apart and only the
    // contents show which one was read.
    Write("secret.bin", "SECRET!!");
    Write("model/b.bin", "INSIDE!!");
    fs::create_symlink(dir_ / "secret.bin", dir_ / "model" / "swap.bin");
    const fs::path file =
        Write("model/rig.gltf",
              Document(R"([{"name":"Root"}])", R"(,"buffers":[{"byteLength":8,"uri":"b.bin"}])"));
    const fs::path inside = dir_ / "model" / "b.bin";
    const fs::path link = dir_ / "model" / "swap.bin";

    std::atomic<bool> done{false};
    std::atomic<int> swaps{0};
    std::thread swapper([&] {
        while (!done) {
            // RENAME_EXCHANGE swaps the two names in one step, so "b.bin" exists at every moment,
            // either as the file or as the link. With ordinary renames there would be gaps, and
            // imports would fail with a missing file, an error this test does not accept.
            if (::renameat2(AT_FDCWD, inside.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) == 0)
                ++swaps;
        }
    });
    const std::vector<unsigned char> insideBytes{'I', 'N', 'S', 'I', 'D', 'E', '!', '!'};
    const std::string refusal =
        "rig.gltf: buffer 0 refers to a file outside the model's folder (\"b.bin\")";
    int read = 0;
    int outsideBytes = 0;
    std::vector<std::string> otherErrors;
    // Half the reads walk the path part by part, as where openat2 is missing.
    for (int i = 0; i < 2000; ++i) {
        vibrel::files::WalkPartByPartForTests(i % 2 == 1);
        // A fresh model for every round, so that no bones of an earlier import are in the way.
        simhost::Model model("Rig");
        try {
            const SceneFile scene = ImportModel(file, model);
            // A successful read counts for one side or the other by its bytes. Any contents but
            // the inside ones, a mixture included, count as outside.
            ++(scene.buffers.at(0) == insideBytes ? read : outsideBytes);
        } catch (const GltfError& e) {
            // Refusing the link is a correct outcome and needs no count. Any other message is
            // kept, so that an unexpected failure is reported with its text.
            if (e.what() != refusal)
                otherErrors.push_back(e.what());
        }
    }
    // The setting outlives this loop, so it is put back for whatever runs next in the same
    // process.
    vibrel::files::WalkPartByPartForTests(false);
    // Must be set before the join, since the swapping thread runs until it sees the flag.
    done = true;
    swapper.join();
    // Without a single swap, for instance where the file system cannot exchange names, the test
    // would pass and prove nothing. The next check does the same for a reader that refuses every
    // time.
    EXPECT_GT(swaps.load(), 0);
    EXPECT_GT(read, 0);
    EXPECT_EQ(outsideBytes, 0);
    // The streamed part is evaluated only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(otherErrors.empty()) << otherErrors.size() << ", first: " << otherErrors.front();
}

TEST_F(GltfTest, NameOfABoneAlreadyInTheModelIsRefused) {
    // Lower case on purpose: the clash with "FMaster_1" must be found with letter case aside.
    model_.AddBone("fmaster_1");
    const fs::path file =
        Write("rig.gltf", Document(R"([{"name":"Spring"},{"name":"FMaster_1"}])"));
    EXPECT_EQ(ErrorOf([&] { ImportModel(file, model_); }),
              "rig.gltf: node 1's name \"FMaster_1\" is already a bone of the model");
    // Only the bone that was there before. Spring comes first in the file and has no fault, but it
    // must not be added either, so the names are checked before any node becomes a bone.
    EXPECT_EQ(model_.CountBones(), 1);
}

// Two armatures side by side (a metarig beside the rig made from it) share
// the names of their bones; only the spring rig's names are looked up, and
// a lookup finds the first bone of a name.
TEST_F(GltfTest, NamesOutsideTheRigMayRepeat) {
    const fs::path file =
        Write("rig.gltf", Document(R"([{"name":"metarig","children":[1]},{"name":"eye.L"},)"
                                   R"({"name":"rig","children":[3]},{"name":"EYE.L"}])"));
    ImportModel(file, model_);
    ASSERT_EQ(model_.CountBones(), 4);
    // The lookup ignores letter case and stops at the first match, node 1. The second eye cannot
    // be reached by name, which is why the lines below take it by its place in the list.
    EXPECT_EQ(model_.Find("eye.l"), model_.Bones()[1].get());
    EXPECT_EQ(model_.Bones()[3]->Parent(), model_.Find("rig"));
    EXPECT_EQ(model_.Bones()[3]->Name(), "EYE.L");
}

TEST_F(GltfTest, FilesThatCannotBeReadAreRefused) {
    EXPECT_EQ(ErrorOf([&] { ImportModel(dir_ / "absent.gltf", model_); }),
              "absent.gltf: no such file");
    fs::create_directory(dir_ / "folder.gltf");
    EXPECT_EQ(ErrorOf([&] { ImportModel(dir_ / "folder.gltf", model_); }),
              "folder.gltf: not a file");
    // Sparse: refused from its size alone, before a byte is read.
    const fs::path huge = Write("huge.gltf", "{}");
    // Growing the file leaves a hole, so 2 MiB of size cost hardly any disk space. The contents
    // would fail as glTF too, so the message also shows that the size is checked first.
    fs::resize_file(huge, 2u << 20);
    vibrel::gltf::ReadOptions options;
    // One byte over a whole MiB, and the message still says 1 MiB: the limit is not rounded up to
    // more than the run may use.
    options.maxMemoryBytes = (1u << 20) + 1;
    EXPECT_EQ(ErrorOf([&] { ImportModel(huge, model_, options); }),
              "huge.gltf: the file would need 2 MiB of memory, more than the 1 MiB this run may "
              "use");
    EXPECT_EQ(model_.CountBones(), 0);
}

// One refused file. The name becomes part of the test's name, where GoogleTest takes only letters,
// digits and underscores, and it must differ from the other names in the table.
struct BadInput {
    const char* name;
    std::string file;
    std::string contents;
    std::string message;  // the start of the message, or all of it
};

// Five words, 20 bytes, with no chunk data behind them. The length is whatever the caller says and
// is not worked out, so a case can make it disagree with the real size.
std::string GlbHeader(std::uint32_t magic, std::uint32_t version, std::uint32_t length,
                      std::uint32_t chunkLength, std::uint32_t chunkType) {
    std::string out;
    for (std::uint32_t v : {magic, version, length, chunkLength, chunkType})
        AppendU32(out, v);
    return out;
}

constexpr std::uint32_t kMagic = 0x46546C67;
constexpr std::uint32_t kJson = 0x4E4F534A;

// Each GLB header case spoils one field and keeps those checked before it right, so the message
// names the fault meant. Some numbers sit just past a limit: 1e39 is beyond any float, while
// 3.5e36 metres still fits and fails only as 3.5e38 centimetres, the largest float being about
// 3.4e38. In WorldBeyondDouble each scale is a valid double, but two of them multiplied give
// 1e400, which is not. The two deep trees give the same message, as the first node over the limit
// is the one reported.
const BadInput kBadInputs[] = {
    {"NotJson", "rig.gltf", "{nope", "rig.gltf: not a glTF file: it is not JSON"},
    {"JsonArray", "rig.gltf", "[1, 2]", "rig.gltf: not a glTF file: its JSON is not an object"},
    {"NoAsset", "rig.gltf", R"({"nodes":[]})", "rig.gltf: not a glTF file: it has no \"asset\""},
    {"NoVersion", "rig.gltf", R"({"asset":{}})",
     "rig.gltf: not a glTF file: its asset has no version"},
    {"Version1", "rig.gltf", R"({"asset":{"version":"1.0"}})",
     "rig.gltf: not glTF 2: its asset version is \"1.0\""},
    {"DeepJson", "rig.gltf", std::string(600, '[') + std::string(600, ']'),
     "rig.gltf: not a glTF file: its JSON nests deeper than 512 levels"},
    {"NumberBeyondDouble", "rig.gltf", Document(R"([{"name":"A","translation":[1e400,0,0]}])"),
     "rig.gltf: not a glTF file: its JSON holds a number out of range"},
    {"NodeWithoutName", "rig.gltf", Document(R"([{"name":"A"},{}])"),
     "rig.gltf: node 1 has no name"},
    {"EmptyName", "rig.gltf", Document(R"([{"name":""}])"), "rig.gltf: node 0 has no name"},
    {"NameNotText", "rig.gltf", Document(R"([{"name":7}])"), "rig.gltf: node 0 has no name"},
    {"NulInName", "rig.gltf", Document(R"([{"name":"A\u0000B"}])"),
     "rig.gltf: node 0's name holds a NUL character"},
    {"SameRigNameLetterCaseAside", "rig.gltf",
     Document(R"([{"name":"FSDummy_1"},{"name":"FSDUMMY_1"}])"),
     "rig.gltf: nodes 0 and 1 have the same name, letter case aside (\"FSDummy_1\", "
     "\"FSDUMMY_1\"); the spring rig's names must be unique"},
    {"TwoParents", "rig.gltf",
     Document(R"([{"name":"A","children":[2]},{"name":"B","children":[2]},{"name":"C"}])"),
     "rig.gltf: node 2 has two parents (nodes 0 and 1)"},
    {"ChildTwice", "rig.gltf", Document(R"([{"name":"A","children":[1,1]},{"name":"B"}])"),
     "rig.gltf: node 0 lists child 1 twice"},
    {"Cycle", "rig.gltf",
     Document(R"([{"name":"R"},{"name":"A","children":[2]},{"name":"B","children":[1,3]},
                 {"name":"C"}])"),
     "rig.gltf: node 1 is part of a cycle of nodes"},
    {"OwnChild", "rig.gltf", Document(R"([{"name":"R"},{"name":"A","children":[1]}])"),
     "rig.gltf: node 1 is part of a cycle of nodes"},
    {"ChildOutOfRange", "rig.gltf", Document(R"([{"name":"A","children":[5]}])"),
     "rig.gltf: node 0 has child 5, which is not a node"},
    {"NegativeChild", "rig.gltf", Document(R"([{"name":"A","children":[-1]}])"),
     "rig.gltf: node 0 has child -1, which is not a node"},
    {"ShortTranslation", "rig.gltf", Document(R"([{"name":"A","translation":[1,2]}])"),
     "rig.gltf: node 0's translation is not a list of 3 numbers"},
    {"TextInTranslation", "rig.gltf", Document(R"([{"name":"A","translation":[1,"2",3]}])"),
     "rig.gltf: node 0's translation is not a list of 3 numbers"},
    {"ShortRotation", "rig.gltf", Document(R"([{"name":"A","rotation":[0,0,1]}])"),
     "rig.gltf: node 0's rotation is not a list of 4 numbers"},
    {"ScaleNotList", "rig.gltf", Document(R"([{"name":"A","scale":2}])"),
     "rig.gltf: node 0's scale is not a list of 3 numbers"},
    {"ShortMatrix", "rig.gltf", Document(R"([{"name":"A","matrix":[1,0,0,0]}])"),
     "rig.gltf: node 0's matrix is not a list of 16 numbers"},
    {"MatrixAndTranslation", "rig.gltf",
     Document(R"([{"name":"A","matrix":[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1],"translation":[1,0,0]}])"),
     "rig.gltf: node 0 has both a matrix and translation, rotation or scale"},
    {"ProjectiveMatrix", "rig.gltf",
     Document(R"([{"name":"A","matrix":[1,0,0,0.5,0,1,0,0,0,0,1,0,0,0,0,1]}])"),
     "rig.gltf: node 0's matrix is not an affine transform"},
    {"TranslationBeyondFloat", "rig.gltf", Document(R"([{"name":"A","translation":[0,1e39,0]}])"),
     "rig.gltf: node 0's translation is out of range"},
    {"CentimetresBeyondFloat", "rig.gltf", Document(R"([{"name":"A","translation":[0,0,3.5e36]}])"),
     "rig.gltf: node 0's world position is out of range"},
    {"WorldBeyondDouble", "rig.gltf",
     Document(R"([{"name":"A","scale":[1e200,1e200,1e200],"children":[1]},
                 {"name":"B","scale":[1e200,1e200,1e200],"children":[2]},
                 {"name":"C","translation":[1,0,0]}])"),
     "rig.gltf: node 2's world position is out of range"},
    {"BufferClimbsOut", "rig.gltf",
     Document(R"([{"name":"A"}])", R"(,"buffers":[{"byteLength":4,"uri":"../secret.bin"}])"),
     "rig.gltf: buffer 0 refers to a file outside the model's folder (\"../secret.bin\")"},
    {"BufferClimbsOutEncoded", "rig.gltf",
     Document(R"([{"name":"A"}])", R"(,"buffers":[{"byteLength":4,"uri":"%2E%2E/secret.bin"}])"),
     "rig.gltf: buffer 0 refers to a file outside the model's folder"},
    {"BufferAbsolute", "rig.gltf",
     Document(R"([{"name":"A"}])", R"(,"buffers":[{"byteLength":4,"uri":"/etc/hostname"}])"),
     "rig.gltf: buffer 0 refers to a file outside the model's folder (\"/etc/hostname\")"},
    {"BufferMissing", "rig.gltf",
     Document(R"([{"name":"A"}])", R"(,"buffers":[{"byteLength":4,"uri":"missing.bin"}])"),
     "rig.gltf: buffer 0 refers to a missing file (\"missing.bin\")"},
    {"BufferWithoutLength", "rig.gltf",
     Document(R"([{"name":"A"}])",
              R"(,"buffers":[{"uri":"data:application/octet-stream;base64,AAAA"}])"),
     "rig.gltf: glTF error: "},
    {"GlbTooShort", "rig.glb", std::string("glTF\2\0\0\0", 8),
     "rig.glb: bad GLB header: the file is too short"},
    {"GlbWrongMagic", "rig.glb", GlbHeader(0x46546C66, 2, 20, 0, kJson),
     "rig.glb: bad GLB header: it does not start with \"glTF\""},
    {"GlbVersion1", "rig.glb", GlbHeader(kMagic, 1, 20, 0, kJson),
     "rig.glb: bad GLB header: version 1, not 2"},
    {"GlbLengthNotFileSize", "rig.glb", GlbHeader(kMagic, 2, 24, 0, kJson),
     "rig.glb: bad GLB header: it gives a length of 24 bytes, but the file has 20"},
    {"GlbFirstChunkNotJson", "rig.glb", GlbHeader(kMagic, 2, 20, 0, 0x004E4942),
     "rig.glb: bad GLB header: the first chunk is not JSON"},
    {"GlbJsonPastTheEnd", "rig.glb", GlbHeader(kMagic, 2, 20, 8, kJson),
     "rig.glb: bad GLB header: the JSON chunk runs past the end of the file"},
    {"GlbJsonNotJson", "rig.glb", MakeGlb("nope"), "rig.glb: not a glTF file: it is not JSON"},
    {"TreeOneLevelTooDeep", "rig.gltf", Chain(1001),
     "rig.gltf: node 1000 lies 1001 levels deep; models of at most 1000 levels are read"},
    {"TreeFarTooDeep", "rig.gltf", Chain(100000),
     "rig.gltf: node 1000 lies 1001 levels deep; models of at most 1000 levels are read"},
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of BadInput.
// Without it a failing case would be shown as a dump of the struct's bytes.
void PrintTo(const BadInput& bad, std::ostream* os) {
    *os << bad.name;
}

// Joins the folder and model of the fixture with a parameter, so every bad input runs as a test of
// its own with a new model.
class BadInputs : public GltfTest, public ::testing::WithParamInterface<BadInput> {};

TEST_P(BadInputs, AreRefusedAndLeaveTheModelEmpty) {
    const BadInput& input = GetParam();
    const fs::path file = Write(input.file, input.contents);
    const std::string message = ErrorOf([&] { ImportModel(file, model_); });
    // Only the start is compared, because some messages go on with text that is not fixed here,
    // such as what follows "glTF error: ". The whole message is printed on failure.
    EXPECT_EQ(message.substr(0, input.message.size()), input.message) << message;
    // Every refusal has to be a single line, also where the text comes from a library underneath.
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    EXPECT_EQ(model_.CountBones(), 0);
}

// Names each test after its case and not by its index, so adding a case in the middle of the table
// leaves the names of the others unchanged.
INSTANTIATE_TEST_SUITE_P(Gltf, BadInputs, ::testing::ValuesIn(kBadInputs),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace

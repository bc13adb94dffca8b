// Reading a rig from a glTF 2.0 file into the replacement host's scene, and
// writing the scene back with the baked keys as one animation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "apps/common/input_file.h"
#include "simhost/plugin/scene.h"

namespace vibrel::gltf {

// A file that cannot be read as a rig or written as glTF. The message names
// the file and says what is wrong, ready to show a person.
class GltfError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The most nodes a model may have: far more than any rig, few enough that
// reading them stays within a desktop's memory.
inline constexpr std::size_t kMaxNodes = 1'000'000;
inline constexpr std::uint64_t kNoMemoryLimit = std::numeric_limits<std::uint64_t>::max();

// What one import may take, and what it reads. The memory counts the
// model's file, its parsed JSON (estimated as it is parsed) and the bytes of
// every buffer, each before it is taken; images are never read.
struct ReadOptions {
    std::size_t maxNodes = kMaxNodes;
    std::uint64_t maxMemoryBytes = kNoMemoryLimit;
    // False for a look at the rig alone: the buffers are checked and counted
    // as ever, but their files and a GLB's BIN chunk are not read, and
    // `buffers` stays empty (such a scene cannot be exported).
    bool bufferBytes = true;
};

// What an import keeps of the input so that the export can write the input
// scene unchanged beside the new animation.
struct SceneFile {
    std::filesystem::path path;
    bool binary = false;      // .glb
    nlohmann::json document;  // the glTF JSON as read
    // The bytes of every buffer, in buffer order (external files and data
    // URIs resolved, the GLB binary chunk for a buffer without URI).
    std::vector<std::vector<unsigned char>> buffers;
    // For node i: the bone made from it, and its rest translation in metres.
    std::vector<simhost::Bone*> boneOfNode;
    std::vector<Vector> restTranslation;
    // Every file the import read or refers to: the model first, then its
    // buffer and image files, so that no output can be one of them.
    std::vector<vibrel::files::FileIdentity> inputs;
    // The memory the import counted against its limit and still holds.
    std::uint64_t memoryBytes = 0;
};

// Adds every node of `path` to `model` as a bone: its name, its children in
// file order, its pivot the rest world position in centimetres (metres x 100).
// Bones are added parents first, roots in node order. Throws GltfError for a
// missing, unreadable, malformed or non-glTF file, one past the `options`' limits (more
// nodes, or more memory), nodes without a name, two nodes of one name that
// the spring rig uses (a master, attach bone, dummy or segment; letter case
// aside, also against bones already in `model`; other names may repeat), a node cycle
// or a node with two parents, a tree deeper than 1000 levels, and NaN or
// infinite transforms; `model` is then left as it was. Buffer files are
// read only from below the model's folder, through no link; their URIs are
// percent-decoded and their "." and ".." parts resolved by name first.
// Images are never read. The file and a GLB's BIN chunk are each read once,
// straight into the memory that keeps them.
SceneFile ImportModel(const std::filesystem::path& path, simhost::Model& model,
                      const ReadOptions& options = {});

// Parses glTF or GLB bytes the same way; `path` names them in messages and
// resolves relative buffer URIs. Used by the fuzzers.
SceneFile ImportModelFromBytes(const std::filesystem::path& path,
                               const std::vector<unsigned char>& bytes, simhost::Model& model,
                               const ReadOptions& options = {});

// Writes `scene` to `out` (.gltf with embedded buffers or .glb, by extension)
// with one animation named "Vibrel": for every bone of `model` that has keys,
// a LINEAR translation channel with one sample per key (seconds = ticks /
// 135000, value = rest translation + key / 100). Channels with equal ticks
// share their times. Without any keys no animation is added. An animation
// named "Vibrel" in the input (an earlier bake) is replaced, with what only
// it used; other animations stay. Relative image URIs are rewritten for the
// output's folder, or the write is refused naming the image. In a .glb the
// animation follows buffer 0 in the BIN chunk; in a .gltf it is a buffer of
// its own. A keyed node's matrix becomes translation, rotation and scale.
// Keys stream from the channels into the file; only the ticks of channels
// that may share times are held while they are compared. The file appears
// complete or not at all (temporary file renamed into place); the input file
// is never written. Throws GltfError.
void ExportAnimated(const SceneFile& scene, const simhost::Model& model,
                    const std::filesystem::path& out);

// How many animations of `scene` are named "Vibrel", as a bake's is, but
// cannot be one (they move other bones, or not by translation): the export
// keeps them beside the new bake.
std::size_t OwnAnimationsNamedAsABake(const SceneFile& scene);

}  // namespace vibrel::gltf

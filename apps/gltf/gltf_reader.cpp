// Reading a rig from glTF or GLB: the file is read once, a GLB file's
// chunks each straight into the memory that keeps them, the JSON is parsed
// once within the import's limits, the buffers are weighed before any is
// read, and the nodes become bones only once every one of them has been
// checked.
#include "apps/gltf/gltf_scene.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "apps/common/glb.h"
#include "apps/common/input_file.h"
#include "apps/gltf/gltf_internal.h"
#include "apps/gltf/gltf_reading.h"
#include "rig/naming.h"

namespace vibrel::gltf {
namespace {

namespace fs = std::filesystem;
using internal::Fail;
using internal::FitsFloat;
using internal::HasExtension;
using internal::kMatrixOrigin;
using internal::kMatrixSize;
using internal::Mat3;
using internal::MemoryBudget;
using internal::Quoted;
using internal::RotationScale;
using internal::Vec3;
using nlohmann::json;

// Levels of the node tree, the root's counted as the first.
constexpr std::size_t kMaxTreeLevels = 1000;

// ---------------------------------------------------------------- files

using vibrel::files::FileIdentity;
using vibrel::files::ReadFailure;

// Where the model's bytes come from, in order: its file, or bytes in memory.
class ModelSource {
public:
    virtual ~ModelSource() = default;
    virtual std::uint64_t Size() const = 0;
    // The next `size` bytes; throws GltfError when they cannot be had.
    virtual void Read(unsigned char* into, std::size_t size) = 0;
};

class FileSource final : public ModelSource {
public:
    FileSource(const fs::path& path, vibrel::files::OpenFile file)
        : path_(path), file_(std::move(file)) {}
    std::uint64_t Size() const override { return file_.Size(); }
    void Read(unsigned char* into, std::size_t size) override {
        ReadFailure failure;
        if (!file_.ReadExactly(into, size, failure))
            Fail(path_, failure.reason);
    }

private:
    // A reference, not a copy: the path must outlive the source. ImportModel's does, since the
    // caller holds it for the whole call.
    const fs::path& path_;
    vibrel::files::OpenFile file_;
};

class MemorySource final : public ModelSource {
public:
    explicit MemorySource(std::span<const unsigned char> bytes) : bytes_(bytes) {}
    std::uint64_t Size() const override { return bytes_.size(); }
    void Read(unsigned char* into, std::size_t size) override {
        // Compared with what is left, because at_ + size could wrap round. at_ moves only after
        // this check, so it never passes the end and the subtraction cannot go below zero.
        if (size > bytes_.size() - at_)
            throw GltfError("the bytes end early");
        // An empty span may have a null data(), which memcpy must not be given even for zero
        // bytes.
        if (size > 0)
            std::memcpy(into, bytes_.data() + at_, size);
        at_ += size;
    }

private:
    std::span<const unsigned char> bytes_;
    std::size_t at_ = 0;
};

// The model's bytes: the JSON text, and a GLB file's BIN chunk (unless
// the buffers' bytes are not wanted; its length is known all the same).
struct ModelBytes {
    bool binary = false;
    std::vector<unsigned char> text;
    std::vector<unsigned char> bin;
    std::uint64_t binLength = 0;
};

// A GLB file after its first `head` bytes: the JSON chunk and the BIN data.
void ReadGlbChunks(const fs::path& path, std::span<const unsigned char> head, ModelSource& source,
                   ModelBytes& model, bool readBin) {
    try {
        const std::uint64_t size = source.Size();
        const std::uint64_t jsonLength = glb::JsonLength(head, size);
        // Unsigned arithmetic: it holds only while the head and the JSON chunk together fit in the
        // file's size.
        const std::uint64_t after = size - head.size() - jsonLength;
        // The header of the chunk after the JSON is fetched in the same read. With a 1000-byte
        // file, a 20-byte head and 600 bytes of JSON, 380 bytes are left, so 8 more are read; with
        // nothing after the JSON, next is 0.
        const std::size_t next =
            static_cast<std::size_t>(std::min<std::uint64_t>(after, glb::kChunkHeaderBytes));
        model.text.resize(static_cast<std::size_t>(jsonLength) + next);
        source.Read(model.text.data(), model.text.size());
        // The span looks into model.text, so the text may be cut back to the JSON only after this
        // call. The cut then keeps the next chunk's header away from the parser.
        const glb::Frame frame = glb::FrameAfterJson(
            jsonLength, std::span(model.text).subspan(static_cast<std::size_t>(jsonLength)), size);
        model.text.resize(static_cast<std::size_t>(jsonLength));
        model.binLength = frame.binLength;
        // The length is recorded before this return, so a caller that does not want the bytes
        // still learns how many there are.
        if (!readBin)
            return;
        model.bin.resize(static_cast<std::size_t>(frame.binLength));
        source.Read(model.bin.data(), model.bin.size());
    } catch (const glb::FormatError& error) {
        // Callers of the import expect GltfError with the file's name, so the GLB helper's own
        // error type is translated here.
        Fail(path, std::string("bad GLB header: ") + error.what());
    }
}

// Reads the whole model, once, after counting it against the budget.
ModelBytes ReadModel(const fs::path& path, ModelSource& source, MemoryBudget& budget,
                     bool readBin) {
    // Counted before the first allocation that depends on the file's size, so a file over the
    // limit is refused without its memory being asked for.
    budget.Take(source.Size(), "the file");
    constexpr std::size_t kHeadBytes = glb::kHeaderBytes + glb::kChunkHeaderBytes;
    std::array<unsigned char, kHeadBytes> head{};
    // A file shorter than the two headers gives a shorter head instead of a failed read; a 5-byte
    // file reads 5 bytes.
    const auto headSize =
        static_cast<std::size_t>(std::min<std::uint64_t>(source.Size(), kHeadBytes));
    source.Read(head.data(), headSize);
    const std::span<const unsigned char> first(head.data(), headSize);
    ModelBytes model;
    // Either sign is enough: a file with the magic is binary whatever it is called, and a .glb
    // without it still goes to the GLB checks rather than to the JSON parser.
    model.binary = glb::HasMagic(first) || HasExtension(path, ".glb");
    if (model.binary) {
        ReadGlbChunks(path, first, source, model, readBin);
        return model;
    }
    model.text.resize(static_cast<std::size_t>(source.Size()));
    // A source only moves forward, so the head bytes already taken are copied in and the next read
    // goes on right behind them.
    std::copy(first.begin(), first.end(), model.text.begin());
    source.Read(model.text.data() + headSize, model.text.size() - headSize);
    return model;
}

// ---------------------------------------------------------------- nodes

struct Affine {
    // Starts as the identity. Column-major: entries 0 to 2 are where the x axis goes, 3 to 5 the y
    // axis, 6 to 8 the z axis.
    Mat3 linear{1, 0, 0, 0, 1, 0, 0, 0, 1};
    Vec3 origin{0, 0, 0};
};

// The product a * b, which applies b first. Row 0 of column 1, for example, is r[3] = a[0] * b[3]
// + a[3] * b[4] + a[6] * b[5].
Mat3 Multiply(const Mat3& a, const Mat3& b) {
    Mat3 r{};
    for (std::size_t col = 0; col < 3; ++col)
        for (std::size_t row = 0; row < 3; ++row)
            r[col * 3 + row] =
                a[row] * b[col * 3] + a[3 + row] * b[col * 3 + 1] + a[6 + row] * b[col * 3 + 2];
    return r;
}

Vec3 Apply(const Mat3& m, const Vec3& v) {
    return {m[0] * v[0] + m[3] * v[1] + m[6] * v[2], m[1] * v[0] + m[4] * v[1] + m[7] * v[2],
            m[2] * v[0] + m[5] * v[1] + m[8] * v[2]};
}

// The child's transform acts first, then the parent's. With a parent that scales by 2 and sits at
// x = 1, a child at local x = 3 lands at 2 * 3 + 1 = 7. Swapping the arguments gives another
// result.
Affine Compose(const Affine& parent, const Affine& local) {
    const Vec3 moved = Apply(parent.linear, local.origin);
    return {
        Multiply(parent.linear, local.linear),
        {moved[0] + parent.origin[0], moved[1] + parent.origin[1], moved[2] + parent.origin[2]}};
}

std::string NodeLabel(std::size_t index) {
    return "node " + std::to_string(index);
}

// The node's member `key` as N finite numbers, or nothing when it is absent.
template <std::size_t N>
std::optional<std::array<double, N>> ReadNumbers(const fs::path& path, const json& node,
                                                 std::size_t index, const char* key) {
    const auto member = node.find(key);
    if (member == node.end())
        return std::nullopt;
    const std::string what = NodeLabel(index) + "'s " + key;
    if (!member->is_array() || member->size() != N)
        Fail(path, what + " is not a list of " + std::to_string(N) + " numbers");
    std::array<double, N> values{};
    for (std::size_t i = 0; i < N; ++i) {
        const json& v = (*member)[i];
        if (!v.is_number())
            Fail(path, what + " is not a list of " + std::to_string(N) + " numbers");
        values[i] = v.get<double>();
        // This checks the double only. Whether a translation also fits a float is checked in
        // ReadNode, and a world position in Import.
        if (!std::isfinite(values[i]))
            Fail(path, what + " is not finite");
    }
    return values;
}

// One node as read and checked, before any bone exists. The transform is relative to the parent,
// in metres and in double precision; only restTranslation is narrowed to float.
struct NodeData {
    std::string name;
    std::vector<std::size_t> children;
    Affine local;
    Vector restTranslation;  // metres
};

// Checks one node by itself and throws at the first fault. What takes several nodes to judge, such
// as repeated names, a second parent or a cycle, is left to CheckNames and HierarchyOrder.
NodeData ReadNode(const fs::path& path, const json& node, std::size_t index,
                  std::size_t nodeCount) {
    const std::string label = NodeLabel(index);
    if (!node.is_object())
        Fail(path, label + " is not an object");
    NodeData data;
    const auto name = node.find("name");
    if (name == node.end() || !name->is_string() || name->get_ref<const std::string&>().empty())
        Fail(path, label + " has no name");
    data.name = name->get<std::string>();
    // JSON can hold a NUL as an escape. Code that reads the name as a C string would stop there
    // and could take it for another name.
    if (data.name.find('\0') != std::string::npos)
        Fail(path, label + "'s name holds a NUL character");

    if (const auto children = node.find("children"); children != node.end()) {
        if (!children->is_array())
            Fail(path, label + "'s children are not a list");
        for (const json& child : *children) {
            if (!child.is_number_integer())
                Fail(path, label + " has a child that is not a node index");
            // A negative index is an integer too, but not an unsigned one, so it fails here. With
            // 4 nodes, 3 passes while 4 and -1 are refused. HierarchyOrder indexes its lists by
            // child without checking again.
            const bool inRange =
                child.is_number_unsigned() && child.get<std::uint64_t>() < nodeCount;
            if (!inRange)
                Fail(path, label + " has child " + child.dump() + ", which is not a node");
            data.children.push_back(child.get<std::size_t>());
        }
    }

    // All four are read before any is used, so a malformed member is refused even where it would
    // not count, and a matrix beside the other three is noticed.
    const auto matrix = ReadNumbers<kMatrixSize>(path, node, index, "matrix");
    const auto translation = ReadNumbers<3>(path, node, index, "translation");
    const auto rotation = ReadNumbers<4>(path, node, index, "rotation");
    const auto scale = ReadNumbers<3>(path, node, index, "scale");
    Vec3 rest{0, 0, 0};
    if (matrix) {
        if (translation || rotation || scale)
            Fail(path, label + " has both a matrix and translation, rotation or scale");
        const auto& m = *matrix;
        // Column-major, so these four are the bottom row, which must be exactly 0 0 0 1. Affine
        // has no place for that row, and dropping it then loses nothing.
        if (m[3] != 0 || m[7] != 0 || m[11] != 0 || m[kMatrixSize - 1] != 1)
            Fail(path, label + "'s matrix is not an affine transform");
        // The upper three entries of the first three columns; each column's fourth belongs to the
        // bottom row just checked.
        data.local.linear = {m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]};
        rest = {m[kMatrixOrigin], m[kMatrixOrigin + 1], m[kMatrixOrigin + 2]};
    } else {
        if (translation)
            rest = *translation;
        // Absent members take glTF's defaults, no rotation and a scale of 1, so a node without any
        // of them gets the identity.
        data.local.linear = RotationScale(rotation.value_or(std::array<double, 4>{0, 0, 0, 1}),
                                          scale.value_or(Vec3{1, 1, 1}));
    }
    data.local.origin = rest;
    // Must come before the casts below: converting a double outside float's range is undefined
    // behaviour.
    if (!FitsFloat(rest[0]) || !FitsFloat(rest[1]) || !FitsFloat(rest[2]))
        Fail(path, label + "'s translation is out of range");
    data.restTranslation = {static_cast<float>(rest[0]), static_cast<float>(rest[1]),
                            static_cast<float>(rest[2])};
    return data;
}

unsigned char FoldCase(char c) {
    // As the scene's bone lookup folds: ASCII letters only.
    const auto u = static_cast<unsigned char>(c);
    // Bytes above 0x7F, the parts of a UTF-8 letter, pass unchanged, so accented letters that
    // differ in case stay different.
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

std::string Folded(const std::string& name) {
    std::string folded(name.size(), '\0');
    std::transform(name.begin(), name.end(), folded.begin(),
                   [](char c) { return static_cast<char>(FoldCase(c)); });
    return folded;
}

// Whether the plug-in or this program looks the name up: the rig
// convention's masters, attach bones, dummies and segments. Only these must
// be unique; a scene of two armatures (a metarig beside its rig) repeats the
// names of its other bones.
bool IsRigName(const std::string& name) {
    const std::string folded = Folded(name);
    // Both sides are folded, so "fs_x" matches "FS_" too. A name shorter than the prefix compares
    // as unequal.
    for (const std::string_view prefix :
         {rig_naming::kMasterPrefix, rig_naming::kUpperAttachPrefix, rig_naming::kLowerAttachPrefix,
          rig_naming::kDummyPrefix, std::string_view("FS_")})
        if (folded.compare(0, prefix.size(), Folded(std::string(prefix))) == 0)
            return true;
    return false;
}

// Runs before Import adds a bone, so model.Find sees only bones the model already had. Nodes
// without a rig name skip both checks.
void CheckNames(const fs::path& path, const std::vector<NodeData>& nodes,
                const simhost::Model& model) {
    std::unordered_map<std::string, std::size_t> byName;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (!IsRigName(nodes[i].name))
            continue;
        // emplace leaves an existing entry alone, so it->second is the first node of that name and
        // the message can show both spellings, such as "FS_a" and "fs_A".
        const auto [it, added] = byName.emplace(Folded(nodes[i].name), i);
        if (!added)
            Fail(path, "nodes " + std::to_string(it->second) + " and " + std::to_string(i) +
                           " have the same name, letter case aside (" +
                           Quoted(nodes[it->second].name) + ", " + Quoted(nodes[i].name) +
                           "); the spring rig's names must be unique");
        if (model.Find(nodes[i].name) != nullptr)
            Fail(path, NodeLabel(i) + "'s name " + Quoted(nodes[i].name) +
                           " is already a bone of the model");
    }
}

// The largest size_t, which no node index can reach, so it cannot be mistaken for a parent.
constexpr std::size_t kNoParent = std::numeric_limits<std::size_t>::max();

// Node indices parents first (depth first, children in file order), roots in
// node order; fills `parent`. A tree deeper than kMaxTreeLevels is refused:
// no rig is, and whatever walks it later need not guard its stack.
std::vector<std::size_t> HierarchyOrder(const fs::path& path, const std::vector<NodeData>& nodes,
                                        std::vector<std::size_t>& parent) {
    const std::size_t count = nodes.size();
    parent.assign(count, kNoParent);
    for (std::size_t i = 0; i < count; ++i) {
        for (const std::size_t child : nodes[i].children) {
            // Tested before the general case below; otherwise a child repeated in one list would
            // be reported as having two parents, both the same node.
            if (parent[child] == i)
                Fail(path, NodeLabel(i) + " lists child " + std::to_string(child) + " twice");
            if (parent[child] != kNoParent)
                Fail(path, NodeLabel(child) + " has two parents (nodes " +
                               std::to_string(parent[child]) + " and " + std::to_string(i) + ")");
            parent[child] = i;
        }
    }
    std::vector<std::size_t> order;
    order.reserve(count);
    std::vector<bool> visited(count, false);
    std::vector<std::size_t> level(count, 0);
    std::vector<std::size_t> pending;
    for (std::size_t root = 0; root < count; ++root) {
        if (parent[root] != kNoParent)
            continue;
        pending.push_back(root);
        while (!pending.empty()) {
            const std::size_t node = pending.back();
            pending.pop_back();
            visited[node] = true;
            // A node is pushed only after its parent has been popped, so the parent's level is
            // already set. A root is at level 1, level 1000 still passes and 1001 is refused.
            level[node] = parent[node] == kNoParent ? 1 : level[parent[node]] + 1;
            if (level[node] > kMaxTreeLevels)
                Fail(path, NodeLabel(node) + " lies " + std::to_string(level[node]) +
                               " levels deep; models of at most " + std::to_string(kMaxTreeLevels) +
                               " levels are read");
            order.push_back(node);
            const auto& children = nodes[node].children;
            // Pushed in reverse because the last one in comes out first. Children 4 and 7 go in as
            // 7, 4, so 4 and everything below it are ordered before 7.
            pending.insert(pending.end(), children.rbegin(), children.rend());
        }
    }
    if (order.size() != count) {
        // Every node left over hangs below a cycle; climbing `count` steps
        // lands on it, and the cycle is named by its lowest node.
        std::size_t node = static_cast<std::size_t>(
            std::find(visited.begin(), visited.end(), false) - visited.begin());
        // The climb cannot run into kNoParent: a node with a root above it would have been
        // visited.
        for (std::size_t step = 0; step < count; ++step)
            node = parent[node];
        std::size_t lowest = node;
        // One trip round the cycle. If nodes 3 and 5 are each other's parent and 2 hangs below 3,
        // the search starts at 2, climbs into the pair and names 3. A node that is its own child
        // ends the loop at once.
        for (std::size_t n = parent[node]; n != node; n = parent[n])
            lowest = std::min(lowest, n);
        Fail(path, NodeLabel(lowest) + " is part of a cycle of nodes");
    }
    return order;
}

// Made absolute first because a bare file name has an empty parent path; this way it gives the
// current folder. If that fails, the parent as written is used.
fs::path AbsoluteFolderOf(const fs::path& model) {
    std::error_code ec;
    fs::path folder = fs::absolute(model, ec).parent_path();
    return ec ? model.parent_path() : folder;
}

// Both entry points end here. Bytes are read, parsed and given their buffers first, then the nodes
// are checked singly and together, and bones are added last. A fault found by any of these checks
// throws before this function has added a bone.
SceneFile Import(const fs::path& path, ModelSource& source, simhost::Model& model,
                 const ReadOptions& options) {
    MemoryBudget budget(path, options.maxMemoryBytes);
    SceneFile scene;
    scene.path = path;
    {
        ModelBytes bytes = ReadModel(path, source, budget, options.bufferBytes);
        scene.binary = bytes.binary;
        scene.document = internal::ParseDocument(path, bytes.text, options.maxNodes, budget);
        // The text is parsed: its memory goes back before the buffers come.
        budget.Give(bytes.text.size());
        // Swapping with an empty vector releases the storage, where clear() would keep the
        // capacity. The size is handed back to the budget first, while it is still known.
        std::vector<unsigned char>().swap(bytes.text);
        const vibrel::files::FolderReader folder(AbsoluteFolderOf(path));
        internal::BufferSource bin{std::move(bytes.bin), bytes.binLength, options.bufferBytes};
        scene.buffers = internal::LoadBuffers(path, scene.document, scene.binary, std::move(bin),
                                              folder, budget, scene.inputs);
    }
    // What is still counted once the buffers are loaded. The JSON text has been given back by now,
    // so this is not the peak.
    scene.memoryBytes = budget.Used();

    std::vector<NodeData> nodes;
    // A document without "nodes" is accepted: the lists stay empty and no bone is added.
    if (const auto list = scene.document.find("nodes"); list != scene.document.end()) {
        if (!list->is_array())
            Fail(path, "its \"nodes\" are not a list");
        nodes.reserve(list->size());
        for (std::size_t i = 0; i < list->size(); ++i)
            nodes.push_back(ReadNode(path, (*list)[i], i, list->size()));
    }
    CheckNames(path, nodes, model);
    std::vector<std::size_t> parent;
    const std::vector<std::size_t> order = HierarchyOrder(path, nodes, parent);

    std::vector<Affine> world(nodes.size());
    std::vector<Vector> pivot(nodes.size());
    for (const std::size_t i : order) {
        // The order puts parents first, so the parent's world transform is ready when its child
        // needs it.
        world[i] =
            parent[i] == kNoParent ? nodes[i].local : Compose(world[parent[i]], nodes[i].local);
        std::array<float, 3> cm{};
        for (std::size_t axis = 0; axis < cm.size(); ++axis) {
            // Scaled in double and narrowed only after the check. Positions fine on their own can
            // still overflow once the scales above them multiply; FitsFloat refuses infinity and
            // NaN alike.
            const double value = world[i].origin[axis] * kCentimetresPerMetre;
            if (!FitsFloat(value))
                Fail(path, NodeLabel(i) + "'s world position is out of range");
            cm[axis] = static_cast<float>(value);
        }
        pivot[i] = {cm[0], cm[1], cm[2]};
    }

    // Everything is checked: only now does the model change.
    scene.boneOfNode.assign(nodes.size(), nullptr);
    scene.restTranslation.resize(nodes.size());
    for (const std::size_t i : order) {
        // Parents come first here too, so the parent's bone exists already. boneOfNode keeps
        // addresses, which counts on a bone staying where it is while later ones are added.
        simhost::Bone* up = parent[i] == kNoParent ? nullptr : scene.boneOfNode[parent[i]];
        scene.boneOfNode[i] =
            &model.AddBone(nodes[i].name, up, pivot[i],
                           IsRigName(nodes[i].name) ? simhost::Model::NameUse::Unique
                                                    : simhost::Model::NameUse::MayRepeat);
        scene.restTranslation[i] = nodes[i].restTranslation;
    }
    return scene;
}

}  // namespace

namespace internal {

// Compared with what is left, so a huge request cannot wrap the sum. With a limit of 100 and 70
// used, asking for 40 is refused as needing 110. The count rises only for a request that fits, so
// used_ stays within the limit here.
void MemoryBudget::Take(std::uint64_t bytes, const std::string& what) {
    // The sum for the message is capped at kNoMemoryLimit instead of wrapping to a small number.
    if (bytes > limit_ - used_)
        Refuse(used_ + std::min(bytes, kNoMemoryLimit - used_), what);
    used_ += bytes;
}

namespace {

constexpr std::uint64_t kKiB = 1024;

// "3 MiB", "12 KiB", "100 bytes": up or down to the unit shown.
std::string SizeText(std::uint64_t bytes, bool up) {
    const std::uint64_t mib = kKiB * kKiB;
    const auto in = [&](std::uint64_t unit) {
        // The remainder test rounds up without adding to bytes, which could overflow. 1536 bytes
        // are 2 KiB up and 1 KiB down.
        return std::to_string(up ? bytes / unit + (bytes % unit != 0) : bytes / unit);
    };
    // The unit is chosen before rounding, so one byte under a MiB, rounded up, reads "1024 KiB".
    if (bytes >= mib)
        return in(mib) + " MiB";
    if (bytes >= kKiB)
        return in(kKiB) + " KiB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace

// The need is rounded up and the limit down so that the message never shows them as equal. A need
// of 1.6 MiB against a limit of 1.5 MiB reads as 2 MiB and 1 MiB.
void MemoryBudget::Refuse(std::uint64_t needed, const std::string& what) const {
    Fail(model_, what + " would need " + SizeText(needed, true) + " of memory, more than the " +
                     SizeText(limit_, false) + " this run may use");
}

}  // namespace internal

SceneFile ImportModel(const fs::path& path, simhost::Model& model, const ReadOptions& options) {
    ReadFailure failure;
    auto file = vibrel::files::OpenRegularFile(path, failure);
    if (!file)
        Fail(path, failure.reason);
    // Taken from the open file, and before the file is moved into the source.
    const FileIdentity identity = file->Identity();
    FileSource source(path, std::move(*file));
    SceneFile scene = Import(path, source, model, options);
    // The model's own file goes first in the inputs, ahead of whatever LoadBuffers put there.
    scene.inputs.insert(scene.inputs.begin(), identity);
    return scene;
}

// No file is opened for the model, so none is added to the inputs for it. The path still names it
// in messages, tells a .glb by its extension and gives the folder for buffer files. The source
// only views the bytes, which must stay unchanged during the call.
SceneFile ImportModelFromBytes(const fs::path& path, const std::vector<unsigned char>& bytes,
                               simhost::Model& model, const ReadOptions& options) {
    MemorySource source(bytes);
    return Import(path, source, model, options);
}

}  // namespace vibrel::gltf

// Reading a rig from glTF or GLB: the framing and the JSON are checked, the
// buffer and image files are reached only below the model's folder, tinygltf
// judges the rest of the document, and the nodes become bones only once
// every one of them has been checked.
#include "apps/gltf/gltf_scene.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>

#include <tiny_gltf.h>

#include "apps/common/glb.h"
#include "apps/common/input_file.h"
#include "apps/gltf/gltf_internal.h"

namespace vibrel::gltf {
namespace {

namespace fs = std::filesystem;
using internal::DisplayName;
using internal::Fail;
using internal::FitsFloat;
using internal::HasExtension;
using internal::kDataUriPrefix;
using internal::kMatrixOrigin;
using internal::kMatrixSize;
using internal::Mat3;
using internal::Quoted;
using internal::RotationScale;
using internal::Shortened;
using internal::Vec3;
using nlohmann::json;

constexpr std::uintmax_t kBytesPerMiB = 1024u * 1024u;
// Deeper JSON would only serve to exhaust the recursive parts of the parser.
constexpr std::size_t kMaxJsonDepth = 512;
// Levels of the node tree, the root's counted as the first.
constexpr std::size_t kMaxTreeLevels = 1000;

std::string MiB(std::uintmax_t bytes) {
    return std::to_string(bytes / kBytesPerMiB) + " MiB";
}

// ---------------------------------------------------------------- files

using vibrel::files::FileIdentity;
using vibrel::files::FolderReader;
using vibrel::files::ReadFailure;

std::string ReasonOf(const ReadFailure& failure) {
    return failure.kind == ReadFailure::Kind::TooLarge
               ? "file is larger than " + MiB(kMaxModelBytes)
               : failure.reason;
}

// As tinygltf decodes a URI before it asks for the file.
std::string DecodeUri(std::string_view uri) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return 0;
    };
    std::string result;
    for (std::size_t i = 0; i < uri.size(); ++i) {
        if (uri[i] == '+') {
            result += ' ';
        } else if (uri[i] == '%' && i + 2 < uri.size()) {
            result += static_cast<char>(hex(uri[i + 1]) * 16 + hex(uri[i + 2]));
            i += 2;
        } else {
            result += uri[i];
        }
    }
    return result;
}

// The folder buffer and image files may come from, held open for the whole
// import, and what was read from it. Each file is opened once, from the
// folder's descriptor, following no link, and read from that descriptor only.
struct ModelFolder {
    explicit ModelFolder(const fs::path& model);

    fs::path folder;     // absolute
    std::string prefix;  // the folder as tinygltf joins a file name to it
    FolderReader reader;
    // Buffers read ahead for clear messages, by the name tinygltf asks for.
    std::unordered_map<std::string, std::vector<unsigned char>> readAhead;
    std::vector<FileIdentity> read;
};

fs::path AbsoluteFolderOf(const fs::path& model) {
    std::error_code ec;
    fs::path folder = fs::absolute(model, ec).parent_path();
    return ec ? model.parent_path() : folder;
}

ModelFolder::ModelFolder(const fs::path& model)
    : folder(AbsoluteFolderOf(model)), prefix(folder.string()), reader(folder) {
    if (prefix.empty() || prefix.back() != '/')
        prefix += '/';
}

// tinygltf asks for "<folder>/<uri>" and then "./<uri>"; only the first gets
// a file, and only by its name below the folder.
std::string ExpandInFolder(const std::string& joined, void* user) {
    const auto& access = *static_cast<const ModelFolder*>(user);
    if (joined.size() <= access.prefix.size() ||
        joined.compare(0, access.prefix.size(), access.prefix) != 0)
        return {};
    return joined;
}

// Whether the file is there is for the read to say, from its descriptor.
bool FileExistsInFolder(const std::string& file, void*) {
    return !file.empty();
}

bool ReadFileInFolder(std::vector<unsigned char>* out, std::string* err, const std::string& file,
                      void* user) {
    auto& access = *static_cast<ModelFolder*>(user);
    const std::string relative = file.substr(access.prefix.size());
    if (const auto ahead = access.readAhead.find(relative); ahead != access.readAhead.end()) {
        *out = std::move(ahead->second);
        access.readAhead.erase(ahead);
        return true;
    }
    ReadFailure failure;
    auto bytes = access.reader.Read(relative, kMaxModelBytes, failure);
    if (!bytes) {
        if (err != nullptr)
            *err = ReasonOf(failure);
        return false;
    }
    access.read.push_back(bytes->identity);
    *out = std::move(bytes->bytes);
    return true;
}

bool RefuseToWrite(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
    if (err != nullptr)
        *err = "the importer writes no files";
    return false;
}

// Images are only carried through to the output, never looked at.
bool KeepNoImage(tinygltf::Image*, const int, std::string*, std::string*, int, int,
                 const unsigned char*, int, void*) {
    return true;
}

// ---------------------------------------------------------------- reading

// The JSON chunk of a GLB file, after checking the header and the chunks.
std::span<const unsigned char> GlbJsonChunk(const fs::path& path,
                                            std::span<const unsigned char> bytes) {
    try {
        return glb::JsonChunk(bytes);
    } catch (const glb::FormatError& error) {
        Fail(path, std::string("bad GLB header: ") + error.what());
    }
}

bool NestsDeeperThan(std::span<const unsigned char> text, std::size_t limit) {
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const unsigned char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

bool IsVersion2(const std::string& version) {
    constexpr std::string_view kMajor = "2.";
    if (!version.starts_with(kMajor) || version.size() == kMajor.size())
        return false;
    return std::all_of(version.begin() + static_cast<std::ptrdiff_t>(kMajor.size()), version.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

json ParseDocument(const fs::path& path, std::span<const unsigned char> text) {
    if (NestsDeeperThan(text, kMaxJsonDepth))
        Fail(path, "not a glTF file: its JSON nests deeper than " + std::to_string(kMaxJsonDepth) +
                       " levels");
    json document;
    try {
        document = json::parse(text.begin(), text.end());
    } catch (const json::parse_error& e) {
        Fail(path,
             "not a glTF file: it is not JSON (error at byte " + std::to_string(e.byte) + ")");
    } catch (const json::exception&) {
        Fail(path, "not a glTF file: its JSON holds a number out of range");
    }
    if (!document.is_object())
        Fail(path, "not a glTF file: its JSON is not an object");
    const auto asset = document.find("asset");
    if (asset == document.end() || !asset->is_object())
        Fail(path, "not a glTF file: it has no \"asset\"");
    const auto version = asset->find("version");
    if (version == asset->end() || !version->is_string())
        Fail(path, "not a glTF file: its asset has no version");
    if (!IsVersion2(version->get_ref<const std::string&>()))
        Fail(path,
             "not glTF 2: its asset version is " + Quoted(version->get_ref<const std::string&>()));
    return document;
}

std::string BufferFileProblem(const ReadFailure& failure) {
    switch (failure.kind) {
        case ReadFailure::Kind::Missing:
            return "refers to a missing file";
        case ReadFailure::Kind::Outside:
            return "refers to a file outside the model's folder";
        case ReadFailure::Kind::NotRegular:
            return "refers to something that is not a file";
        case ReadFailure::Kind::TooLarge:
            return "refers to a file larger than " + MiB(kMaxModelBytes);
        case ReadFailure::Kind::Unreadable:
            break;
    }
    return "refers to a file that " + failure.reason;
}

// Reads every buffer file ahead of tinygltf, for messages that say which
// buffer and why; tinygltf is then handed these bytes.
void ReadBufferFiles(const fs::path& path, const json& document, ModelFolder& access) {
    const auto buffers = document.find("buffers");
    if (buffers == document.end() || !buffers->is_array())
        return;
    for (std::size_t i = 0; i < buffers->size(); ++i) {
        const json& buffer = (*buffers)[i];
        const auto uri = buffer.is_object() ? buffer.find("uri") : buffer.end();
        if (!buffer.is_object() || uri == buffer.end() || !uri->is_string())
            continue;
        const std::string& text = uri->get_ref<const std::string&>();
        if (text.empty() || text.starts_with(kDataUriPrefix))
            continue;
        const std::string relative = DecodeUri(text);
        if (access.readAhead.contains(relative))
            continue;
        ReadFailure failure;
        auto bytes = access.reader.Read(relative, kMaxModelBytes, failure);
        if (!bytes)
            Fail(path, "buffer " + std::to_string(i) + " " + BufferFileProblem(failure) + " (" +
                           Quoted(text) + ")");
        access.read.push_back(bytes->identity);
        access.readAhead.emplace(relative, std::move(bytes->bytes));
    }
}

std::string FirstLine(const std::string& text) {
    std::size_t begin = 0;
    while (begin < text.size() && (text[begin] == '\n' || text[begin] == ' '))
        ++begin;
    std::size_t end = text.find('\n', begin);
    if (end == std::string::npos)
        end = text.size();
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\r'))
        --end;
    return text.substr(begin, end - begin);
}

// Parses with tinygltf, which judges everything but the nodes, and returns
// the bytes of every buffer.
std::vector<std::vector<unsigned char>> LoadBuffers(const fs::path& path,
                                                    std::span<const unsigned char> bytes,
                                                    std::span<const unsigned char> jsonText,
                                                    bool binary, ModelFolder& access) {
    tinygltf::TinyGLTF loader;
    loader.SetFsCallbacks(
        {&FileExistsInFolder, &ExpandInFolder, &ReadFileInFolder, &RefuseToWrite, &access});
    loader.SetImageLoader(&KeepNoImage, nullptr);
    tinygltf::Model parsed;
    std::string err;
    std::string warn;
    std::string base = access.folder.string();
    bool loaded = false;
    try {
        if (binary)
            loaded = loader.LoadBinaryFromMemory(&parsed, &err, &warn, bytes.data(),
                                                 static_cast<unsigned int>(bytes.size()), base);
        else
            loaded = loader.LoadASCIIFromString(&parsed, &err, &warn,
                                                reinterpret_cast<const char*>(jsonText.data()),
                                                static_cast<unsigned int>(jsonText.size()), base);
    } catch (const std::exception& e) {
        Fail(path, std::string("glTF error: ") + e.what());
    }
    if (!loaded) {
        const std::string line = Shortened(FirstLine(err));
        Fail(path, "glTF error: " + (line.empty() ? std::string("the file does not load") : line));
    }
    std::vector<std::vector<unsigned char>> buffers;
    buffers.reserve(parsed.buffers.size());
    for (tinygltf::Buffer& buffer : parsed.buffers)
        buffers.push_back(std::move(buffer.data));
    return buffers;
}

// ---------------------------------------------------------------- nodes

struct Affine {
    Mat3 linear{1, 0, 0, 0, 1, 0, 0, 0, 1};
    Vec3 origin{0, 0, 0};
};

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
        if (!std::isfinite(values[i]))
            Fail(path, what + " is not finite");
    }
    return values;
}

struct NodeData {
    std::string name;
    std::vector<std::size_t> children;
    Affine local;
    Vector restTranslation;  // metres
};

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
    if (data.name.find('\0') != std::string::npos)
        Fail(path, label + "'s name holds a NUL character");

    if (const auto children = node.find("children"); children != node.end()) {
        if (!children->is_array())
            Fail(path, label + "'s children are not a list");
        for (const json& child : *children) {
            if (!child.is_number_integer())
                Fail(path, label + " has a child that is not a node index");
            const bool inRange =
                child.is_number_unsigned() && child.get<std::uint64_t>() < nodeCount;
            if (!inRange)
                Fail(path, label + " has child " + child.dump() + ", which is not a node");
            data.children.push_back(child.get<std::size_t>());
        }
    }

    const auto matrix = ReadNumbers<kMatrixSize>(path, node, index, "matrix");
    const auto translation = ReadNumbers<3>(path, node, index, "translation");
    const auto rotation = ReadNumbers<4>(path, node, index, "rotation");
    const auto scale = ReadNumbers<3>(path, node, index, "scale");
    Vec3 rest{0, 0, 0};
    if (matrix) {
        if (translation || rotation || scale)
            Fail(path, label + " has both a matrix and translation, rotation or scale");
        const auto& m = *matrix;
        if (m[3] != 0 || m[7] != 0 || m[11] != 0 || m[kMatrixSize - 1] != 1)
            Fail(path, label + "'s matrix is not an affine transform");
        data.local.linear = {m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]};
        rest = {m[kMatrixOrigin], m[kMatrixOrigin + 1], m[kMatrixOrigin + 2]};
    } else {
        if (translation)
            rest = *translation;
        data.local.linear = RotationScale(rotation.value_or(std::array<double, 4>{0, 0, 0, 1}),
                                          scale.value_or(Vec3{1, 1, 1}));
    }
    data.local.origin = rest;
    if (!FitsFloat(rest[0]) || !FitsFloat(rest[1]) || !FitsFloat(rest[2]))
        Fail(path, label + "'s translation is out of range");
    data.restTranslation = {static_cast<float>(rest[0]), static_cast<float>(rest[1]),
                            static_cast<float>(rest[2])};
    return data;
}

unsigned char FoldCase(char c) {
    // As the scene's bone lookup folds: ASCII letters only.
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

std::string Folded(const std::string& name) {
    std::string folded(name.size(), '\0');
    std::transform(name.begin(), name.end(), folded.begin(),
                   [](char c) { return static_cast<char>(FoldCase(c)); });
    return folded;
}

void CheckNames(const fs::path& path, const std::vector<NodeData>& nodes,
                const simhost::Model& model) {
    std::unordered_map<std::string, std::size_t> byName;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const auto [it, added] = byName.emplace(Folded(nodes[i].name), i);
        if (!added)
            Fail(path, "nodes " + std::to_string(it->second) + " and " + std::to_string(i) +
                           " have the same name, letter case aside (" +
                           Quoted(nodes[it->second].name) + ", " + Quoted(nodes[i].name) + ")");
        if (model.Find(nodes[i].name) != nullptr)
            Fail(path, NodeLabel(i) + "'s name " + Quoted(nodes[i].name) +
                           " is already a bone of the model");
    }
}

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
            level[node] = parent[node] == kNoParent ? 1 : level[parent[node]] + 1;
            if (level[node] > kMaxTreeLevels)
                Fail(path, NodeLabel(node) + " lies " + std::to_string(level[node]) +
                               " levels deep; models of at most " + std::to_string(kMaxTreeLevels) +
                               " levels are read");
            order.push_back(node);
            const auto& children = nodes[node].children;
            pending.insert(pending.end(), children.rbegin(), children.rend());
        }
    }
    if (order.size() != count) {
        // Every node left over hangs below a cycle; climbing `count` steps
        // lands on it, and the cycle is named by its lowest node.
        std::size_t node = static_cast<std::size_t>(
            std::find(visited.begin(), visited.end(), false) - visited.begin());
        for (std::size_t step = 0; step < count; ++step)
            node = parent[node];
        std::size_t lowest = node;
        for (std::size_t n = parent[node]; n != node; n = parent[n])
            lowest = std::min(lowest, n);
        Fail(path, NodeLabel(lowest) + " is part of a cycle of nodes");
    }
    return order;
}

SceneFile Import(const fs::path& path, std::span<const unsigned char> bytes,
                 simhost::Model& model) {
    if (bytes.size() > kMaxModelBytes)
        Fail(path, "file is larger than " + MiB(kMaxModelBytes));
    SceneFile scene;
    scene.path = path;
    scene.binary = glb::HasMagic(bytes) || HasExtension(path, ".glb");
    const std::span<const unsigned char> jsonText =
        scene.binary ? GlbJsonChunk(path, bytes) : bytes;
    scene.document = ParseDocument(path, jsonText);

    ModelFolder access(path);
    ReadBufferFiles(path, scene.document, access);
    scene.buffers = LoadBuffers(path, bytes, jsonText, scene.binary, access);
    scene.inputs.insert(scene.inputs.end(), access.read.begin(), access.read.end());

    std::vector<NodeData> nodes;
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
        world[i] =
            parent[i] == kNoParent ? nodes[i].local : Compose(world[parent[i]], nodes[i].local);
        std::array<float, 3> cm{};
        for (std::size_t axis = 0; axis < cm.size(); ++axis) {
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
        simhost::Bone* up = parent[i] == kNoParent ? nullptr : scene.boneOfNode[parent[i]];
        scene.boneOfNode[i] = &model.AddBone(nodes[i].name, up, pivot[i]);
        scene.restTranslation[i] = nodes[i].restTranslation;
    }
    return scene;
}

}  // namespace

SceneFile ImportModel(const fs::path& path, simhost::Model& model) {
    ReadFailure failure;
    const auto file = vibrel::files::ReadRegularFile(path, kMaxModelBytes, failure);
    if (!file)
        Fail(path, ReasonOf(failure));
    SceneFile scene = Import(path, file->bytes, model);
    scene.inputs.insert(scene.inputs.begin(), file->identity);
    return scene;
}

SceneFile ImportModelFromBytes(const fs::path& path, const std::vector<unsigned char>& bytes,
                               simhost::Model& model) {
    return Import(path, bytes, model);
}

}  // namespace vibrel::gltf

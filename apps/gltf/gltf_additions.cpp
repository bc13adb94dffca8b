// The document's new members for a bake: the animation's accessors, views
// and samplers laid out after what stays, and the keyed nodes' matrices
// decomposed.
#include "apps/gltf/gltf_additions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "apps/common/gltf_codes.h"

namespace vibrel::gltf::internal {
namespace {

namespace fs = std::filesystem;
using gltf_codes::kComponentFloat;
using nlohmann::json;

// Builds the top-level members that replace the scene document's own when an animation is baked,
// working on copies and leaving the document unchanged. AddAnimation keeps the leading accessors
// and views, appends new ones for each channel while advancing a byte offset, and ties them
// together by index in one new animation. It also records in the plan which accessor belongs to
// which channel or input, and how many bytes they take. NodesWithoutMatrices then uses Decompose
// to rewrite the keyed nodes that have a matrix, and fails if one cannot be split.
constexpr std::size_t kFloatBytes = sizeof(float);
constexpr std::size_t kVec3Bytes = 3 * sizeof(float);

// How far a matrix may stray from translation x rotation x scale, relative to
// its largest scale, and still be written as the three.
constexpr double kDecomposeTolerance = 1e-5;

// Translation, rotation and scale of an affine matrix, or nothing when it
// shears, mirrors or flattens.
std::optional<json> Decompose(const json& matrix) {
    if (!matrix.is_array() || matrix.size() != kMatrixSize)
        return std::nullopt;
    std::array<double, kMatrixSize> m{};
    for (std::size_t i = 0; i < kMatrixSize; ++i) {
        if (!matrix[i].is_number())
            return std::nullopt;
        m[i] = matrix[i].get<double>();
    }
    // In column-major order these four are the bottom row, which must be 0 0 0 1 for an affine
    // matrix.
    if (m[3] != 0 || m[7] != 0 || m[11] != 0 || m[kMatrixSize - 1] != 1)
        return std::nullopt;
    Vec3 scale{};
    Mat3 r{};
    for (std::size_t col = 0; col < 3; ++col) {
        const double* c = &m[col * 4];
        // A column's length is its scale, so it comes out positive even for a mirrored axis. Zero
        // is refused because the column is divided by it next.
        scale[col] = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
        if (!(scale[col] > 0) || !std::isfinite(scale[col]))
            return std::nullopt;
        for (std::size_t row = 0; row < 3; ++row)
            r[col * 3 + row] = c[row] / scale[col];
    }
    // r(row, col) = r[col * 3 + row]
    auto at = [&](std::size_t row, std::size_t col) { return r[col * 3 + row]; };
    const double det = at(0, 0) * (at(1, 1) * at(2, 2) - at(2, 1) * at(1, 2)) -
                       at(0, 1) * (at(1, 0) * at(2, 2) - at(2, 0) * at(1, 2)) +
                       at(0, 2) * (at(1, 0) * at(2, 1) - at(2, 0) * at(1, 1));
    // With unit columns the determinant is 1 for a rotation and negative for a mirrored frame.
    // Written as a negation, the test refuses NaN too.
    if (!(det > 0))
        return std::nullopt;
    std::array<double, 4> q{};
    const double trace = at(0, 0) + at(1, 1) + at(2, 2);
    // The branches choose a component of the quaternion that is well away from zero, so that
    // dividing by s stays accurate. The identity has trace 3, which gives s = 4 and q = (0, 0, 0,
    // 1).
    if (trace > 0) {
        const double s = std::sqrt(trace + 1) * 2;
        q = {(at(2, 1) - at(1, 2)) / s, (at(0, 2) - at(2, 0)) / s, (at(1, 0) - at(0, 1)) / s,
             s / 4};
    } else if (at(0, 0) > at(1, 1) && at(0, 0) > at(2, 2)) {
        // A half turn about x has the diagonal 1, -1, -1 and so trace -1. Here s becomes 4 and q
        // is (1, 0, 0, 0), where the first branch would have divided by zero.
        const double s = std::sqrt(1 + at(0, 0) - at(1, 1) - at(2, 2)) * 2;
        q = {s / 4, (at(0, 1) + at(1, 0)) / s, (at(0, 2) + at(2, 0)) / s,
             (at(2, 1) - at(1, 2)) / s};
    } else if (at(1, 1) > at(2, 2)) {
        const double s = std::sqrt(1 + at(1, 1) - at(0, 0) - at(2, 2)) * 2;
        q = {(at(0, 1) + at(1, 0)) / s, s / 4, (at(1, 2) + at(2, 1)) / s,
             (at(0, 2) - at(2, 0)) / s};
    } else {
        const double s = std::sqrt(1 + at(2, 2) - at(0, 0) - at(1, 1)) * 2;
        q = {(at(0, 2) + at(2, 0)) / s, (at(1, 2) + at(2, 1)) / s, s / 4,
             (at(1, 0) - at(0, 1)) / s};
    }
    // Rounding, or columns that are not quite perpendicular, leave the length slightly off 1.
    const double norm = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (double& c : q)
        c /= norm;
    // Shear passes the tests above, since skewed columns can still have positive lengths and a
    // positive determinant. Rebuilding the matrix and comparing it exposes that. With a largest
    // scale of 100, each entry may differ by 0.001.
    const Mat3 rebuilt = RotationScale(q, scale);
    const double largest = std::max({scale[0], scale[1], scale[2]});
    for (std::size_t col = 0; col < 3; ++col)
        for (std::size_t row = 0; row < 3; ++row)
            if (!(std::fabs(rebuilt[col * 3 + row] - m[col * 4 + row]) <=
                  kDecomposeTolerance * largest))
                return std::nullopt;
    json trs = json::object();
    trs["translation"] = {m[kMatrixOrigin], m[kMatrixOrigin + 1], m[kMatrixOrigin + 2]};
    trs["rotation"] = q;
    trs["scale"] = scale;
    return trs;
}

json ListOrEmpty(const json* list) {
    return list != nullptr ? *list : json::array();
}

// The first `count` entries of the list.
json FirstOf(const json* list, std::size_t count) {
    // A null list gives an empty array, and a count beyond the end keeps the whole list.
    json kept = json::array();
    for (std::size_t i = 0; list != nullptr && i < count && i < list->size(); ++i)
        kept.push_back((*list)[i]);
    return kept;
}

// The document's nodes with every keyed node's matrix as translation,
// rotation and scale; null when no keyed node has a matrix.
json NodesWithoutMatrices(const fs::path& out, const SceneFile& scene, const AnimationPlan& plan) {
    const json* nodes = ListMember(out, scene, "nodes");
    // Stays null until the first matrix is found, so the node list is copied at most once and the
    // caller can tell that nothing changed.
    json changed;
    for (const ChannelPlan& channel : plan.channels) {
        if (nodes == nullptr || channel.node >= nodes->size() ||
            !(*nodes)[channel.node].is_object())
            Fail(out, "bone " + Quoted(channel.bone->Name()) + " has keys but is no node of " +
                          DisplayName(scene.path));
        const json& node = (*nodes)[channel.node];
        const auto matrix = node.find("matrix");
        if (matrix == node.end())
            continue;
        const auto trs = Decompose(*matrix);
        if (!trs)
            Fail(out, "bone " + Quoted(channel.bone->Name()) +
                          " has keys, but its node's matrix is no translation, rotation and scale");
        if (changed.is_null())
            changed = *nodes;
        json& edited = changed[channel.node];
        // glTF does not allow a matrix beside translation, rotation or scale in one node, so it
        // must go before the three are added.
        edited.erase("matrix");
        edited.update(*trs);
    }
    return changed;
}

}  // namespace

// The pointer refers into the scene's document and is valid as long as that list is. The path out
// serves for the error message.
const json* ListMember(const fs::path& out, const SceneFile& scene, const char* key) {
    const auto it = scene.document.find(key);
    if (it == scene.document.end())
        return nullptr;
    if (!it->is_array())
        Fail(out, "the " + Quoted(key) + " of " + DisplayName(scene.path) + " are not a list");
    return &*it;
}

// An earlier bake's animation and what only it used go; the new one is
// added after what stays.
Additions AddAnimation(const fs::path& out, const SceneFile& scene, const EarlierBake& earlier,
                       AnimationPlan& plan, std::size_t buffer, std::uint64_t offset) {
    Additions additions;
    // Keeping a leading part leaves the indices of what stays unchanged, so references to it still
    // hold. With 12 accessors kept, the new ones start at index 12. The counts apply whether or
    // not an earlier bake was found, so without one they have to cover the whole lists.
    json accessors = FirstOf(ListMember(out, scene, "accessors"), earlier.accessors);
    json views = FirstOf(ListMember(out, scene, "bufferViews"), earlier.bufferViews);
    json animations =
        earlier.found ? earlier.animations : ListOrEmpty(ListMember(out, scene, "animations"));
    // Without channels, members are replaced just when an earlier bake has to be taken out;
    // otherwise the additions stay empty.
    if (plan.channels.empty()) {
        // A list left empty goes (null): glTF has no empty lists.
        if (earlier.found)
            for (auto& [key, list] :
                 {std::pair{"accessors", &accessors}, std::pair{"bufferViews", &views},
                  std::pair{"animations", &animations}})
                additions.members[key] = list->empty() ? json() : std::move(*list);
        return additions;
    }
    // Kept before addAccessor advances offset, as the byte count at the end is the difference of
    // the two.
    additions.animationOffset = offset;
    // Appends one view and one accessor that covers it, and returns the accessor's index. Views
    // follow each other without gaps. Each length is a multiple of four bytes, so the floats stay
    // aligned if the first offset is.
    auto addAccessor = [&](std::uint64_t byteLength, std::size_t count, const char* type, json min,
                           json max) {
        views.push_back({{"buffer", buffer}, {"byteOffset", offset}, {"byteLength", byteLength}});
        accessors.push_back({{"bufferView", views.size() - 1},
                             {"componentType", kComponentFloat},
                             {"count", count},
                             {"type", type},
                             {"min", std::move(min)},
                             {"max", std::move(max)}});
        offset += byteLength;
        return accessors.size() - 1;
    };
    // Channels with the same ticks share one input, which is laid out with the first of them. For
    // two channels sharing 3 keys, the times take 12 bytes, then each output 36, making 84 in all.
    std::vector<bool> inputWritten(plan.inputs.size(), false);
    json samplers = json::array();
    json channels = json::array();
    for (ChannelPlan& channel : plan.channels) {
        InputPlan& input = plan.inputs[channel.input];
        if (!inputWritten[channel.input]) {
            inputWritten[channel.input] = true;
            // Marks the channel whose times come just before its output. The bytes in the buffer
            // have to follow this same order, or the views point at the wrong data.
            channel.writesInput = true;
            // glTF requires min and max on an animation's input accessor. Key times increase
            // strictly, so the first and the last are those bounds.
            input.accessor = addAccessor(input.count * kFloatBytes, input.count, "SCALAR",
                                         json::array({input.first}), json::array({input.last}));
        }
        channel.outputAccessor = addAccessor(channel.count * kVec3Bytes, channel.count, "VEC3",
                                             channel.min, channel.max);
        // For a shared input this index was set by an earlier channel in the loop.
        samplers.push_back({{"input", input.accessor},
                            {"output", channel.outputAccessor},
                            {"interpolation", "LINEAR"}});
        // The sampler index counts within this animation and not across the document, so it starts
        // at 0 whatever animations stay.
        channels.push_back({{"sampler", samplers.size() - 1},
                            {"target", {{"node", channel.node}, {"path", "translation"}}}});
    }
    plan.bytes = offset - additions.animationOffset;
    animations.push_back({{"name", kAnimationName},
                          {"samplers", std::move(samplers)},
                          {"channels", std::move(channels)}});
    additions.members["accessors"] = std::move(accessors);
    additions.members["bufferViews"] = std::move(views);
    additions.members["animations"] = std::move(animations);

    // A keyed node's matrix becomes translation, rotation and scale, which an
    // animation can drive.
    json changed = NodesWithoutMatrices(out, scene, plan);
    // Null here means that no node changed. It must not be stored, because a null member drops the
    // input's and the document would lose its nodes.
    if (!changed.is_null())
        additions.members["nodes"] = std::move(changed);
    return additions;
}

}  // namespace vibrel::gltf::internal

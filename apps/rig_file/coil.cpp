// The coil: the helix tube's rings and their skin weights, worked out once
// and shared by every spring but for its positions and bind matrices.
#include "apps/rig_file/coil.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>

#include "apps/common/gltf_codes.h"
#include "apps/common/rig_limits.h"
#include "host/types.h"

namespace vibrel::rig_file {

using namespace rig_limits;
using namespace gltf_codes;

namespace {

// Brushed steel.
constexpr std::array<double, 4> kCoilColour = {0.75, 0.75, 0.78, 1.0};
constexpr double kCoilMetallic = 1.0;
constexpr double kCoilRoughness = 0.35;
// Weights are multiples of this, so that each vertex's pair sums to exactly 1.
constexpr double kWeightSteps = 65536.0;

// The coil of one spring, around x = 0, in metres. Everything but the
// positions is the same for every spring.
struct CoilGeometry {
    // Kept in double until AddPositions has added the spring's x, so that each coordinate is
    // rounded to float only once.
    std::vector<std::array<double, 3>> positions;
    std::vector<float> normals;
    // Four per vertex, as places in the skin's joint list and not node numbers: 0 is the spring's
    // first segment.
    std::vector<std::uint16_t> joints;
    std::vector<float> weights;
    std::vector<std::uint32_t> indices;
};

// The joints and weights of a ring `along` segment gaps above the first
// segment: between the two segments nearest its height.
struct RingSkin {
    std::array<std::uint16_t, 4> joints{};
    std::array<float, 4> weights{};
};

// `along` runs from 0 to segments - 1, and there must be at least two segments. With five
// segments, 1.25 gives joints 1 and 2 with weights 0.75 and 0.25. At the very top, 4.0, `below` is
// held to 3 so that `below + 1` is still a joint; the upper weight is then 1, and the ring hangs
// on joint 4 alone.
RingSkin RingSkinAt(double along, int segments) {
    const int below = std::min(static_cast<int>(along), segments - 2);
    const auto upper =
        static_cast<float>(std::round((along - below) * kWeightSteps) / kWeightSteps);
    RingSkin skin;
    skin.joints = {static_cast<std::uint16_t>(below), static_cast<std::uint16_t>(below + 1), 0, 0};
    skin.weights = {1.0f - upper, upper, 0.0f, 0.0f};
    // A joint without weight is written as joint 0.
    if (upper == 0.0f)
        skin.joints[1] = 0;
    // Rounding can bring this about below the top as well: 1.999999 rounds to a full weight on
    // joint 2. The joint then moves to the first slot, and the emptied one falls back to 0.
    if (upper == 1.0f) {
        skin.joints = {static_cast<std::uint16_t>(below + 1), 0, 0, 0};
        skin.weights = {1.0f, 0.0f, 0.0f, 0.0f};
    }
    return skin;
}

// Two triangles per quad between neighbouring rings, counter-clockwise seen
// from outside.
std::vector<std::uint32_t> TubeIndices(int rings) {
    // The numbering relies on MakeCoil storing the vertices ring by ring, kTubeSides to a ring.
    std::vector<std::uint32_t> indices;
    const auto sides = static_cast<std::uint32_t>(kTubeSides);
    for (std::uint32_t i = 0; i + 1 < static_cast<std::uint32_t>(rings); ++i) {
        for (std::uint32_t j = 0; j < sides; ++j) {
            const std::uint32_t a = i * sides + j;
            const std::uint32_t b = (i + 1) * sides + j;
            // The modulo closes the tube: the last side's neighbour is vertex 0 of the same ring.
            // Were there 8 sides, the first quad would be a = 0, b = 8, c = 1, d = 9, giving
            // triangles 0, 1, 8 and 8, 1, 9.
            const std::uint32_t c = i * sides + (j + 1) % sides;
            const std::uint32_t d = (i + 1) * sides + (j + 1) % sides;
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
    }
    return indices;
}

// Needs at least two segments: with one there are no turns, and the pitch would divide by zero.
CoilGeometry MakeCoil(const RigOptions& o) {
    const double height = o.heightCm / kCentimetresPerMetre;
    const int turns = kTurnsPerSegment * (o.segments - 1);
    // The extra ring ends the last step, so that ring 0 lies at height 0 and the last one exactly
    // at the full height.
    const int rings = turns * kStepsPerTurn + 1;
    const double coilRadius = kCoilRadiusPerHeight * height;
    const double pitch = height / turns;
    // The smaller limit wins: when many turns share the height, the pitch thins the wire rather
    // than letting it grow with the coil's radius alone.
    const double wireRadius =
        std::min(kWireRadiusPerCoilRadius * coilRadius, kWireRadiusPerPitch * pitch);
    const double turnAngle = 2.0 * std::numbers::pi;
    // Height per radian along the helix, and the length of its tangent.
    const double rise = pitch / turnAngle;
    const double tangentLength = std::hypot(coilRadius, rise);

    CoilGeometry g;
    const auto vertexCount = static_cast<std::size_t>(rings) * kTubeSides;
    g.positions.reserve(vertexCount);
    g.normals.reserve(vertexCount * 3);
    g.joints.reserve(vertexCount * 4);
    g.weights.reserve(vertexCount * 4);
    for (int i = 0; i < rings; ++i) {
        const double t = static_cast<double>(i) / static_cast<double>(rings - 1);
        const double theta = turnAngle * turns * t;
        const double c = std::cos(theta);
        const double s = std::sin(theta);
        // Frame along the wire: outward from the axis, and across the wire
        // (tangent cross outward).
        const std::array<double, 3> outward = {c, 0.0, s};
        // The derivative of the ring's centre by theta, divided by its length. It is at right
        // angles to `outward`, so their cross product is a unit vector too, and the normals mixed
        // from the two need no scaling.
        const std::array<double, 3> tangent = {
            -coilRadius * s / tangentLength, rise / tangentLength, coilRadius * c / tangentLength};
        // At theta 0 `outward` is +x and this points mostly up, with a small part towards -z.
        // Turning the cross product round would reverse the order of a ring's vertices, and
        // TubeIndices' triangles would then face inwards.
        const std::array<double, 3> across = {tangent[1] * outward[2] - tangent[2] * outward[1],
                                              tangent[2] * outward[0] - tangent[0] * outward[2],
                                              tangent[0] * outward[1] - tangent[1] * outward[0]};
        const std::array<double, 3> centre = {coilRadius * c, height * t, coilRadius * s};

        // t spans the whole height, so t * (segments - 1) counts segment gaps: with five segments
        // the ring halfway up gets 2.0 and follows the third segment alone.
        const RingSkin skin = RingSkinAt(t * (o.segments - 1), o.segments);

        for (int j = 0; j < kTubeSides; ++j) {
            const double phi = turnAngle * j / kTubeSides;
            std::array<double, 3> normal;
            for (std::size_t a = 0; a < 3; ++a)
                normal[a] = std::cos(phi) * outward[a] + std::sin(phi) * across[a];
            std::array<double, 3> position;
            for (std::size_t a = 0; a < 3; ++a)
                position[a] = centre[a] + wireRadius * normal[a];
            // Springs differ only by a shift along x, which leaves normals, weights and indices as
            // they are; that is why only the positions are written per spring.
            g.positions.push_back(position);
            for (double v : normal)
                g.normals.push_back(static_cast<float>(v));
            g.joints.insert(g.joints.end(), skin.joints.begin(), skin.joints.end());
            g.weights.insert(g.weights.end(), skin.weights.begin(), skin.weights.end());
        }
    }
    g.indices = TubeIndices(rings);
    return g;
}

Json Vec3(const std::array<float, 3>& v) {
    return Json::array({v[0], v[1], v[2]});
}

// The accessors every coil shares: all but its positions and bind matrices.
struct SharedAccessors {
    // Accessor numbers as AddAccessor returned them, which every coil's mesh refers to.
    int indices = 0;
    int normals = 0;
    int joints = 0;
    int weights = 0;
};

SharedAccessors AddSharedAccessors(const CoilGeometry& g, BufferBuilder& buffer) {
    // An accessor counts whole elements, so the normals' count is the number of vertices and not
    // of floats. Each component type must match its vector's element type: 32-bit indices, 16-bit
    // joints, floats for the rest.
    const auto vertexCount = static_cast<int>(g.positions.size());
    SharedAccessors shared;
    shared.indices =
        buffer.AddAccessor({{"bufferView", buffer.AddView(g.indices, kTargetElementArrayBuffer)},
                            {"componentType", kComponentUnsignedInt},
                            {"count", g.indices.size()},
                            {"type", "SCALAR"}});
    shared.normals =
        buffer.AddAccessor({{"bufferView", buffer.AddView(g.normals, kTargetArrayBuffer)},
                            {"componentType", kComponentFloat},
                            {"count", vertexCount},
                            {"type", "VEC3"}});
    shared.joints =
        buffer.AddAccessor({{"bufferView", buffer.AddView(g.joints, kTargetArrayBuffer)},
                            {"componentType", kComponentUnsignedShort},
                            {"count", vertexCount},
                            {"type", "VEC4"}});
    shared.weights =
        buffer.AddAccessor({{"bufferView", buffer.AddView(g.weights, kTargetArrayBuffer)},
                            {"componentType", kComponentFloat},
                            {"count", vertexCount},
                            {"type", "VEC4"}});
    return shared;
}

// The coil's positions moved to x (metres), with the bounds glTF asks for.
int AddPositions(const CoilGeometry& g, double x, BufferBuilder& buffer) {
    std::vector<float> positions;
    positions.reserve(g.positions.size() * 3);
    std::array<float, 3> lo{}, hi{};
    for (std::size_t v = 0; v < g.positions.size(); ++v) {
        // The bounds below are taken from these rounded floats, not from the doubles, so they
        // match the stored data exactly.
        const std::array<float, 3> p = {static_cast<float>(x + g.positions[v][0]),
                                        static_cast<float>(g.positions[v][1]),
                                        static_cast<float>(g.positions[v][2])};
        for (std::size_t a = 0; a < 3; ++a) {
            // The first vertex starts the bounds. Starting from the zeros would draw the origin
            // in: for a coil standing around x = 2, the lower x would stay 0.
            lo[a] = v == 0 ? p[a] : std::min(lo[a], p[a]);
            hi[a] = v == 0 ? p[a] : std::max(hi[a], p[a]);
        }
        positions.insert(positions.end(), p.begin(), p.end());
    }
    return buffer.AddAccessor({{"bufferView", buffer.AddView(positions, kTargetArrayBuffer)},
                               {"componentType", kComponentFloat},
                               {"count", g.positions.size()},
                               {"type", "VEC3"},
                               {"min", Vec3(lo)},
                               {"max", Vec3(hi)}});
}

// The skin of the coil of the spring at x (metres): its segments are the
// joints, and each bind matrix undoes its segment's rest world position
// (column-major, translation in the last column).
Json CoilSkin(const RigOptions& o, const SpringNodes& s, double x, const std::string& name,
              BufferBuilder& buffer) {
    std::vector<float> inverseBind;
    Json jointNodes = Json::array();
    // The order is fixed by RingSkinAt: entry k - 1 of both lists must belong to segment k. The
    // node numbers rely on a spring's segments following one another from firstSegment.
    for (int k = 1; k <= o.segments; ++k) {
        const auto y = static_cast<float>(SegmentY(o, k) / kCentimetresPerMetre);
        const auto tx = static_cast<float>(x);
        // Only a translation is undone, so the segments must rest without rotation or scale. For x
        // = 2 and y = 0.5 the last column is -2, -0.5, 0, 1.
        inverseBind.insert(inverseBind.end(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -tx, -y, 0, 1});
        jointNodes.push_back(s.firstSegment + k - 1);
    }
    // No buffer target is given, since these matrices are neither vertex nor index data.
    const int bind = buffer.AddAccessor({{"bufferView", buffer.AddView(inverseBind, std::nullopt)},
                                         {"componentType", kComponentFloat},
                                         {"count", o.segments},
                                         {"type", "MAT4"}});
    return {{"name", name},
            {"inverseBindMatrices", bind},
            {"skeleton", s.dummy},
            {"joints", jointNodes}};
}

Json CoilMesh(const std::string& name, int positions, const SharedAccessors& shared) {
    Json primitive = Json::object();
    primitive["attributes"] = {{"POSITION", positions},
                               {"NORMAL", shared.normals},
                               {"JOINTS_0", shared.joints},
                               {"WEIGHTS_0", shared.weights}};
    primitive["indices"] = shared.indices;
    // The only entry of the materials array AddCoils stores.
    primitive["material"] = 0;
    return {{"name", name}, {"primitives", Json::array({primitive})}};
}

Json SteelMaterial() {
    Json material = Json::object();
    material["name"] = "Steel";
    material["pbrMetallicRoughness"] = {{"baseColorFactor", kCoilColour},
                                        {"metallicFactor", kCoilMetallic},
                                        {"roughnessFactor", kCoilRoughness}};
    // TubeIndices puts no caps on the tube, so its inner wall can be seen through the ends and
    // must be drawn too.
    material["doubleSided"] = true;
    return material;
}

}  // namespace

// Works out one coil, stores what all springs share, then adds positions, a skin, a mesh and a
// node for each spring. `springs` must hold at least o.springs entries, in the order of the
// springs' numbers, and their nodes must have their final numbers by now, because the skins refer
// to them.
void AddCoils(const RigOptions& o, const std::vector<SpringNodes>& springs, Json& doc,
              BufferBuilder& buffer) {
    const CoilGeometry g = MakeCoil(o);
    const SharedAccessors shared = AddSharedAccessors(g, buffer);

    // Gathered outside `doc` because a new key could move its values and leave `nodes` and `roots`
    // dangling.
    Json meshes = Json::array();
    Json skins = Json::array();
    // Both stay valid while `doc` gets no new keys.
    Json& nodes = doc["nodes"];
    Json& roots = doc["scenes"][0]["nodes"];
    for (int n = 1; n <= o.springs; ++n) {
        const double x = SpringX(o, n) / kCentimetresPerMetre;
        const std::string name = "Coil_" + std::to_string(n);
        const int positions = AddPositions(g, x, buffer);
        skins.push_back(CoilSkin(o, springs[static_cast<std::size_t>(n - 1)], x, name, buffer));
        meshes.push_back(CoilMesh(name, positions, shared));
        // The size before the push is the number the new node will get: with 12 nodes present, 12
        // is listed and the node lands there. The two pushes must keep this order.
        roots.push_back(nodes.size());
        // Springs count from 1 and glTF's arrays from 0, so spring n has mesh and skin n - 1. That
        // holds because each turn of the loop pushes exactly one of both.
        nodes.push_back({{"name", name}, {"mesh", n - 1}, {"skin", n - 1}});
    }

    // The new keys come after the last use of `nodes` and `roots`. Each assignment replaces
    // whatever array the document held under that key, which keeps mesh, skin and material numbers
    // starting at 0.
    doc["meshes"] = std::move(meshes);
    doc["skins"] = std::move(skins);
    doc["materials"] = Json::array({SteelMaterial()});
}

}  // namespace vibrel::rig_file

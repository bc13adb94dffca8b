// vibrel-rig: writes spring rigs as glTF 2.0 for the command-line host. Every
// spring is named as the plug-in's rig check expects; with --mesh each also
// gets a coil skinned to its segments, so that a viewer shows the baked
// stretch.

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <numbers>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "apps/common/base64.h"
#include "apps/common/glb.h"
#include "apps/common/gltf_codes.h"
#include "apps/common/output_file.h"
#include "apps/common/rig_limits.h"
#include "host/types.h"
#include "rig/naming.h"
#include "vibrel_version.h"

using rig_naming::CompanionName;

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

constexpr int kExitWriteFailed = 1;
constexpr int kExitBadOptions = 2;

using namespace rig_limits;

constexpr double kDefaultSpacingCm = 30.0;
// A lift shorter than a tick has no time between its keys; the host's times
// end before 10000 s.
constexpr double kMinLiftSeconds = 0.001;
constexpr double kMaxLiftSeconds = 10000.0;

// Brushed steel.
constexpr std::array<double, 4> kCoilColour = {0.75, 0.75, 0.78, 1.0};
constexpr double kCoilMetallic = 1.0;
constexpr double kCoilRoughness = 0.35;
// Weights are multiples of this, so that each vertex's pair sums to exactly 1.
constexpr double kWeightSteps = 65536.0;

using namespace gltf_codes;

constexpr int kJsonIndent = 2;

struct RigOptions {
    int springs = 0;
    int segments = 0;
    double heightCm = 0.0;
    double spacingCm = kDefaultSpacingCm;
    bool mesh = false;
    double liftCm = 0.0;       // 0: the masters stand still
    double liftSeconds = 0.4;  // how long the lift takes
    std::string output;
};

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

bool IsBinaryOutput(const fs::path& out) {
    return Lower(out.extension().string()) == ".glb";
}

// What is wrong with the options, or nothing.
std::optional<std::string> CheckOptions(const RigOptions& o) {
    using std::to_string;
    if (o.springs < 1 || o.springs > kMaxSprings)
        return "--springs must be between 1 and " + to_string(kMaxSprings) + ", not " +
               to_string(o.springs);
    if (o.segments < kMinSegments || o.segments > kMaxSegments)
        return "--segments must be between " + to_string(kMinSegments) + " and " +
               to_string(kMaxSegments) + ", not " + to_string(o.segments);
    if (!std::isfinite(o.heightCm) || o.heightCm < kMinHeightCm || o.heightCm > kMaxLengthCm)
        return "--height must be a number of centimetres from " + Number(kMinHeightCm) + " to " +
               Number(kMaxLengthCm) + ", not " + Number(o.heightCm);
    if (!std::isfinite(o.spacingCm) || o.spacingCm < 0.0 || o.spacingCm > kMaxLengthCm)
        return "--spacing must be a number of centimetres from 0 to " + Number(kMaxLengthCm) +
               ", not " + Number(o.spacingCm);
    const long total = static_cast<long>(o.springs) * o.segments;
    if (total > kMaxRigSegments)
        return "--springs times --segments must be at most " + to_string(kMaxRigSegments) +
               ", not " + to_string(total);
    if (o.mesh && total > kMaxMeshSegments)
        return "with --mesh, --springs times --segments must be at most " +
               to_string(kMaxMeshSegments) + ", not " + to_string(total);

    if (!std::isfinite(o.liftCm) || std::fabs(o.liftCm) > kMaxLengthCm)
        return "--lift must be a number of centimetres from -" + Number(kMaxLengthCm) + " to " +
               Number(kMaxLengthCm) + ", not " + Number(o.liftCm);
    if (!std::isfinite(o.liftSeconds) || o.liftSeconds < kMinLiftSeconds ||
        o.liftSeconds > kMaxLiftSeconds)
        return "--lift-time must be a number of seconds from " + Number(kMinLiftSeconds) + " to " +
               Number(kMaxLiftSeconds) + ", not " + Number(o.liftSeconds);

    const fs::path out(o.output);
    const std::string ext = Lower(out.extension().string());
    if (ext != ".gltf" && ext != ".glb")
        return "the output must end in .gltf or .glb: " + o.output;
    const fs::path folder = out.has_parent_path() ? out.parent_path() : fs::path(".");
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return "the output folder does not exist: " + folder.string();
    if (fs::is_directory(out, ec))
        return "the output is a folder: " + o.output;
    return std::nullopt;
}

// Spring n's x in centimetres: evenly spaced, centred around 0.
double SpringX(const RigOptions& o, int n) {
    return static_cast<double>(2 * n - o.springs - 1) * o.spacingCm / 2.0;
}

// Segment k's height above the lower attach bone in centimetres: the first
// sits on the lower attach bone, the last on the upper one.
double SegmentY(const RigOptions& o, int k) {
    return o.heightCm * static_cast<double>(k - 1) / static_cast<double>(o.segments - 1);
}

Json Translation(double xCm, double yCm) {
    return Json::array({xCm / kCentimetresPerMetre, yCm / kCentimetresPerMetre, 0.0});
}

// Node indices of one spring's bones.
struct SpringNodes {
    int master = 0;
    int dummy = 0;
    int firstSegment = 0;
};

// The bones of every spring, in the order master, lower attach, upper attach,
// dummy, segments.
std::vector<SpringNodes> AddRigNodes(const RigOptions& o, Json& nodes) {
    std::vector<SpringNodes> springs;
    for (int n = 1; n <= o.springs; ++n) {
        const std::string master = rig_naming::MasterName(static_cast<unsigned>(n));
        const std::string suffix = rig_naming::SpringSuffix(master);
        SpringNodes s;
        s.master = static_cast<int>(nodes.size());
        s.dummy = s.master + 3;
        s.firstSegment = s.master + 4;
        nodes.push_back({{"name", master},
                         {"translation", Translation(SpringX(o, n), 0.0)},
                         {"children", {s.master + 1, s.master + 2, s.dummy}}});
        nodes.push_back({{"name", CompanionName(rig_naming::kMadeLowerAttachPrefix, suffix)},
                         {"translation", Translation(0.0, 0.0)}});
        nodes.push_back({{"name", CompanionName(rig_naming::kMadeUpperAttachPrefix, suffix)},
                         {"translation", Translation(0.0, o.heightCm)}});
        Json segments = Json::array();
        for (int k = 0; k < o.segments; ++k)
            segments.push_back(s.firstSegment + k);
        nodes.push_back({{"name", CompanionName(rig_naming::kDummyPrefix, suffix)},
                         {"translation", Translation(0.0, 0.0)},
                         {"children", segments}});
        for (int k = 1; k <= o.segments; ++k)
            nodes.push_back({{"name", rig_naming::SegmentName(k, suffix)},
                             {"translation", Translation(0.0, SegmentY(o, k))}});
        springs.push_back(s);
    }
    return springs;
}

// One buffer with its views and accessors as they are added.
class BufferBuilder {
public:
    template <class T>
    int AddView(const std::vector<T>& data, std::optional<int> target) {
        const std::size_t offset = bytes_.size();
        const std::size_t size = data.size() * sizeof(T);
        bytes_.resize(offset + size);
        std::memcpy(bytes_.data() + offset, data.data(), size);
        // Every element type used here is a multiple of 4 bytes wide, so each
        // view starts aligned.
        Json view = {{"buffer", 0}, {"byteOffset", offset}, {"byteLength", size}};
        if (target)
            view["target"] = *target;
        views_.push_back(std::move(view));
        return static_cast<int>(views_.size() - 1);
    }

    int AddAccessor(Json accessor) {
        accessors_.push_back(std::move(accessor));
        return static_cast<int>(accessors_.size() - 1);
    }

    const std::vector<unsigned char>& Bytes() const { return bytes_; }
    const Json& Views() const { return views_; }
    const Json& Accessors() const { return accessors_; }

private:
    std::vector<unsigned char> bytes_;
    Json views_ = Json::array();
    Json accessors_ = Json::array();
};

// The coil of one spring, around x = 0, in metres. Everything but the
// positions is the same for every spring.
struct CoilGeometry {
    std::vector<std::array<double, 3>> positions;
    std::vector<float> normals;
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
    if (upper == 1.0f) {
        skin.joints = {static_cast<std::uint16_t>(below + 1), 0, 0, 0};
        skin.weights = {1.0f, 0.0f, 0.0f, 0.0f};
    }
    return skin;
}

// Two triangles per quad between neighbouring rings, counter-clockwise seen
// from outside.
std::vector<std::uint32_t> TubeIndices(int rings) {
    std::vector<std::uint32_t> indices;
    const auto sides = static_cast<std::uint32_t>(kTubeSides);
    for (std::uint32_t i = 0; i + 1 < static_cast<std::uint32_t>(rings); ++i) {
        for (std::uint32_t j = 0; j < sides; ++j) {
            const std::uint32_t a = i * sides + j;
            const std::uint32_t b = (i + 1) * sides + j;
            const std::uint32_t c = i * sides + (j + 1) % sides;
            const std::uint32_t d = (i + 1) * sides + (j + 1) % sides;
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
    }
    return indices;
}

CoilGeometry MakeCoil(const RigOptions& o) {
    const double height = o.heightCm / kCentimetresPerMetre;
    const int turns = kTurnsPerSegment * (o.segments - 1);
    const int rings = turns * kStepsPerTurn + 1;
    const double coilRadius = kCoilRadiusPerHeight * height;
    const double pitch = height / turns;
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
        const std::array<double, 3> tangent = {
            -coilRadius * s / tangentLength, rise / tangentLength, coilRadius * c / tangentLength};
        const std::array<double, 3> across = {tangent[1] * outward[2] - tangent[2] * outward[1],
                                              tangent[2] * outward[0] - tangent[0] * outward[2],
                                              tangent[0] * outward[1] - tangent[1] * outward[0]};
        const std::array<double, 3> centre = {coilRadius * c, height * t, coilRadius * s};

        const RingSkin skin = RingSkinAt(t * (o.segments - 1), o.segments);

        for (int j = 0; j < kTubeSides; ++j) {
            const double phi = turnAngle * j / kTubeSides;
            std::array<double, 3> normal;
            for (std::size_t a = 0; a < 3; ++a)
                normal[a] = std::cos(phi) * outward[a] + std::sin(phi) * across[a];
            std::array<double, 3> position;
            for (std::size_t a = 0; a < 3; ++a)
                position[a] = centre[a] + wireRadius * normal[a];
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
    int indices = 0;
    int normals = 0;
    int joints = 0;
    int weights = 0;
};

SharedAccessors AddSharedAccessors(const CoilGeometry& g, BufferBuilder& buffer) {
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
        const std::array<float, 3> p = {static_cast<float>(x + g.positions[v][0]),
                                        static_cast<float>(g.positions[v][1]),
                                        static_cast<float>(g.positions[v][2])};
        for (std::size_t a = 0; a < 3; ++a) {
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
    for (int k = 1; k <= o.segments; ++k) {
        const auto y = static_cast<float>(SegmentY(o, k) / kCentimetresPerMetre);
        const auto tx = static_cast<float>(x);
        inverseBind.insert(inverseBind.end(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -tx, -y, 0, 1});
        jointNodes.push_back(s.firstSegment + k - 1);
    }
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
    primitive["material"] = 0;
    return {{"name", name}, {"primitives", Json::array({primitive})}};
}

Json SteelMaterial() {
    Json material = Json::object();
    material["name"] = "Steel";
    material["pbrMetallicRoughness"] = {{"baseColorFactor", kCoilColour},
                                        {"metallicFactor", kCoilMetallic},
                                        {"roughnessFactor", kCoilRoughness}};
    material["doubleSided"] = true;
    return material;
}

// Meshes, skins and material of the coils, their data in `buffer`; one root
// node per coil.
void AddCoils(const RigOptions& o, const std::vector<SpringNodes>& springs, Json& doc,
              BufferBuilder& buffer) {
    const CoilGeometry g = MakeCoil(o);
    const SharedAccessors shared = AddSharedAccessors(g, buffer);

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
        roots.push_back(nodes.size());
        nodes.push_back({{"name", name}, {"mesh", n - 1}, {"skin", n - 1}});
    }

    doc["meshes"] = std::move(meshes);
    doc["skins"] = std::move(skins);
    doc["materials"] = Json::array({SteelMaterial()});
}

// An animation "Lift" that raises every master by --lift from rest, in a
// straight line over --lift-time seconds, so that a spring that follows its
// master has a motion to answer.
void AddLift(const RigOptions& o, const std::vector<SpringNodes>& springs, Json& doc,
             BufferBuilder& buffer) {
    const std::vector<float> times = {0.0f, static_cast<float>(o.liftSeconds)};
    const int input = buffer.AddAccessor({{"bufferView", buffer.AddView(times, std::nullopt)},
                                          {"componentType", kComponentFloat},
                                          {"count", times.size()},
                                          {"type", "SCALAR"},
                                          {"min", {times[0]}},
                                          {"max", {times[1]}}});
    Json samplers = Json::array();
    Json channels = Json::array();
    for (int n = 1; n <= o.springs; ++n) {
        const auto x = static_cast<float>(SpringX(o, n) / kCentimetresPerMetre);
        const auto y = static_cast<float>(o.liftCm / kCentimetresPerMetre);
        const std::vector<float> values = {x, 0.0f, 0.0f, x, y, 0.0f};
        const int output = buffer.AddAccessor({{"bufferView", buffer.AddView(values, std::nullopt)},
                                               {"componentType", kComponentFloat},
                                               {"count", 2},
                                               {"type", "VEC3"}});
        const int master = springs[static_cast<std::size_t>(n - 1)].master;
        channels.push_back({{"sampler", samplers.size()},
                            {"target", {{"node", master}, {"path", "translation"}}}});
        samplers.push_back({{"input", input}, {"output", output}, {"interpolation", "LINEAR"}});
    }
    doc["animations"] =
        Json::array({{{"name", "Lift"}, {"samplers", samplers}, {"channels", channels}}});
}

// The GLB file of `json` and `bin`. The option bounds keep it far below the
// 4 GiB a GLB file can hold.
std::string Glb(const std::string& json, const std::vector<unsigned char>& bin) {
    namespace glb = vibrel::glb;
    const glb::Layout layout = glb::LayoutFor(json.size(), bin.size());
    std::string out;
    out.reserve(layout.total);
    glb::WriteFile(
        layout,
        [&out](const void* data, std::size_t size) {
            out.append(static_cast<const char*>(data), size);
        },
        [&] { out += json; }, [&] { out.append(bin.begin(), bin.end()); });
    return out;
}

// The whole file's bytes.
std::string MakeFile(const RigOptions& o) {
    Json nodes = Json::array();
    const std::vector<SpringNodes> springs = AddRigNodes(o, nodes);
    Json scene = Json::object();
    scene["name"] = "Rig";
    scene["nodes"] = Json::array();
    for (const SpringNodes& s : springs)
        scene["nodes"].push_back(s.master);

    Json doc;
    doc["asset"] = {{"version", "2.0"}, {"generator", "vibrel-rig"}};
    doc["scene"] = 0;
    doc["scenes"] = Json::array({scene});
    doc["nodes"] = std::move(nodes);

    BufferBuilder buffer;
    if (o.mesh)
        AddCoils(o, springs, doc, buffer);
    if (o.liftCm != 0.0)
        AddLift(o, springs, doc, buffer);
    const std::vector<unsigned char>& bin = buffer.Bytes();
    if (!bin.empty()) {
        doc["accessors"] = buffer.Accessors();
        doc["bufferViews"] = buffer.Views();
        doc["buffers"] = Json::array({Json{{"byteLength", bin.size()}}});
    }
    if (IsBinaryOutput(o.output))
        return Glb(doc.dump(), bin);
    if (!bin.empty())
        doc["buffers"][0]["uri"] =
            std::string(vibrel::base64::kBufferUriPrefix) + vibrel::base64::Encode(bin);
    return doc.dump(kJsonIndent) + "\n";
}

// Puts `contents` at `out` so the file appears complete or not at all.
// Returns an empty string or what failed.
std::string WriteAtomically(const fs::path& out, const std::string& contents) {
    try {
        vibrel::files::OutputFile file(out);
        file.Write(contents);
        file.Commit();
    } catch (const vibrel::files::OutputFileError& error) {
        return error.what();
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    // A write past the largest file the user allows (`ulimit -f`) then fails
    // with EFBIG and is reported naming the file, instead of the signal
    // ending the program without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    RigOptions o;
    CLI::App app{
        "Writes spring rigs for the Vibrel host as glTF 2.0. Spring n is a root bone "
        "FMaster_n with the attach bones FAttach_u_n and FAttach_o_n and the dummy "
        "FSDummy_n, whose children are the segments FS_0001_n, FS_0002_n, ... from the "
        "lower attach bone to the upper one. Lengths in the file are in metres.",
        "vibrel-rig"};
    const std::string springsHelp = "Number of springs, 1 to " + std::to_string(kMaxSprings);
    const std::string segmentsHelp = "Segments per spring, " + std::to_string(kMinSegments) +
                                     " to " + std::to_string(kMaxSegments);
    app.add_option("--springs", o.springs, springsHelp)->required();
    app.add_option("--segments", o.segments, segmentsHelp)->required();
    app.add_option("--height", o.heightCm, "Height of each spring in cm")->required();
    app.add_option("--spacing", o.spacingCm, "Distance between neighbouring springs along x in cm")
        ->capture_default_str();
    app.set_version_flag("--version", std::string("vibrel-rig ") + kVibrelVersion);
    app.add_flag("--mesh", o.mesh, "Add a coil mesh per spring, skinned to its segments");
    app.add_option("--lift", o.liftCm,
                   "Animate every master: lifted this many cm from rest in a straight line "
                   "(an animation \"Lift\"; for vibrel-host run --follow-master on)");
    app.add_option("--lift-time", o.liftSeconds, "How long the lift takes, in seconds")
        ->capture_default_str();
    app.add_option("-o,--output", o.output, "File to write: .gltf (embedded buffer) or .glb")
        ->required();
    app.footer(
        "Example:\n"
        "  vibrel-rig --springs 3 --segments 5 --height 50 --mesh -o springs.gltf\n"
        "writes three springs of five segments, 50 cm high and 30 cm apart, with coils.");
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e);  // --help
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "vibrel-rig: %s\nRun vibrel-rig --help for the options.\n", e.what());
        return kExitBadOptions;
    }

    if (const std::optional<std::string> problem = CheckOptions(o)) {
        std::fprintf(stderr, "vibrel-rig: %s\n", problem->c_str());
        return kExitBadOptions;
    }
    std::string failure;
    try {
        failure = WriteAtomically(o.output, MakeFile(o));
    } catch (const std::exception& e) {  // out of memory, in practice
        failure = std::string("cannot make the rig: ") + e.what();
    }
    if (!failure.empty()) {
        std::fprintf(stderr, "vibrel-rig: %s\n", failure.c_str());
        return kExitWriteFailed;
    }
    return 0;
}

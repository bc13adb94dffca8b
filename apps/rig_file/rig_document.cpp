// The rig as a glTF document: the bones of every spring, the coils and the
// lift when asked for, and the one buffer embedded or as the GLB's BIN chunk.
#include "apps/rig_file/rig_document.h"

#include <vector>

#include "apps/common/base64.h"
#include "apps/common/glb.h"
#include "apps/common/gltf_codes.h"
#include "apps/rig_file/coil.h"
#include "apps/rig_file/rig_buffer.h"
#include "host/types.h"
#include "rig/naming.h"

namespace vibrel::rig_file {

using namespace gltf_codes;
using rig_naming::CompanionName;

namespace {

// Node indices tie the document together: MakeFile has AddRigNodes append the bones and return
// each spring's indices, then passes these to the coils and the lift, which put their data into
// one shared buffer. The accessors, views and buffer size are copied into the document only after
// both have added their share. The output's extension then decides between a GLB, which carries
// the bytes in a chunk of their own, and indented text, which carries them as a base64 URI.
constexpr int kJsonIndent = 2;

// The options are in centimetres and glTF is in metres, so a height of 50 is written as 0.5. The
// bones all lie in the plane z = 0.
Json Translation(double xCm, double yCm) {
    return Json::array({xCm / kCentimetresPerMetre, yCm / kCentimetresPerMetre, 0.0});
}

// The bones of every spring, in the order master, lower attach, upper attach,
// dummy, segments.
std::vector<SpringNodes> AddRigNodes(const RigOptions& o, Json& nodes) {
    std::vector<SpringNodes> springs;
    for (int n = 1; n <= o.springs; ++n) {
        const std::string master = rig_naming::MasterName(static_cast<unsigned>(n));
        const std::string suffix = rig_naming::SpringSuffix(master);
        SpringNodes s;
        // This is the index the next push_back gives, so the offsets 1 to 4 hold only while the
        // pushes below keep their order. With five segments the first spring takes nodes 0 to 8
        // (dummy 3, segments 4 to 8) and the second master is node 9.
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
        // The children are listed by index before their nodes exist. The loop after the dummy must
        // therefore add exactly o.segments nodes, with nothing in between.
        Json segments = Json::array();
        for (int k = 0; k < o.segments; ++k)
            segments.push_back(s.firstSegment + k);
        nodes.push_back({{"name", CompanionName(rig_naming::kDummyPrefix, suffix)},
                         {"translation", Translation(0.0, 0.0)},
                         {"children", segments}});
        // The dummy stands at its master's origin, as the lower attach bone does, so SegmentY
        // serves directly as a local translation. Height 50 with five segments gives y = 0, 12.5,
        // 25, 37.5 and 50 cm.
        for (int k = 1; k <= o.segments; ++k)
            nodes.push_back({{"name", rig_naming::SegmentName(k, suffix)},
                             {"translation", Translation(0.0, SegmentY(o, k))}});
        springs.push_back(s);
    }
    return springs;
}

// An animation "Lift" that raises every master by --lift from rest, in a
// straight line over --lift-time seconds, so that a spring that follows its
// master has a motion to answer.
void AddLift(const RigOptions& o, const std::vector<SpringNodes>& springs, Json& doc,
             BufferBuilder& buffer) {
    // All the samplers share this one accessor of key times. glTF requires min and max on an
    // animation's input; as the times rise, they are the first and the last.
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
        // An animated translation replaces the node's own instead of adding to it. Both keys
        // therefore repeat the x from AddRigNodes, or the springs would all move to x = 0. The
        // middle one of three springs stays at 0, its neighbours at -0.3 and 0.3 m with the
        // default spacing.
        const auto x = static_cast<float>(SpringX(o, n) / kCentimetresPerMetre);
        const auto y = static_cast<float>(o.liftCm / kCentimetresPerMetre);
        const std::vector<float> values = {x, 0.0f, 0.0f, x, y, 0.0f};
        const int output = buffer.AddAccessor({{"bufferView", buffer.AddView(values, std::nullopt)},
                                               {"componentType", kComponentFloat},
                                               {"count", 2},
                                               {"type", "VEC3"}});
        const int master = springs[static_cast<std::size_t>(n - 1)].master;
        // samplers.size() is the index of the sampler pushed just below, so the channel has to be
        // pushed first.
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
    // A GLB header states the length of the whole file, so both sizes must be final before the
    // first byte is written.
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

}  // namespace

std::string MakeFile(const RigOptions& o) {
    Json nodes = Json::array();
    const std::vector<SpringNodes> springs = AddRigNodes(o, nodes);
    Json scene = Json::object();
    scene["name"] = "Rig";
    // Only the masters are listed for the bones, since a scene names root nodes and the rest are
    // reached through their children.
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
    // With neither mesh nor lift there are no bytes, and the three keys are left out because glTF
    // allows no empty arrays there.
    if (!bin.empty()) {
        doc["accessors"] = buffer.Accessors();
        doc["bufferViews"] = buffer.Views();
        doc["buffers"] = Json::array({Json{{"byteLength", bin.size()}}});
    }
    // In a GLB the first buffer has no uri, which is what points it to the BIN chunk. This return
    // must stay ahead of the line that sets one.
    if (IsBinaryOutput(o.output))
        return Glb(doc.dump(), bin);
    if (!bin.empty())
        doc["buffers"][0]["uri"] =
            std::string(vibrel::base64::kBufferUriPrefix) + vibrel::base64::Encode(bin);
    return doc.dump(kJsonIndent) + "\n";
}

}  // namespace vibrel::rig_file
